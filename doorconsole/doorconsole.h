// doorconsole: list the doors that serve a console socket, attach to one,
// watch for pages. Shared pieces of the subcommands.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/console_frame.h"

// A connection to a door's console socket.
struct DoorLink {
  int fd = -1;
  pid_t pid = 0;  // the door's, from the socket's peer credentials
  std::string path;
  std::string in;  // bytes read, not yet whole frames
};

// The console sockets in every private place a door of this user may serve
// in (console_place.h), sorted; `untrusted` gets the places passed over.
std::vector<std::string> client_socket_paths(std::vector<std::string> *untrusted);

// Connects to the socket at `path`, checks that the door runs as this user
// (or root) and sends HELLO with `mode` and the terminal's `window`. False
// and `error` on failure.
bool client_connect(const std::string &path, uint8_t mode, DoorLink *link, std::string *error,
                    ConsoleSize window = {25, 80});

// Sends one frame; false when the door has gone.
bool client_send(DoorLink &link, uint8_t type, const std::string &payload);

// Reads what the socket has into link.in; false at its end or on error.
bool client_receive(DoorLink &link);

void client_close(DoorLink &link);

// The door's INFO, asked on a connection of its own; false for a stale socket.
bool client_info(const std::string &path, ConsoleInfo *info, pid_t *pid = nullptr);

// A running door found at a socket.
struct DoorFound {
  std::string path;
  pid_t pid = 0;
  ConsoleInfo info;
};

// Every running door of client_socket_paths, in its order.
std::vector<DoorFound> client_doors(std::vector<std::string> *untrusted);

// The doors of `doors` that serve node `node`, for a node that two doors
// claim (one held the socket's name when the other started); empty when
// there are not two.
std::vector<DoorFound> client_node_doubles(const std::vector<DoorFound> &doors, int node);

// "pid 123 at PATH" lines of `doors` and how to pick one.
std::string client_node_choice(int node, const std::vector<DoorFound> &doors);

// The socket of NODE (a node number, pid:PID, or a path with a '/'); empty
// with `error` when no running door serves it, or when two doors serve the
// node and the sysop is to choose.
std::string client_find_node(const std::string &node, std::string *error);

// Why nothing was found: the places looked in and the settings that move them.
std::string client_nothing_found();

int client_list();
int client_attach(const std::string &node, uint8_t mode);
int client_watch(const std::vector<std::string> &nodes, bool bell);

// A text from a door (a caller's name, a page's reason) made safe for the
// sysop's terminal: code page 437 in UTF-8, control bytes as their glyphs.
std::string client_printable(const std::string &text);
// The same for a text of lines (what the door printed last): its line ends
// stay line ends, the last ones dropped.
std::string client_printable_lines(const std::string &text);
