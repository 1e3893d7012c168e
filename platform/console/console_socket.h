// The console served on a Unix stream socket (DOOR_CONSOLE=socket or
// socket:PATH), for a door without a terminal of the sysop's: doorconsole
// attaches to it. The picture each client sees comes from the same renderer
// as the terminal console; the keys of the one client that has the keyboard
// are decoded as the terminal's. Only the door's own user and root may
// connect (SO_PEERCRED); a client that takes no bytes for 2 s is dropped, so
// that no client ever holds the door up.
//
// Default place: the first private directory of console_place.h (a place
// passed over is told on standard error), sockets 0600 named pidPID.sock
// until the node is known, nodeN.sock from then on.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Listens at `path`, or in the default directory when `path` is empty. On
// failure prints why on standard error and returns false.
bool console_socket_open(const char *path);

// Sends an END to every client, closes them and removes the socket (and the
// directory made for it alone). `farewell`, code page 437 text (what the
// door printed last), is told to each client before the END.
void console_socket_close(const std::string &farewell);

// Removes the socket file; async-signal-safe, for the fatal signal handlers.
void console_socket_unlink_now();

// Draws the picture on every client that has caught up, after taking new
// connections and client frames.
void console_socket_flush();

// Key bytes from the client with the keyboard, up to `size`; 0 when none.
size_t console_socket_read(uint8_t *buffer, size_t size);

// Serves clients until `timeout_ms` passes (negative: no limit), `wake_fd`
// is readable, one of the `more` descriptors has an event (their revents are
// set) or, with `want_input`, keys are waiting.
void console_socket_wait(int timeout_ms, bool want_input, int wake_fd, pollfd *more = nullptr,
                         int more_count = 0);

// A bell on every screen that shows the console.
void console_socket_bell();

// Hands the console to a child program (the sysop's shell): a
// pseudo-terminal whose output goes to the attached clients and into which
// the keyboard client's keys are typed, bridged by a thread of its own while
// the door waits for the child. False when no terminal could be made.
// Resuming ends the bridge and redraws the picture on every client.
bool console_socket_suspend();
void console_socket_resume();

// The child's side of the pseudo-terminal while suspended, else -1.
int console_socket_shell_terminal();

// Text of the door's own for the screens while the shell has them.
void console_socket_shell_text(const char *text, size_t length);

// What `doorconsole list` shows; renames a default socket to nodeN.sock.
void console_socket_set_identity(int node, const char *program, const char *caller);

// Starts (`waiting` true) or ends a page alert; starting one tells every
// client that shows the console or listens for pages.
void console_socket_page(bool waiting, int node, const char *caller, const char *reason);

// For the door and doorconsole alike: the uid and pid of the process at the
// other end of a Unix socket, and the one rule for trusting it (this user
// or root).
bool console_socket_peer(int fd, uid_t *uid, pid_t *pid);
bool console_socket_trusted(uid_t uid);

// The address of the socket at `path`; false when the path is too long for one.
bool console_socket_address(const std::string &path, sockaddr_un *address);
