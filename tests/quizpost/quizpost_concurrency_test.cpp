// 32 posters on 32 nodes post into one conference at once while RELINER
// rewrites that conference again and again: every post gets a number of its
// own, none is lost or doubled, every counter is exact, and RELINER either
// rewrites the conference whole or refuses it with its documented message.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quiz_bbs.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::BbsSetup;
using quizbbs::QuizBbs;
using quizbbs::u32;
using quizbbs::utc;

constexpr int POSTERS = 32;
constexpr int RELINER_RUNS = 600;  // a bound, not a target

TEST(QuizpostConcurrency, ThirtyTwoPostersAndRelinerAtOnce) {
  BbsSetup setup;
  setup.users = {"Joe Sysop"};
  setup.on_node.clear();
  for (int node = 1; node <= POSTERS; ++node) {
    setup.users.push_back("Caller " + std::to_string(node));
    setup.on_node.push_back("Caller " + std::to_string(node));
  }
  setup.aliases = {};
  setup.conferences = 1;
  QuizBbs bbs(setup);
  // Texts stored out of order and some needing a rewrap, so RELINER has
  // real work to do.
  std::vector<quizbbs::Message> stored;
  for (int k = 1; k <= 40; ++k) {
    stored.push_back(
        {"Old message " + std::to_string(k) + " " + std::string(k % 3 ? 10 : 90, 'x'), k});
  }
  bbs.add_messages(1, stored);

  std::vector<std::string> args = {testkit::bin("quizpost"), testkit::bin("reliner"),
                                   bbs.mwork("../RELINER.CFG")};
  testkit::write_file(args[2], "NODE1MAINDIRECTORY=" + bbs.root() + "\r\n");
  for (int node = 1; node <= POSTERS; ++node) {
    std::string cfg = bbs.mwork("../NODE" + std::to_string(node) + ".CFG");
    std::string answers = bbs.mwork("../ANSWERS" + std::to_string(node) + ".TXT");
    bbs.write_config_file(cfg, node, 1, answers);
    quizbbs::write_dated(answers,
                         "***\r\nCaller " + std::to_string(node) +
                             " answered the questionnaire at 10:15 PM\r\nAnswers of node " +
                             std::to_string(node) + "\r\n",
                         utc("2026-03-07 22:10:00"));
    args.push_back(cfg);
  }
  // Half the posters start together, the others one by one a quarter second
  // apart; RELINER runs (on the real clock) over and over while any poster
  // is still at work, and once more after the last.
  std::string script =
      "q=$1; rl=$2; rcfg=$3; shift 3; k=0; "
      "{ for cfg in \"$@\"; do k=$((k+1)); "
      "if [ $k -gt 16 ]; then sleep 0.25; fi; "
      "\"$q\" \"$cfg\" >/dev/null & done; wait; } & "
      "starter=$!; "
      "rel() { env -u LD_PRELOAD -u FAKETIME \"$rl\" \"$rcfg\" 1 >\"$rcfg.log\"; rc=$?; "
      "if [ $rc = 0 ]; then echo reliner ok; "
      "elif grep -q '^Error opening data files.$' \"$rcfg.log\"; then echo reliner refused; "
      "else echo reliner failed $rc; cat \"$rcfg.log\"; fi; }; "
      "i=0; while [ $i -lt " +
      std::to_string(RELINER_RUNS) +
      " ] && kill -0 $starter 2>/dev/null; do "
      "rel; sleep 0.05; i=$((i+1)); done; "
      "wait; echo posters done; rel";
  args.insert(args.begin(), {"-c", script, "sh"});
  testkit::RunOptions options;
  options.env = QuizBbs::clock_env("2026-03-07 22:20:00");
  auto r = testkit::run("/bin/sh", args, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::istringstream lines(r.out);
  std::vector<std::string> outcomes;
  for (std::string line; std::getline(lines, line);) outcomes.push_back(line);
  ASSERT_GE(outcomes.size(), 2u) << r.out;
  // The last run, after every poster, rewrites the conference.
  EXPECT_EQ(outcomes.back(), "reliner ok") << r.out;
  EXPECT_EQ(outcomes[outcomes.size() - 2], "posters done") << r.out;
  for (size_t i = 0; i + 2 < outcomes.size(); ++i) {
    EXPECT_TRUE(outcomes[i] == "reliner ok" || outcomes[i] == "reliner refused") << outcomes[i];
  }

  // Every post once, each number once: 41 to 72 after the stored 1 to 40.
  auto headers = bbs.headers(1);
  ASSERT_EQ(static_cast<int>(headers.size()), 40 + POSTERS);
  std::string texts = bbs.text_file(1);
  std::set<int32_t> numbers;
  std::set<std::string> answers;
  for (const std::string &h : headers) {
    EXPECT_TRUE(numbers.insert(static_cast<int32_t>(u32(h, 303))).second) << u32(h, 303);
    uint32_t offset = u32(h, 295);
    uint32_t length = u32(h, 299);
    ASSERT_LE(static_cast<size_t>(offset) + length, texts.size());
    std::string text = texts.substr(offset, length);
    if (text.find("Answers of node ") != std::string::npos) answers.insert(text);
  }
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 40 + POSTERS);
  EXPECT_EQ(static_cast<int>(answers.size()), POSTERS);
  EXPECT_EQ(bbs.last_message_number(1), 40 + POSTERS);
  EXPECT_EQ(bbs.message_total(), 7 + POSTERS);
  EXPECT_EQ(bbs.addressed_count(1, 1), 11 + POSTERS);
}

}  // namespace
