// RELINER killed at every file system call in turn, at random points of a
// large conference, and with links, renames and writes failing: after each,
// the conference is the old pair or the new one, and a rerun ends with the
// new pair in place and the old one as the backups.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using testkit::file_exists;
using testkit::read_file;

constexpr const char *STRACE = "/usr/bin/strace";

// The calls a kill is injected before: every one that opens, reads, writes,
// locks, syncs, renames, links or removes a file.
const char *const KILL_CALLS[] = {"openat",    "read",  "pread64", "write",  "fsync",
                                  "close",     "flock", "link",    "rename", "unlink",
                                  "ftruncate", "lseek", "fchmod",  "fchown"};

class Crash : public testing::Test {
 protected:
  void make(int messages, int text_size) {
    auto made = testkit::run(
        "mkconf", {root_, "--messages", std::to_string(messages), "--text-size",
                   std::to_string(text_size), "--fix-fraction", "0.3", "--shuffle", "--seed", "5"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    old_hdr_ = read_file(path("HDR"));
    old_txt_ = read_file(path("TXT"));
    auto r = reliner({});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    new_hdr_ = read_file(path("HDR"));
    new_txt_ = read_file(path("TXT"));
    ASSERT_NE(new_txt_, old_txt_);
    restore();
  }
  std::string path(const std::string &ext) const { return root_ + "/MWORK/M0001." + ext; }
  void restore() {
    for (const char *ext : {"BHD", "BTX", "P", "T", "FIN", "FI$", "BH$", "BT$"}) {
      ::unlink(path(ext).c_str());
    }
    testkit::write_file(path("HDR"), old_hdr_);
    testkit::write_file(path("TXT"), old_txt_);
  }
  // reliner, through `prefix` (strace or timeout with their options).
  testkit::RunResult reliner(std::vector<std::string> prefix) {
    std::string program = testkit::bin("reliner");
    if (!prefix.empty()) {
      program = prefix.front();
      prefix.erase(prefix.begin());
      prefix.push_back(testkit::bin("reliner"));
    }
    prefix.insert(prefix.end(), {root_ + "/RELINER.CFG", "1"});
    // LeakSanitizer cannot stop a process that strace already traces.
    testkit::RunOptions options;
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    return testkit::run(program, prefix, options);
  }
  // After an interrupted run: never a mixed pair; the rerun finishes.
  void check(const std::string &label) {
    bool marked = file_exists(path("FIN"));
    std::string hdr = read_file(path("HDR"));
    std::string txt = read_file(path("TXT"));
    bool is_old = hdr == old_hdr_ && txt == old_txt_;
    bool is_new = hdr == new_hdr_ && txt == new_txt_;
    if (!marked) {
      ASSERT_TRUE(is_old || is_new) << label << ": a mixed pair with no mark";
    }
    if (marked || is_old) {
      auto r = reliner({});
      ASSERT_EQ(r.exit_code, 0) << label << "\n" << r.out;
    }
    ASSERT_EQ(read_file(path("HDR")), new_hdr_) << label;
    ASSERT_EQ(read_file(path("TXT")), new_txt_) << label;
    ASSERT_EQ(read_file(path("BHD")), old_hdr_) << label;
    ASSERT_EQ(read_file(path("BTX")), old_txt_) << label;
    ASSERT_FALSE(file_exists(path("FIN"))) << label;
  }
  // How often a clean run makes each call of kKillCalls.
  std::map<std::string, int> count_calls(const std::vector<std::string> &extra) {
    std::string log = dir_ / "calls.log";
    std::vector<std::string> args = {STRACE, "-qq", "-o", log, "-e", "trace=%file,%desc"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(reliner(args).exit_code, 0);
    restore();
    std::map<std::string, int> counts;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) {
      size_t paren = line.find('(');
      if (paren != std::string::npos) ++counts[line.substr(0, paren)];
    }
    return counts;
  }
  void kill_at_every_call(const std::vector<std::string> &extra) {
    std::map<std::string, int> counts = count_calls(extra);
    ASSERT_GT(counts["rename"], 0);
    for (const char *call : KILL_CALLS) {
      for (int n = 1; n <= counts[call]; ++n) {
        std::vector<std::string> args = {
            STRACE, "-qq",
            "-o",   "/dev/null",
            "-e",   std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n)};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = reliner(args);
        std::string label = std::string(call) + " #" + std::to_string(n);
        check(label);
        if (HasFatalFailure()) return;
        restore();
      }
    }
  }
  void SetUp() override {
    if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  }
  testkit::TempDir dir_;
  std::string root_ = dir_ / "bbs";
  std::string old_hdr_, old_txt_, new_hdr_, new_txt_;
};

TEST_F(Crash, KilledBeforeEveryFileCall) {
  make(8, 300);
  kill_at_every_call({});
}

TEST_F(Crash, KilledBeforeEveryFileCallWithoutHardLinks) {
  make(8, 300);
  kill_at_every_call({"-e", "inject=link,linkat:error=EPERM"});
}

TEST_F(Crash, KilledAtRandomOnALargeConference) {
  make(20000, 400);
  std::mt19937 random(11);
  for (int round = 0; round < 6; ++round) {
    // From the first reads to the finish of a run of a few tenths of a second.
    std::string delay = std::to_string(0.02 + 0.05 * static_cast<double>(random() % 10));
    reliner({"/usr/bin/timeout", "-s", "KILL", delay});
    check("after " + delay + " s");
    if (HasFatalFailure()) return;
    restore();
  }
}

TEST_F(Crash, FailingCallsLeaveAWholePair) {
  make(8, 300);
  const char *const faults[] = {
      "inject=rename:error=EXDEV:when=2", "inject=rename:error=EPERM:when=3",
      "inject=link:error=EXDEV",          "inject=write:error=ENOSPC:when=2",
      "inject=write:error=ENOSPC:when=5", "inject=fsync:error=EIO:when=3"};
  for (const char *fault : faults) {
    auto r = reliner({STRACE, "-qq", "-o", "/dev/null", "-e", fault});
    check(fault);
    if (HasFatalFailure()) return;
    restore();
  }
}

}  // namespace
