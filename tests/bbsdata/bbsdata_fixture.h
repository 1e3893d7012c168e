// Shared test set-up for the data library: a BBS tree in a temporary
// directory reached through drive D:, short retry waits, an error hook that
// records its messages, and helpers that run work in other real processes
// (lock holders, lock probes, workers).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace bbsdata_test {

// Messages given to capture_hook since the fixture started.
extern std::vector<std::string> hook_messages;
int capture_hook(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A BBS tree: <tmp>/BBS (main directory D:\BBS, with MWORK) and <tmp>/NODE1
// (node directory D:\NODE1, with NWORK). The library starts from its reset
// state with SHARE loaded, error_hook = capture_hook and retry waits of a
// few milliseconds.
class BbsTree : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string host(const std::string &relative) const;  // path below the temp dir
  testkit::TempDir tmp;
};

// Runs `work` in a forked process; gives its exit code (128 + signal when
// killed). Standard output of the child is captured into `out` when given.
int run_in_child(const std::function<int()> &work, std::string *out = nullptr);

// Forks `work` without waiting; wait_child collects the exit code.
int start_child(const std::function<int()> &work);
int wait_child(int pid);

// Another process that holds a region lock (or a sharing mode) on a file
// until release() or destruction, or for `hold_ms` and then lets go by
// itself when hold_ms > 0.
class LockHolder {
 public:
  LockHolder(const std::string &path, uint32_t offset, uint32_t length, int hold_ms = 0);
  // Holds the file open in a sharing mode (no region lock).
  static LockHolder sharing(const std::string &path, int share, int hold_ms = 0);
  LockHolder(LockHolder &&other) noexcept;
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;
  LockHolder &operator=(LockHolder &&) = delete;
  ~LockHolder();
  void release();

 private:
  LockHolder() = default;
  void start(const std::function<bool()> &take, int hold_ms);
  int pid_ = -1;
  int release_fd_ = -1;
};

// Whether a fresh process can lock the region right now.
bool other_process_can_lock(const std::string &path, uint32_t offset, uint32_t length);

}  // namespace bbsdata_test
