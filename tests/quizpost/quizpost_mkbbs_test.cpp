// The real quizpost on sample installations written by mkbbs with DOS-form
// paths on drive D: the caller's fresh answers are posted once into the
// 250-message conference, and not at all once the window is over.
#include <gtest/gtest.h>

#include <string>

#include "quiz_bbs.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::field;
using quizbbs::QuizBbs;
using quizbbs::u32;

class QuizpostOnMkbbs : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  std::string root = dir / "BBS";

  void SetUp() override {
    testkit::RunOptions options;
    options.env = {"TZ=UTC"};
    auto r = testkit::run("mkbbs", {"--drive=D", "--now=2026-03-07T22:15", "--messages=250", root},
                          options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  testkit::RunResult quizpost_at(const std::string &when) {
    testkit::RunOptions options;
    options.env = QuizBbs::clock_env(when);
    options.env.push_back("DOS_DRIVE_D=" + root);
    return testkit::run("quizpost", {root + "/CFG/QUIZPOST.CFG"}, options);
  }

  std::string file(const std::string &name) { return testkit::read_file(root + "/" + name); }
  int32_t last_message_number() { return static_cast<int32_t>(u32(file("MWORK/MCONF.DAT"), 47)); }
  std::string caller_line() {
    return quizbbs::title_block() + "\r\n" + field(file("MWORK/WHOSON.DAT"), 0, 61) +
           " was on node #1.";
  }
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
  ASSERT_EQ(headers.size(), 251U * 1024);
  EXPECT_EQ(headers.substr(0, headers_before.size()), headers_before);
  std::string h = headers.substr(250 * 1024);
  EXPECT_EQ(field(h, 0, 61), "QuizPost 3.0");
  EXPECT_EQ(field(h, 61, 61), field(file("SYSDAT1.DAT"), 122, 61));
  EXPECT_EQ(static_cast<int32_t>(u32(h, 303)), last_before + 1);
  EXPECT_EQ(last_message_number(), last_before + 1);

  std::string answers = file("LINE1/ANSWERS.TXT");
  std::string entry = answers.substr(answers.rfind('*') + 2);
  for (char &c : entry) {
    if (c == '\n') c = ' ';
  }
  EXPECT_EQ(u32(h, 295), texts_before.size());
  EXPECT_EQ(file("MWORK/M0001.TXT"), texts_before + entry + std::string(1, '\0'));

  // Run again a little later: the text is among the newest, nothing more.
  auto again = quizpost_at("2026-03-07 22:30:00");
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out, caller_line());
  EXPECT_EQ(file("MWORK/M0001.HDR").size(), 251U * 1024);
  EXPECT_EQ(last_message_number(), last_before + 1);
}

TEST_F(QuizpostOnMkbbs, NothingPostedOnceTheWindowIsOver) {
  const std::string headers_before = file("MWORK/M0001.HDR");
  auto r = quizpost_at("2026-03-07 23:15:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, caller_line());
  EXPECT_EQ(file("MWORK/M0001.HDR"), headers_before);
}

}  // namespace
