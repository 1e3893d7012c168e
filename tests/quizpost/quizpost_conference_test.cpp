// The conference stays consistent: posters running at the same moment get
// numbers of their own, and a failed write leaves no header the conference
// record does not count and none pointing past the text file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quiz_bbs.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::BbsSetup;
using quizbbs::QuizBbs;
using quizbbs::u32;
using quizbbs::utc;

constexpr const char *RUN_AT = "2026-03-07 22:20:00";

std::string entry(const std::string &name, int round) {
  return "***\r\n" + name + " answered the questionnaire at 10:15 PM\r\nRound " +
         std::to_string(round) + " answers of " + name + "\r\n";
}

TEST(QuizpostConference, SimultaneousPostersGetNumbersOfTheirOwn) {
  BbsSetup setup;
  setup.users = {"Joe Sysop", "John Doe", "Mary Major", "Ann Other", "Bob Brown"};
  setup.aliases = {};
  setup.on_node = {"John Doe", "Mary Major", "Ann Other", "Bob Brown"};
  setup.conferences = 1;
  QuizBbs bbs(setup);
  constexpr int ROUNDS = 2;
  const int posters = static_cast<int>(setup.on_node.size());

  for (int round = 1; round <= ROUNDS; ++round) {
    // One configuration and response file per node, all into conference 1,
    // started together.
    std::string script = "for cfg in";
    for (int node = 1; node <= posters; ++node) {
      std::string cfg = bbs.mwork("../NODE" + std::to_string(node) + ".CFG");
      std::string answers = bbs.mwork("../ANSWERS" + std::to_string(node) + ".TXT");
      bbs.write_config_file(cfg, node, 1, answers);
      quizbbs::write_dated(answers, entry(setup.on_node[node - 1], round),
                           utc("2026-03-07 22:10:00"));
      script += " '" + cfg + "'";
    }
    script +=
        "; do \"$0\" \"$cfg\" >/dev/null & pids=\"$pids $!\"; done; "
        "for p in $pids; do wait $p; echo $?; done";
    testkit::RunOptions options;
    options.env = QuizBbs::clock_env(RUN_AT);
    auto r = testkit::run("/bin/sh", {"-c", script, testkit::bin("quizpost")}, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n0\n0\n") << "round " << round;
  }

  // Every message once, numbered 41 on without a gap or a repeat, in
  // ascending order, each header on its own text.
  auto headers = bbs.headers(1);
  const int total = ROUNDS * posters;
  ASSERT_EQ(static_cast<int>(headers.size()), total);
  std::string texts = bbs.text_file(1);
  std::set<std::string> seen;
  for (int k = 0; k < total; ++k) {
    EXPECT_EQ(static_cast<int32_t>(u32(headers[k], 303)), 41 + k);
    uint32_t offset = u32(headers[k], 295);
    uint32_t length = u32(headers[k], 299);
    ASSERT_LE(static_cast<size_t>(offset) + length, texts.size());
    std::string text = texts.substr(offset, length);
    EXPECT_EQ(text.back(), '\0');
    EXPECT_TRUE(seen.insert(text).second) << "posted twice: " << text;
  }
  EXPECT_EQ(bbs.last_message_number(1), 40 + total);
  // The counters lose no update either.
  EXPECT_EQ(bbs.message_total(), 7 + total);
  EXPECT_EQ(bbs.addressed_count(1, 1), 11 + total);
}

struct FullDiskCase {
  const char *name;
  const char *extension;  // the conference file that cannot take the write
};

void PrintTo(const FullDiskCase &c, std::ostream *os) { *os << c.name; }

class QuizpostFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(QuizpostFullDisk, ConferenceStaysConsistent) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const FullDiskCase &c = GetParam();
  QuizBbs bbs;
  bbs.write_config(3, 2);
  bbs.write_response(entry("John Doe", 1), utc("2026-03-07 22:10:00"));
  bbs.add_messages(2, {{"Older message\r", 40}});
  std::string full = bbs.conference_file(2, c.extension);
  std::string spm_before = testkit::read_file(bbs.mwork("USERS.SPM"));
  ::unlink(full.c_str());
  ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);

  auto r = bbs.run_at(RUN_AT);
  EXPECT_EQ(r.exit_code, 11);
  EXPECT_EQ(r.out, quizbbs::title_block() +
                       "\r\nJohn Doe was on node #3.\r\n\r\nError writing to conference "
                       "files\r\n\r\n\r\n");
  // Nothing counted, and every header still on a text of its own.
  EXPECT_EQ(bbs.last_message_number(2), 40);
  EXPECT_EQ(bbs.message_total(), 7);
  EXPECT_EQ(testkit::read_file(bbs.mwork("USERS.SPM")), spm_before);
  if (std::string(c.extension) == "TXT") {
    auto headers = bbs.headers(2);
    ASSERT_EQ(headers.size(), 1U);
    EXPECT_EQ(u32(headers[0], 303), 40U);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, QuizpostFullDisk,
                         ::testing::Values(FullDiskCase{"text_file_full", "TXT"},
                                           FullDiskCase{"header_file_full", "HDR"}),
                         testkit::PrintedName());

}  // namespace
