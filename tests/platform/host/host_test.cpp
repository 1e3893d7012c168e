// The host's idioms where signals and partial writes make them earn their
// keep: a call a signal interrupts goes on, a whole write through a pipe that
// takes it in parts, a full pipe nobody reads, a sleep against a pause.
#include "platform/host/host.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> handled{0};

void count_signal(int) { handled.fetch_add(1); }

// SIGUSR1 counted, without SA_RESTART: a blocked call it reaches fails with
// EINTR, as it does under the door's own handlers.
class Signals {
 public:
  Signals() {
    handled = 0;
    struct sigaction sa {};
    sa.sa_handler = count_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old_);
  }
  ~Signals() { sigaction(SIGUSR1, &old_, nullptr); }
  Signals(const Signals &) = delete;
  Signals &operator=(const Signals &) = delete;

 private:
  struct sigaction old_ {};
};

// True while thread `tid` sleeps in the kernel (blocked in a call).
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

template <typename Done>
bool wait_until(Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!done() && Clock::now() < deadline) std::this_thread::yield();
  return done();
}

// Interrupts thread `tid` (pthread `target`) `times` times, each once it is
// blocked again.
void interrupt(pid_t tid, pthread_t target, int times) {
  for (int i = 1; i <= times; ++i) {
    ASSERT_TRUE(wait_until([&] { return asleep(tid); }));
    pthread_kill(target, SIGUSR1);
    ASSERT_TRUE(wait_until([&] { return handled.load() >= i; }));
  }
}

TEST(HostRetry, AReadGoesOnThroughSignalsUntilItsByteComes) {
  Signals signals;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t me = gettid();
  const pthread_t self = pthread_self();
  std::thread other([&] {
    interrupt(me, self, 3);
    ASSERT_TRUE(wait_until([&] { return asleep(me); }));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
  });
  char byte = 0;
  const ssize_t n = host_retry([&] { return read(fds[0], &byte, 1); });
  other.join();
  EXPECT_EQ(n, 1);
  EXPECT_EQ(byte, 'x');
  EXPECT_EQ(handled.load(), 3);
  close(fds[0]);
  close(fds[1]);
}

// A pipe read a little at a time takes a large write in parts, and signals
// cut into the writer's waits; blocking or not, every byte arrives in order.
class HostWriteAll : public ::testing::TestWithParam<bool> {};

TEST_P(HostWriteAll, SendsEveryByteThroughAPipeThatTakesThemInParts) {
  Signals signals;
  int fds[2];
  ASSERT_EQ(pipe2(fds, GetParam() ? O_NONBLOCK : 0), 0);
  std::string data;
  for (int i = 0; data.size() < (1u << 20); ++i) data += std::to_string(i) + ' ';
  const pid_t me = gettid();
  const pthread_t self = pthread_self();
  std::string got;
  std::thread reader([&] {
    char chunk[1000];
    while (got.size() < data.size()) {
      if (asleep(me)) pthread_kill(self, SIGUSR1);
      const ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n > 0) got.append(chunk, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n < 0 && errno == EAGAIN) std::this_thread::yield();
    }
  });
  const bool whole = host_write_all(fds[1], data.data(), data.size(), 30000);
  close(fds[1]);  // a writer that gave up ends the reader too
  reader.join();
  EXPECT_TRUE(whole);
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes";
  EXPECT_GT(handled.load(), 0);  // the writer was cut into
  close(fds[0]);
}

INSTANTIATE_TEST_SUITE_P(Pipes, HostWriteAll, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) {
                           return std::string(p.param ? "NonBlocking" : "Blocking");
                         });

// A full pipe nobody reads holds a non-blocking writer only for the stall.
TEST(HostWriteAllStall, GivesUpOnAPipeNobodyReads) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  const std::string data(1u << 20, 'x');
  EXPECT_FALSE(host_write_all(fds[1], data.data(), data.size(), 50));
  EXPECT_EQ(errno, EAGAIN);
  close(fds[0]);
  close(fds[1]);
}

// A delay is a delay in full whatever signals come; a pause ends at one.
TEST(HostSleep, GoesOnThroughSignalsWhereAPauseEnds) {
  Signals signals;
  const pid_t me = gettid();
  const pthread_t self = pthread_self();
  std::thread other([&] { interrupt(me, self, 3); });
  const uint64_t before = host_monotonic_ms();
  host_sleep_ms(300);
  const uint64_t slept = host_monotonic_ms() - before;
  other.join();
  EXPECT_GE(slept, 300u);
  EXPECT_EQ(handled.load(), 3);

  std::thread again([&] { interrupt(me, self, 1); });
  const uint64_t paused_at = host_monotonic_ms();
  host_pause_ms(60000);
  const uint64_t paused = host_monotonic_ms() - paused_at;
  again.join();
  EXPECT_LT(paused, 60000u);
}

}  // namespace
