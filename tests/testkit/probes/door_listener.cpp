// A stand-in for the BBS or the super-server in front of a door: listens on
// a loopback port, accepts one caller and hands the connection to the door,
// then becomes the door (exec), as an inetd-style service does.
//
//   door_listener PORTFILE MODE DROPDIR PROGRAM ARGS...
//
// MODE door32: the BBS has set the telnet connection up (it offers echo and
// go-ahead suppression), writes DROPDIR/DOOR32.SYS naming the socket's
// descriptor and runs the door with the descriptor inherited.
// MODE stdio: the socket becomes the door's standard input and output.
// The chosen port is written to PORTFILE once the listener is ready.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: door_listener PORTFILE door32|stdio DROPDIR PROGRAM ARGS...\n");
    return 2;
  }
  const std::string mode = argv[2];
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    std::perror("door_listener");
    return 2;
  }
  const std::string tmp = std::string(argv[1]) + ".tmp";
  FILE *port = std::fopen(tmp.c_str(), "w");
  if (!port) return 2;
  std::fprintf(port, "%d\n", ntohs(addr.sin_port));
  std::fclose(port);
  std::rename(tmp.c_str(), argv[1]);

  const int caller = accept(listener, nullptr, nullptr);  // inherited: no close-on-exec
  if (caller < 0) return 2;
  close(listener);
  if (mode == "stdio") {
    dup2(caller, 0);
    dup2(caller, 1);
    close(caller);
  } else {
    // The BBS's own negotiation: character mode, the server echoing.
    const unsigned char offer[] = {255, 251, 1, 255, 251, 3, 255, 253, 3};
    if (write(caller, offer, sizeof offer) != static_cast<ssize_t>(sizeof offer)) return 2;
    const std::string drop = std::string(argv[3]) + "/DOOR32.SYS";
    FILE *f = std::fopen(drop.c_str(), "w");
    if (!f) return 2;
    std::fprintf(f,
                 "2\r\n%d\r\n115200\r\nTest BBS 1.0\r\n2\r\nCarol Stone\r\nCarol\r\n20\r\n"
                 "55\r\n1\r\n1\r\n",
                 caller);
    std::fclose(f);
  }
  execvp(argv[4], argv + 4);
  std::perror(argv[4]);
  return 127;
}
