// The real quizpost on sample installations written by mkbbs with DOS-form
// paths on drive D: the caller's fresh answers are posted once into the
// 250-message conference, and the freshness window of the stamp the BBS
// wrote decides whether anything is posted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "quiz_bbs.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::field;
using quizbbs::QuizBbs;
using quizbbs::u32;

// An mkbbs sample whose caller on node 1 answered at the given moment
// (YYYY-MM-DDTHH:MM), the response file written then.
class MkbbsSample {
 public:
  testkit::TempDir dir;
  // Built from dir, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  std::string root = dir / "BBS";

  void make(const std::string &answered_at, const std::string &messages) {
    testkit::RunOptions options;
    // Keeps the moment given in --now from depending on the time zone of the host.
    options.env = {"TZ=UTC"};
    auto r = testkit::run(
        "mkbbs", {"--drive=D", "--now=" + answered_at, "--messages=" + messages, root}, options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // The configuration is named by its host path, but the paths inside it are on drive D, which
  // DOS_DRIVE_D maps to the root of the sample.
  testkit::RunResult quizpost_at(const std::string &when) {
    testkit::RunOptions options;
    options.env = QuizBbs::clock_env(when);
    options.env.push_back("DOS_DRIVE_D=" + root);
    return testkit::run("quizpost", {root + "/CFG/QUIZPOST.CFG"}, options);
  }

  std::string file(const std::string &name) { return testkit::read_file(root + "/" + name); }
  // Offset 47 of the first 1024-byte record is the counter of conference 1, the one these samples
  // post into.
  int32_t last_message_number() { return static_cast<int32_t>(u32(file("MWORK/MCONF.DAT"), 47)); }
  // The whole output of a run that ends with 0, whether it posted or not. The name is read from
  // the first WHOSON.DAT record, since mkbbs chooses it.
  std::string caller_line() {
    return quizbbs::title_block() + "\r\n" + field(file("MWORK/WHOSON.DAT"), 0, 61) +
           " was on node #1.";
  }
  size_t header_count() { return file("MWORK/M0001.HDR").size() / 1024; }
};

class QuizpostOnMkbbs : public ::testing::Test, public MkbbsSample {
 protected:
  void SetUp() override { make("2026-03-07T22:15", "250"); }
};

TEST_F(QuizpostOnMkbbs, FreshAnswersPostedOnce) {
  const std::string headers_before = file("MWORK/M0001.HDR");
  const std::string texts_before = file("MWORK/M0001.TXT");
  const int32_t last_before = last_message_number();
  ASSERT_EQ(headers_before.size(), 250U * 1024);

  auto r = quizpost_at("2026-03-07 22:20:00");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, caller_line());

  std::string headers = file("MWORK/M0001.HDR");
  // Has to stop the test here: on a file shorter than 250 records the substr below would throw.
  ASSERT_EQ(headers.size(), 251U * 1024);
  EXPECT_EQ(headers.substr(0, headers_before.size()), headers_before);
  std::string h = headers.substr(250 * 1024);
  EXPECT_EQ(field(h, 0, 61), "QuizPost 3.0");
  EXPECT_EQ(field(h, 61, 61), field(file("SYSDAT1.DAT"), 122, 61));
  EXPECT_EQ(static_cast<int32_t>(u32(h, 303)), last_before + 1);
  EXPECT_EQ(last_message_number(), last_before + 1);

  std::string answers = file("LINE1/ANSWERS.TXT");
  // Skips the last "*" and the CR after it, so the entry starts with the LF, which the loop turns
  // into a leading blank.
  std::string entry = answers.substr(answers.rfind('*') + 2);
  for (char &c : entry) {
    if (c == '\n') c = ' ';
  }
  // Offset 295 holds where the text starts. It is appended, so that is the old size of the text
  // file.
  EXPECT_EQ(u32(h, 295), texts_before.size());
  EXPECT_EQ(file("MWORK/M0001.TXT"), texts_before + entry + std::string(1, '\0'));

  // Run again a little later: the text is among the newest, nothing more.
  auto again = quizpost_at("2026-03-07 22:30:00");
  // 22:30 is 15 minutes after the stamp and still inside the window, so it is the comparison with
  // the stored texts that holds the second post back.
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out, caller_line());
  EXPECT_EQ(file("MWORK/M0001.HDR").size(), 251U * 1024);
  EXPECT_EQ(last_message_number(), last_before + 1);
}

TEST_F(QuizpostOnMkbbs, NothingPostedOnceTheWindowIsOver) {
  const std::string headers_before = file("MWORK/M0001.HDR");
  // Exactly 60 minutes after the stamp: the end of the window no longer counts as fresh. This is
  // no error, so the exit code stays 0.
  auto r = quizpost_at("2026-03-07 23:15:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, caller_line());
  EXPECT_EQ(file("MWORK/M0001.HDR"), headers_before);
}

struct FreshCase {
  const char *name;
  const char *answered_at;  // the stamp the BBS writes, e.g. "10:15 PM" for 22:15
  const char *now;          // time of the run, the same day
  uint16_t window;
  bool posted;
};

void PrintTo(const FreshCase &c, std::ostream *os) { *os << c.name; }

// Has no SetUp, because each case makes its sample with its own stamp.
class QuizpostFreshness : public ::testing::TestWithParam<FreshCase>, public MkbbsSample {};

TEST_P(QuizpostFreshness, Case) {
  const FreshCase &c = GetParam();
  make(std::string("2026-03-07T") + c.answered_at, "12");
  // Cases of 60 use the system record as mkbbs wrote it. Other windows are patched in as 16 bits,
  // low byte first, before the run reads them.
  if (c.window != 60) {
    std::string system = file("SYSDAT1.DAT");
    system[1447] = static_cast<char>(c.window & 0xFF);
    system[1448] = static_cast<char>(c.window >> 8);
    testkit::write_file(root + "/SYSDAT1.DAT", system);
  }
  const int32_t last_before = last_message_number();
  auto r = quizpost_at(std::string("2026-03-07 ") + c.now);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, caller_line());
  EXPECT_EQ(header_count(), c.posted ? 13U : 12U);
  EXPECT_EQ(last_message_number(), last_before + (c.posted ? 1 : 0));
}

// An entry is fresh from its stamp until just before the window ends: 22:15 to 23:14 is 59 minutes
// and posts, 23:15 is 60 and does not, and a window of 0 lets nothing through. 10:15 against 22:20
// would be five minutes apart if AM and PM were ignored.
INSTANTIATE_TEST_SUITE_P(
    Stamps, QuizpostFreshness,
    ::testing::Values(FreshCase{"pm_at_the_stamp", "22:15", "22:15:00", 60, true},
                      FreshCase{"pm_last_minute_of_the_window", "22:15", "23:14:00", 60, true},
                      FreshCase{"pm_window_over", "22:15", "23:15:00", 60, false},
                      FreshCase{"pm_a_minute_before_the_stamp", "22:15", "22:14:00", 60, false},
                      FreshCase{"morning_stamp_at_noon", "11:50", "12:10:00", 60, false},
                      FreshCase{"twelve_thirty_pm", "12:30", "12:40:00", 60, true},
                      FreshCase{"window_of_zero", "22:15", "22:15:00", 0, false},
                      FreshCase{"hour_with_leading_blank", "09:05", "09:30:00", 60, true},
                      FreshCase{"morning_stamp_in_the_evening", "10:15", "22:20:00", 60, false}),
    testkit::PrintedName());

// The date test, the year written with two digits and a conference whose
// files do not exist yet, on samples made at the given moment.
class QuizpostOnMkbbsAt : public ::testing::Test, public MkbbsSample {};

// The clock times are five minutes apart, so the date alone keeps this entry from being posted.
TEST_F(QuizpostOnMkbbsAt, AnswersWrittenYesterdayAreNotPosted) {
  make("2026-03-06T22:15", "12");
  auto r = quizpost_at("2026-03-07 22:20:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, caller_line());
  EXPECT_EQ(header_count(), 12U);
}

TEST_F(QuizpostOnMkbbsAt, YearTwoThousandOneIsWrittenAs01) {
  make("2001-05-06T22:15", "12");
  auto r = quizpost_at("2001-05-06 22:20:00");
  EXPECT_EQ(r.exit_code, 0);
  ASSERT_EQ(header_count(), 13U);
  EXPECT_EQ(field(file("MWORK/M0001.HDR").substr(12 * 1024), 264, 15), "05/06/01 22:20");
}

TEST_F(QuizpostOnMkbbsAt, ConferenceWithoutFilesGetsThemCreated) {
  make("2026-03-07T22:15", "12");
  // The counter lives in MCONF.DAT and outlasts the removed files, so numbering goes on from it
  // instead of starting again at 1.
  const int32_t last_before = last_message_number();
  ASSERT_EQ(std::remove((root + "/MWORK/M0001.HDR").c_str()), 0);
  ASSERT_EQ(std::remove((root + "/MWORK/M0001.TXT").c_str()), 0);
  auto r = quizpost_at("2026-03-07 22:20:00");
  EXPECT_EQ(r.exit_code, 0);
  std::string headers = file("MWORK/M0001.HDR");
  ASSERT_EQ(headers.size(), 1024U);
  EXPECT_EQ(static_cast<int32_t>(u32(headers, 303)), last_before + 1);
  // The new text is the first in its file: it starts at 0, and its length, with the closing NUL,
  // is the size of the file.
  EXPECT_EQ(u32(headers, 295), 0U);
  EXPECT_EQ(u32(headers, 299), file("MWORK/M0001.TXT").size());
}

}  // namespace
