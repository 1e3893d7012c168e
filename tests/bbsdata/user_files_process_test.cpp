// Several real processes on one WHOSON.DAT ring and one user's counters:
// the held region locks must make every update count exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "bbsdata/user_stats.h"
#include "bbsdata/whoson_ring.h"
#include "testkit/testkit.h"
#include "user_tree.h"

namespace {

// Runs `work` in a child process that opens its own streams (so its locks
// are its own) and exits with the work's result.
template <typename Work>
pid_t spawn(Work work) {
  const pid_t pid = fork();
  if (pid == 0) {
    bbs_data_close_all();
    _exit(work() ? 0 : 1);
  }
  return pid;
}

bool all_succeed(const std::vector<pid_t> &children) {
  bool ok = true;
  for (pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ok = false;
    }
  }
  return ok;
}

TEST(RingProcesses, WritersAndAReaderLoseAndDuplicateNothing) {
  UserTree tree;
  tree.open_whoson(2);
  bbs_data_close_all();

  constexpr int WRITERS = 4;
  constexpr int PER_WRITER = 600;  // together more than a ring holds
  std::vector<pid_t> children;
  children.reserve(WRITERS + 1);
  for (int w = 0; w < WRITERS; ++w) {
    children.push_back(spawn([w] {
      if (!whoson_open()) return false;
      // Writer w sends 64 w + (i mod 64), alternating single characters and
      // short strings, and retries what a full ring refused.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      int i = 0;
      while (i < PER_WRITER) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        char chunk[4];
        const int n = (i % 3 == 0) ? 1 : std::min(3, PER_WRITER - i);
        for (int k = 0; k < n; ++k) chunk[k] = static_cast<char>(64 * w + (i + k) % 64);
        chunk[n] = '\0';
        // A zero byte would end the string early; send it alone.
        const int stored = (n == 1 || std::string(chunk).size() < static_cast<size_t>(n))
                               ? whoson_put_char(2, static_cast<uint8_t>(chunk[0]))
                               : whoson_put_string(2, chunk);
        if (stored == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        i += stored;
      }
      return true;
    }));
  }
  children.push_back(spawn([] {
    if (!whoson_open()) return false;
    int next[WRITERS] = {};
    int received = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received < WRITERS * PER_WRITER) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      const int c = whoson_get_char(2);
      if (c < 0) continue;
      const int w = c / 64;
      if (c % 64 != next[w] % 64) return false;  // lost, doubled or out of order
      ++next[w];
      ++received;
    }
    for (int n : next) {
      if (n != PER_WRITER) return false;
    }
    return whoson_get_char(2) == -1 && !whoson_has_input(1);
  }));
  EXPECT_TRUE(all_succeed(children));
}

TEST(CounterProcesses, SeveralProcessesCountingForOneUserLoseNoUpdate) {
  UserTree tree;
  tree.open_users({"Joe Sysop", "Mary Stone"});
  tree.open_spm(2 * 2, 2);
  bbs_data_close_all();

  constexpr int PROCESSES = 4;
  constexpr int MESSAGES = 100;
  std::vector<pid_t> children;
  children.reserve(PROCESSES);
  for (int p = 0; p < PROCESSES; ++p) {
    children.push_back(spawn([] {
      if (!users_open() || !users_spm_open() || !index_open(0) || !index_open(1)) return false;
      conference_count = 2;
      for (int m = 0; m < MESSAGES; ++m) {
        user_count_message("Mary Stone", "Joe Sysop", 2);
        user_adjust_addressed("Mary Stone", 1, 1);
      }
      return true;
    }));
  }
  ASSERT_TRUE(all_succeed(children));

  const std::string users = testkit::read_file(tree.mwork("USERS.DAT"));
  const auto posted = static_cast<uint32_t>(static_cast<uint8_t>(users[1024 + 448]) |
                                            (static_cast<uint8_t>(users[1024 + 449]) << 8));
  EXPECT_EQ(posted, static_cast<uint32_t>(PROCESSES * MESSAGES));
  const std::string spm = testkit::read_file(tree.mwork("USERS.SPM"));
  auto addressed = [&spm](size_t record) {
    const size_t at = (record - 1) * USERS_SPM_RECORD_SIZE + 8;
    return static_cast<uint8_t>(spm[at]) | (static_cast<uint8_t>(spm[at + 1]) << 8);
  };
  EXPECT_EQ(addressed(2), PROCESSES * MESSAGES);  // Joe Sysop, conference 2
  EXPECT_EQ(addressed(3), PROCESSES * MESSAGES);  // Mary Stone, conference 1
}

}  // namespace
