// The console socket's service record and the calls its files share (the
// socket's file, the clients, the serving, the shell bridge); nothing
// outside them looks inside.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_frame.h"
#include "platform/console/console_render.h"

// A client that takes no bytes for this long is dropped, as a stalled
// terminal stops being waited for.
inline constexpr uint64_t CONSOLE_STALL_MS = 2000;
// A connection that says nothing for this long is hung up.
inline constexpr uint64_t CONSOLE_HELLO_MS = 2000;
// Key bytes held for the door at most; beyond that the client waits.
inline constexpr size_t CONSOLE_KEY_LIMIT = 4096;

struct ConsoleClient {
  int fd = -1;
  uid_t uid = 0;
  pid_t pid = 0;
  uint8_t mode = 0;      // 0 until its HELLO
  bool shows = false;    // sees the picture (keyboard or read-only)
  bool closing = false;  // hang up once `out` is sent
  bool fresh = false;    // just greeted: its first picture is due
  std::string in;
  std::string out;
  uint64_t since_ms = 0;  // connected, or last took bytes while some were owed
  uint16_t rows = 25;     // its window, from its last SIZE frame
  uint16_t columns = 80;
  ConsoleView view;
};

struct ConsoleService {
  int listen_fd = -1;
  std::string path;
  bool default_place = false;
  std::string temporary_dir;  // the mkdtemp place the socket is in, if it is in one
  std::vector<ConsoleClient> clients;
  int keyboard = -1;  // fd of the client with the keyboard
  std::string keys;
  ConsoleInfo info;
  std::string page;              // the PAGE payload while an alert is on
  std::string transfer;          // the TRANSFER payload while a transfer program runs
  std::string held_notice;       // the node's name is another door's: told to the first console
  uint64_t accepted_ms = 0;      // when new connections were last looked for
  std::vector<pollfd> poll_fds;  // kept between waits: an idle wait allocates nothing
  // While a child program (the sysop's shell) runs: its pseudo-terminal,
  // bridged to the clients by a thread of its own, and its latest output
  // for a sysop who attaches again.
  int shell_master = -1;
  int shell_slave = -1;
  std::string shell_tail;
  std::thread bridge;
  std::atomic<bool> bridge_stop{false};
  int bridge_wake[2] = {-1, -1};
  // The service is the door's alone except while the bridge runs; then the
  // two take turns under this lock.
  std::mutex lock;
};

extern ConsoleService console_service;

// console_socket_client.cpp: one client's life.
void console_socket_accept();
void console_socket_queue_output(ConsoleClient &c, const char *data, size_t length);
// The picture from the start on `c` (or the shell's latest output while it runs).
void console_socket_show_picture(ConsoleClient &c);
// END with `how` (after a NOTICE with `notice`, unless empty); the client
// is hung up once it is sent.
void console_socket_end_session(ConsoleClient &c, const std::string &notice, uint8_t how);
// Takes a client's window (from its HELLO or a SIZE) and redraws it.
void console_socket_set_window(ConsoleClient &c, ConsoleSize size);
// False for a window too small for the picture: it is told so instead.
bool console_socket_window_fits(const ConsoleClient &c);
ConsoleClient *console_socket_keyboard_client();
// Reads a client's frames; false when it is to be dropped.
bool console_socket_read_client(ConsoleClient &c);
// Sends what a client is owed; false when it is to be dropped.
bool console_socket_write_client(ConsoleClient &c, uint64_t now);
void console_socket_drop(size_t index);

// console_socket_serve.cpp: every client at once.
void console_socket_serve(bool accept_now);
// Terminal bytes for every client that shows the console.
void console_socket_broadcast(const char *data, size_t length);
int console_socket_add_polls(std::vector<pollfd> &fds, uint64_t now, int wait);

// console_socket_shell.cpp: the shell's terminal takes the keyboard client's window.
void console_socket_set_shell_window(const ConsoleClient &c);
