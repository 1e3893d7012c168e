// QUIZPOST killed before every one of its file calls in turn: the conference
// never holds a header without its text or a torn header, and the next run
// posts the answer once, under a number no stored message has. (The data
// files have no journal: a kill between two of the counters' writes leaves
// the later ones uncounted.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quiz_bbs.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::QuizBbs;
using quizbbs::u32;
using quizbbs::utc;

constexpr const char *STRACE = "/usr/bin/strace";
constexpr const char *NOW = "2026-03-07 22:20:00";
const char *const KILL_CALLS[] = {"openat", "read",  "write", "fsync",    "close",
                                  "flock",  "fcntl", "lseek", "ftruncate"};

TEST(QuizpostCrash, KilledBeforeEveryFileCall) {
  if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  auto fresh = [](QuizBbs &bbs) {
    bbs.write_config(3, 2);
    bbs.write_response(
        "***\r\nJohn Doe answered the questionnaire at 10:15 PM\r\n1) Where? A friend\r\n",
        utc("2026-03-07 22:10:00"));
    bbs.add_messages(2, {{"First\r", 41}, {"Second\r", 42}, {"Third\r", 43}});
  };
  auto traced = [](const QuizBbs &bbs, const std::vector<std::string> &strace_args) {
    std::vector<std::string> args = {"-qq", "-f"};
    args.insert(args.end(), strace_args.begin(), strace_args.end());
    args.insert(args.end(), {testkit::bin("quizpost"), bbs.config_path()});
    testkit::RunOptions options;
    options.env = QuizBbs::clock_env(NOW);
    // LeakSanitizer cannot stop a process that strace already traces.
    options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    return testkit::run(STRACE, args, options);
  };

  std::map<std::string, int> counts;
  {
    QuizBbs bbs;
    fresh(bbs);
    std::string log = bbs.root() + "/calls.log";
    ASSERT_EQ(traced(bbs, {"-o", log, "-e", "trace=%file,%desc"}).exit_code, 0);
    ASSERT_EQ(bbs.headers(2).size(), 4u);
    std::istringstream calls(testkit::read_file(log));
    for (std::string l; std::getline(calls, l);) {
      size_t name = l.find_first_not_of("0123456789 ");
      size_t paren = l.find('(');
      if (name != std::string::npos && paren != std::string::npos && paren > name) {
        ++counts[l.substr(name, paren - name)];
      }
    }
  }
  for (const char *call : KILL_CALLS) {
    for (int n = 1; n <= counts[call]; ++n) {
      std::string label = std::string(call) + " #" + std::to_string(n);
      QuizBbs bbs;
      fresh(bbs);
      traced(bbs, {"-o", "/dev/null", "-e",
                   std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n)});
      // The killed quizpost is strace's child: what libfaketime left of it
      // is cleared here, so that no later process trips over it.
      testkit::faketime_forget_dead();
      auto check = [&](const char *when) {
        std::string texts = bbs.text_file(2);
        std::string hdr = testkit::read_file(bbs.conference_file(2, "HDR"));
        ASSERT_EQ(hdr.size() % 1024, 0u) << label << " " << when;
        for (const std::string &h : bbs.headers(2)) {
          ASSERT_LE(uint64_t{u32(h, 295)} + u32(h, 299), texts.size()) << label << " " << when;
        }
      };
      check("after the kill");
      auto r = bbs.run_at(NOW);
      ASSERT_EQ(r.exit_code, 0) << label << r.out;
      check("after the rerun");
      std::set<int32_t> numbers;
      int answers = 0;
      std::string texts = bbs.text_file(2);
      for (const std::string &h : bbs.headers(2)) {
        ASSERT_TRUE(numbers.insert(static_cast<int32_t>(u32(h, 303))).second) << label;
        answers += texts.substr(u32(h, 295), u32(h, 299)).find("A friend") != std::string::npos;
      }
      ASSERT_EQ(answers, 1) << label;
      // A kill between the header and the conference record leaves the
      // counter one behind; the next post is numbered past the headers.
      ASSERT_GE(bbs.last_message_number(2), *numbers.rbegin() - 1) << label;
    }
  }
}

}  // namespace
