// A caller's line whose device refuses what the door asks of it (DTR, RTS,
// the terminal's modes): the probe door on a pseudo-terminal named by path,
// made a modem or a stubborn terminal by the fault shim, reports each refusal
// once on standard error and goes on with its caller.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/testkit.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

size_t count_of(const std::string &text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class RefusingLine : public ::testing::Test {
 protected:
  ~RefusingLine() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_, err_fd_}) {
      if (fd >= 0) close(fd);
    }
  }

  // door_serial_probe `args` with COM1 on the pseudo-terminal and `fault`
  // (NAME=value) for the shim; no console.
  void start(const std::vector<std::string> &args, const std::string &fault) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const std::string slave_path = ptsname(master_);
    // Held open so that the caller's end reads nothing but the door until
    // the door has opened the line.
    slave_ = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave_, 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);

    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "DOOR_", 5) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) {
        env.emplace_back(*e);
      }
    }
    // The sanitizer runtime wants to come first; the shim only wraps a few
    // calls, so it may come before it.
    const char *asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + (asan && *asan ? ":" : "") +
                  "verify_asan_link_order=0");
    env.push_back(std::string("LD_PRELOAD=") + SERIAL_FAULT_SHIM);
    env.push_back("DOOR_COM1=" + slave_path);
    env.push_back("DOOR_CONSOLE=none");
    env.push_back(fault);
    const std::string probe = testkit::bin("door_serial_probe");
    std::vector<char *> argv{const_cast<char *>(probe.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(err[1], 2);
      execve(probe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(err[1]);
    err_fd_ = err[0];
  }

  // Reads both the caller's end and the door's standard error for a while;
  // with `send`, also writes to the caller's end what it takes.
  void pump(int timeout_ms, std::string_view *send = nullptr) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (send != nullptr && !send->empty()) fds[0].events |= POLLOUT;
    if (poll(fds, 2, timeout_ms) <= 0) return;
    char buffer[65536];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) caller_.append(buffer, static_cast<size_t>(n));
    }
    if ((fds[0].revents & POLLOUT) && send != nullptr) {
      const ssize_t n = write(master_, send->data(), send->size() < 4096 ? send->size() : 4096);
      if (n > 0) send->remove_prefix(static_cast<size_t>(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(err_fd_, buffer, sizeof buffer);
      if (n > 0) err_.append(buffer, static_cast<size_t>(n));
    }
  }

  // Pumps until `done` holds; false after a generous deadline.
  template <typename Done>
  bool wait_until(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < deadline) pump(20);
    return done();
  }

  void send(const std::string &bytes) {
    std::string_view left = bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!left.empty() && Clock::now() < deadline) pump(20, &left);
    EXPECT_TRUE(left.empty()) << left.size() << " bytes not taken";
  }

  // The caller hangs up; the door's exit code once its standard error ends.
  int hang_up_and_wait() {
    close(master_);
    master_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    while (Clock::now() < deadline) {
      pollfd p{err_fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(err_fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      err_.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int master_ = -1;
  int slave_ = -1;
  int err_fd_ = -1;
  pid_t pid_ = -1;
  std::string caller_;
  std::string err_;
};

// The hang-up cannot drop DTR: the sysop is told while the caller is still
// on the line, and the door goes on until the caller leaves.
TEST_F(RefusingLine, ADtrItCannotSetIsReportedOnceAndTheDoorGoesOn) {
  start({"hangup"}, "FAULT_MODEM_REFUSE=DTR");
  ASSERT_TRUE(wait_until([&] { return caller_ == "bye"; })) << caller_;
  ASSERT_TRUE(wait_until([&] { return err_.find("cannot drop DTR") != std::string::npos; }))
      << err_;
  EXPECT_EQ(hang_up_and_wait(), 0);
  EXPECT_EQ(err_,
            "COM1: cannot raise DTR: Input/output error\n"
            "COM1: cannot drop DTR: Input/output error\n"
            "carrier lost\n");
}

// A burst while the door does not read moves RTS down and up again: each
// way is reported at most once, and every byte still comes back.
TEST_F(RefusingLine, AnRtsItCannotSetIsReportedOnceAndNoByteIsLost) {
  start({"stall", "200"}, "FAULT_MODEM_REFUSE=RTS");
  ASSERT_TRUE(wait_until([&] { return caller_ == "ready\r\n"; })) << caller_;
  std::string data;
  for (int i = 0; data.size() < 65536; ++i) data += std::to_string(i) + (i % 9 ? " " : "\r\n");
  send(data);
  ASSERT_TRUE(wait_until([&] { return caller_.size() >= data.size() + 7; }));
  EXPECT_TRUE(caller_ == "ready\r\n" + data);
  EXPECT_EQ(hang_up_and_wait(), 0);
  EXPECT_EQ(count_of(err_, "COM1: cannot raise RTS: Input/output error\n"), 1u) << err_;
  EXPECT_LE(count_of(err_, "COM1: cannot drop RTS: Input/output error\n"), 1u) << err_;
  EXPECT_EQ(count_of(err_, "\n"), 2 + count_of(err_, "cannot drop RTS")) << err_;
  EXPECT_TRUE(err_.ends_with("carrier lost\n")) << err_;
}

// A terminal that keeps its modes: the door says so and works the line as
// it is (the terminal echoes and waits for Enter itself).
TEST_F(RefusingLine, ModesItCannotSetAreReportedAndTheDoorGoesOn) {
  start({"echo"}, "FAULT_TCSETATTR=1");
  ASSERT_TRUE(wait_until([&] { return caller_.find("ready") != std::string::npos; }));
  send("hi\r");
  ASSERT_TRUE(wait_until([&] { return count_of(caller_, "hi") == 2; })) << caller_;
  EXPECT_EQ(hang_up_and_wait(), 0);
  EXPECT_EQ(err_,
            "COM1: cannot put the line in raw mode: Input/output error\n"
            "carrier lost\n");
}

}  // namespace
