// Whether a descriptor is the caller's line itself: the same socket or
// terminal (another descriptor of it, or the device opened again) is; the
// other end of the socket, another terminal and /dev/null are not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/serial/host_line.h"

namespace {

TEST(HostLineShares, TheLineItselfAndNothingElse) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  HostLine *socket_line = host_line_open(("fd:" + std::to_string(pair[0])).c_str(), "COM1");
  ASSERT_TRUE(host_line_alive(socket_line));
  const int copy = dup(pair[0]);
  EXPECT_TRUE(host_line_shares_file(socket_line, copy));
  EXPECT_FALSE(host_line_shares_file(socket_line, pair[1]));

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  HostLine *terminal_line = host_line_open(terminal.c_str(), "COM2");
  ASSERT_TRUE(host_line_alive(terminal_line));
  const int again = open(terminal.c_str(), O_RDWR | O_NOCTTY);
  const int null_fd = open("/dev/null", O_RDWR);
  EXPECT_TRUE(host_line_shares_file(terminal_line, again));
  EXPECT_FALSE(host_line_shares_file(terminal_line, null_fd));
  EXPECT_FALSE(host_line_shares_file(terminal_line, copy));
  EXPECT_FALSE(host_line_shares_file(terminal_line, -1));

  host_line_close(terminal_line);
  host_line_close(socket_line);
  for (const int fd : {copy, again, null_fd, master, pair[0], pair[1]}) close(fd);
}

}  // namespace
