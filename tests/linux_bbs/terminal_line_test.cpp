// A transfer program on a stdio line that is the door's controlling
// terminal (a door run straight in the caller's ssh session): the program
// leads a process group of its own, so it must be given the terminal's
// foreground to read the line; through the relay of a UTF-8 line it reads a
// socket instead while the relay, in the door's group, keeps the terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "testkit/testkit.h"

namespace {

TEST(TerminalLine, AChildReadsTheLineThatIsTheDoorsControllingTerminal) {
  for (const char *charset : {"cp437", "utf8"}) {
    SCOPED_TRACE(charset);
    const std::string probe = testkit::bin("line_relay_probe");
    const std::string charset_setting = std::string("DOOR_CHARSET=") + charset;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTTIN, SIGTTOU}) signal(sig, SIG_DFL);
      execl("/usr/bin/env", "env", "DOOR_COM1=stdio", "DOOR_CONSOLE=none", charset_setting.c_str(),
            probe.c_str(), "/bin/sh", "-c", "read line; echo \"got $line\"",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    // The line is raw while the door has it: a line feed ends the line.
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool typed = false;
    while (seen.find("got hello") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      if (!typed) typed = write(master, "hello\n", 6) == 6;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    EXPECT_NE(seen.find("got hello"), std::string::npos) << seen;
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(master);
  }
}

}  // namespace
