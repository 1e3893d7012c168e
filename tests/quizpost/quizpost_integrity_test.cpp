// A posting is all or nothing: records it would update that are missing, a
// torn header file and a message counter that cannot be trusted leave the
// conference and every counter as they were, or number the post past every
// stored message.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "quiz_bbs.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::QuizBbs;
using quizbbs::utc;

constexpr const char *NOW = "2026-03-07 22:20:00";

// A BBS where John Doe (node 3) has a fresh answer for conference 2, which
// holds messages 41 to 43.
class QuizpostIntegrity : public testing::Test {
 protected:
  void SetUp() override {
    bbs.write_config(3, 2);
    bbs.write_response(
        "**************************************************\r\n"
        "John Doe answered the questionnaire at 10:15 PM\r\n"
        "1) Where did you hear of us? A friend\r\n",
        utc("2026-03-07 22:10:00"));
    bbs.add_messages(2, {{"First\r", 41}, {"Second\r", 42}, {"Third\r", 43}});
    keep();
  }
  // What a run that posts nothing must leave as it is.
  void keep() {
    hdr_ = testkit::read_file(bbs.conference_file(2, "HDR"));
    txt_ = testkit::read_file(bbs.conference_file(2, "TXT"));
    mconf_ = testkit::read_file(bbs.mwork("MCONF.DAT"));
    total_ = bbs.message_total();
  }
  void expect_unchanged() {
    EXPECT_EQ(testkit::read_file(bbs.conference_file(2, "HDR")), hdr_);
    EXPECT_EQ(testkit::read_file(bbs.conference_file(2, "TXT")), txt_);
    EXPECT_EQ(testkit::read_file(bbs.mwork("MCONF.DAT")), mconf_);
    EXPECT_EQ(bbs.message_total(), total_);
  }
  void set_counter(int32_t counter) {
    std::string mconf = testkit::read_file(bbs.mwork("MCONF.DAT"));
    for (int i = 0; i < 4; ++i) {
      mconf[1024 + 47 + i] = static_cast<char>((static_cast<uint32_t>(counter) >> (8 * i)) & 0xFF);
    }
    testkit::write_file(bbs.mwork("MCONF.DAT"), mconf);
    keep();
  }
  int32_t posted_number() {
    std::vector<std::string> headers = bbs.headers(2);
    return static_cast<int32_t>(quizbbs::u32(headers.back(), 303));
  }
  QuizBbs bbs;
  std::string hdr_, txt_, mconf_;
  uint16_t total_ = 0;
};

TEST_F(QuizpostIntegrity, RecordMissingFromALaterFilePostsNothing) {
  // The sysop's USERS.SPM record for conference 2 is the second of the file.
  std::string spm = testkit::read_file(bbs.mwork("USERS.SPM"));
  testkit::write_file(bbs.mwork("USERS.SPM"), spm.substr(0, 13));
  auto r = bbs.run_at(NOW);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_NE(r.out.find("USERS.SPM"), std::string::npos) << r.out;
  expect_unchanged();
}

TEST_F(QuizpostIntegrity, PartialTrailingHeaderIsRefused) {
  // The answer is already the newest message, then a header was torn.
  bbs.add_messages(2, {{"1) Where did you hear of us? A friend\r", 44}});
  testkit::write_file(bbs.conference_file(2, "HDR"),
                      testkit::read_file(bbs.conference_file(2, "HDR")) + std::string(300, 'x'));
  keep();
  auto r = bbs.run_at(NOW);
  EXPECT_EQ(r.exit_code, 16);
  EXPECT_NE(r.out.find("Conference header file ends in a partial header, not posted"),
            std::string::npos)
      << r.out;
  expect_unchanged();
}

TEST_F(QuizpostIntegrity, NumberFollowsTheCounterAndTheStoredMessages) {
  struct Case {
    int32_t counter;
    int32_t expected;
  };
  // 41..43 are stored: a counter behind them (a poster killed before its
  // record write, or a damaged record) must not hand out a stored number.
  for (Case c : {Case{43, 44}, Case{42, 44}, Case{0, 44}, Case{-5, 44}, Case{100, 101}}) {
    set_counter(c.counter);
    auto r = bbs.run_at(NOW);
    EXPECT_EQ(r.exit_code, 0) << c.counter << r.out;
    EXPECT_EQ(posted_number(), c.expected) << c.counter;
    EXPECT_EQ(bbs.last_message_number(2), c.expected) << c.counter;
    // Take the post back out for the next case.
    testkit::write_file(bbs.conference_file(2, "HDR"), hdr_);
    testkit::write_file(bbs.conference_file(2, "TXT"), txt_);
  }
}

TEST_F(QuizpostIntegrity, CounterAtItsLimitIsRefused) {
  set_counter(INT32_MAX);
  auto r = bbs.run_at(NOW);
  EXPECT_EQ(r.exit_code, 17);
  EXPECT_NE(r.out.find("Message number would pass 2147483647, not posted"), std::string::npos)
      << r.out;
  expect_unchanged();
}

}  // namespace

namespace {

TEST_F(QuizpostIntegrity, ConferenceWithAnUnendedRelinerFinishIsNotPostedInto) {
  std::string mark = bbs.conference_file(2, "FIN");
  testkit::write_file(mark, "RELINER finish 0 0\r\n");
  auto r = bbs.run_at(NOW);
  EXPECT_EQ(r.exit_code, 11);
  EXPECT_NE(r.out.find("RELINER's finish is unended"), std::string::npos) << r.out;
  expect_unchanged();
}

}  // namespace
