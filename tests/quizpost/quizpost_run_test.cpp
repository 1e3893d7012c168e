// The real quizpost on test installations, with the clock set by
// libfaketime: what it posts, byte for byte, the records it updates, and
// the runs that post nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quiz_bbs.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::BbsSetup;
using quizbbs::QuizBbs;
using quizbbs::u16;
using quizbbs::u32;
using quizbbs::utc;

constexpr const char *TODAY = "2026-03-07";

std::string caller_line(const std::string &name, int node) {
  return quizbbs::title_block() + "\r\n" + name + " was on node #" + std::to_string(node) + ".";
}

// A response file with two older entries and John Doe's newest one.
std::string responses(const std::string &newest_first_line) {
  return "**************************************************\r\n"
         "Mary Major answered the questionnaire at  9:02 AM\r\n"
         "1) Favourite BBS? This one\r\n"
         "**************************************************\r\n" +
         newest_first_line +
         "\r\n"
         "1) Where did you hear of us? A friend\r\n"
         "2) Modem speed? 14400\r\n";
}

// The message text: the entry from two bytes after the last "*", every LF
// made a blank.
std::string posted_text(const std::string &file) {
  std::string entry = file.substr(file.rfind('*') + 2);
  for (char &c : entry) {
    if (c == '\n') c = ' ';
  }
  return entry;
}

class QuizpostRun : public ::testing::Test {
 protected:
  QuizBbs bbs;
  void SetUp() override { bbs.write_config(3, 2); }
  // Response file written today at 22:10 unless said otherwise.
  void respond(const std::string &bytes, const std::string &written = "2026-03-07 22:10:00") {
    bbs.write_response(bytes, utc(written));
  }
  bool posted_into(int conference) const { return !bbs.headers(conference).empty(); }
};

TEST_F(QuizpostRun, PostsTheNewestEntryByteForByte) {
  std::string file = responses("John Doe answered the questionnaire at 10:15 PM");
  respond(file);
  // Earlier messages in the conference: the new text goes after theirs.
  bbs.add_messages(2, {{"Older message\r", 39}, {"Another one\r", 40}});
  std::string old_text = bbs.text_file(2);
  std::string sysop_before = bbs.record(bbs.mwork("USERS.DAT"), 1024, 1);
  std::string caller_before = bbs.record(bbs.mwork("USERS.DAT"), 1024, 2);
  std::string spm_file_before = testkit::read_file(bbs.mwork("USERS.SPM"));
  std::string system_before = testkit::read_file(bbs.root() + "/SYSDAT1.DAT");

  auto r = bbs.run_at(std::string(TODAY) + " 22:20:00");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, caller_line("John Doe", 3));

  // The text: appended after the old texts, LF made blank, NUL at the end.
  std::string text = posted_text(file);
  ASSERT_EQ(bbs.text_file(2), old_text + text + std::string(1, '\0'));
  EXPECT_NE(text.find("PM\r 1) Where"), std::string::npos);

  // The header: every field, every other byte zero.
  auto headers = bbs.headers(2);
  ASSERT_EQ(headers.size(), 3U);
  const std::string &h = headers[2];
  std::string expected(1024, '\0');
  auto put = [&](size_t at, const std::string &s) { expected.replace(at, s.size(), s); };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) expected[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(0, "QuizPost 3.0");
  put(61, "Joe Sysop");
  put(122, "Questionaire Answered!");
  put(264, "03/07/26 22:20");
  put32(295, static_cast<uint32_t>(old_text.size()));
  put32(299, static_cast<uint32_t>(text.size() + 1));
  put32(303, 41);
  put32(311, static_cast<uint32_t>(quizbbs::name_hash("Joe Sysop")));
  put32(315, static_cast<uint32_t>(quizbbs::name_hash("Joe Sysop")));
  expected[319] = 4;
  EXPECT_EQ(h, expected);

  // Conference record: new number, BBS settings carried, bits 8-79 and the
  // reserved bytes cleared. The other conferences are untouched.
  std::string conf = bbs.record(bbs.mwork("MCONF.DAT"), 1024, 2);
  std::string conf_expected = quizbbs::fixture_conference_record(2, 41);
  conf_expected.replace(54, 9, std::string(9, '\0'));
  conf_expected.replace(63, 961, std::string(961, '\0'));
  EXPECT_EQ(conf, conf_expected);
  EXPECT_EQ(bbs.record(bbs.mwork("MCONF.DAT"), 1024, 1), quizbbs::fixture_conference_record(1, 40));

  // The sysop's USERS.SPM record for conference 2: count + 1, flag bits
  // 2-7 cleared, the bytes of the BBS kept; every other record unchanged.
  std::string spm_file = testkit::read_file(bbs.mwork("USERS.SPM"));
  size_t at = 13 * (3 * (1 - 1) + 2 - 1);
  std::string spm_expected = spm_file_before;
  spm_expected[at + 8] = static_cast<char>(u16(spm_file_before, at + 8) + 1);
  spm_expected[at + 12] = 0x03;
  EXPECT_EQ(spm_file, spm_expected);
  EXPECT_EQ(bbs.addressed_count(1, 2), 13);

  // The sysop's user record: only flag bits 10-79 and the reserved bytes
  // cleared. The caller's record is not written.
  std::string sysop = bbs.record(bbs.mwork("USERS.DAT"), 1024, 1);
  std::string sysop_expected = sysop_before;
  sysop_expected[459] = 0x03;
  sysop_expected.replace(460, 8, std::string(8, '\0'));
  sysop_expected.replace(468, 556, std::string(556, '\0'));
  EXPECT_EQ(sysop, sysop_expected);
  EXPECT_EQ(bbs.record(bbs.mwork("USERS.DAT"), 1024, 2), caller_before);

  // The system record: message_total + 1, flag bits 19-79 and the reserved
  // tail cleared, the rest kept.
  std::string system = testkit::read_file(bbs.root() + "/SYSDAT1.DAT");
  std::string system_expected = system_before;
  system_expected[1431] = 8;
  system_expected[1463] = 0x07;
  system_expected.replace(1464, 7, std::string(7, '\0'));
  system_expected.replace(1471, 2625, std::string(2625, '\0'));
  EXPECT_EQ(system, system_expected);

  // The response file is only read.
  EXPECT_EQ(testkit::read_file(bbs.response_path()), file);
}

TEST_F(QuizpostRun, TimeTakenFromInsideTheNamePatSmith) {
  // The first "at" is in "Pat": the "time" is "Smith", which is not fresh
  // in the evening.
  bbs.write_config(2, 1);
  respond(responses("Pat Smith answered the questionnaire at 10:15 PM"));
  auto r = bbs.run_at(std::string(TODAY) + " 22:20:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, caller_line("Pat Smith", 2));
  EXPECT_FALSE(posted_into(1));
}

TEST_F(QuizpostRun, NothingPostedForOtherCallersAndOtherDays) {
  struct Case {
    const char *name;
    std::string file;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"written yesterday", responses("John Doe answered the questionnaire at 10:15 PM"),
       "2026-03-06 22:16:00"},
      {"newest entry is someone else's",
       responses("John Doe answered at 10:10 PM") + "*****\r\nMary Major answered at 10:15 PM\r\n",
       "2026-03-07 22:16:00"},
      {"name in another letter case", responses("JOHN DOE answered at 10:15 PM"),
       "2026-03-07 22:16:00"},
      {"no time stamp", responses("John Doe answered the questionnaire"), "2026-03-07 22:16:00"},
      {"first line ends inside the time", "***\r\nJohn Doe at 10:1", "2026-03-07 22:16:00"},
      {"star is the last byte", "John Doe at 10:15 PM\r\n*", "2026-03-07 22:16:00"},
      {"empty file", "", "2026-03-07 22:16:00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    respond(c.file, c.written);
    auto r = bbs.run_at(std::string(TODAY) + " 22:20:00");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, caller_line("John Doe", 3));
    EXPECT_FALSE(posted_into(2));
    EXPECT_EQ(bbs.last_message_number(2), 40);
    EXPECT_EQ(bbs.message_total(), 7);
  }
}

TEST_F(QuizpostRun, SameEntryTwicePostsOnce) {
  respond(responses("John Doe answered the questionnaire at 10:15 PM"));
  auto first = bbs.run_at(std::string(TODAY) + " 22:20:00");
  auto second = bbs.run_at(std::string(TODAY) + " 22:25:00");
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, caller_line("John Doe", 3));
  EXPECT_EQ(bbs.headers(2).size(), 1U);
  EXPECT_EQ(bbs.last_message_number(2), 41);
  EXPECT_EQ(bbs.message_total(), 8);
  EXPECT_EQ(bbs.addressed_count(1, 2), 13);
}

TEST_F(QuizpostRun, OnlyTheNewest100MessagesAreCompared) {
  std::string file = responses("John Doe answered the questionnaire at 10:15 PM");
  respond(file);
  std::string text = posted_text(file);
  // 250 messages; the answer's text stored as message `position`.
  for (int position : {150, 151, 250}) {
    SCOPED_TRACE(position);
    QuizBbs conf_bbs;
    conf_bbs.write_config(3, 2);
    conf_bbs.write_response(file, utc("2026-03-07 22:10:00"));
    std::vector<quizbbs::Message> messages;
    for (int k = 1; k <= 250; ++k) {
      messages.push_back({k == position ? text : "Message " + std::to_string(k) + "\r", 1000 + k});
    }
    conf_bbs.add_messages(2, messages);
    auto r = conf_bbs.run_at(std::string(TODAY) + " 22:20:00");
    EXPECT_EQ(r.exit_code, 0);
    bool posted = position <= 150;
    EXPECT_EQ(conf_bbs.headers(2).size(), posted ? 251U : 250U);
    EXPECT_EQ(conf_bbs.last_message_number(2), posted ? 1251 : 1250);
  }
}

TEST_F(QuizpostRun, ResponseFileWithoutStarStartsAtOffsetThree) {
  std::string file = "XYZJohn Doe answered at 10:15 PM\r\nI liked it\r\n";
  respond(file);
  auto r = bbs.run_at(std::string(TODAY) + " 22:20:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(bbs.text_file(2),
            std::string("John Doe answered at 10:15 PM\r I liked it\r ") + std::string(1, '\0'));
}

TEST_F(QuizpostRun, CallerFoundThroughAliasIsNamedFromTheUserRecord) {
  // WHOSON names the alias "Doc"; the user record says John Doe.
  BbsSetup setup;
  setup.on_node = {"Doc"};
  QuizBbs alias_bbs(setup);
  alias_bbs.write_config(1, 1);
  alias_bbs.write_response(responses("John Doe answered the questionnaire at 10:15 PM"),
                           utc("2026-03-07 22:10:00"));
  auto r = alias_bbs.run_at(std::string(TODAY) + " 22:20:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, caller_line("John Doe", 1));
  EXPECT_EQ(alias_bbs.headers(1).size(), 1U);
}

TEST_F(QuizpostRun, AnswersOver65000BytesAreRefused) {
  // 64999 bytes of text and its NUL fit; one more byte does not.
  std::string head = "***\r\nJohn Doe answered at 10:15 PM\r\n";
  size_t entry_start = head.size() - 32 - 2 + 2;  // two bytes after the last "*"
  ASSERT_EQ(head.substr(entry_start, 2), "\nJ");
  for (size_t entry_size : {64999UL, 65000UL}) {
    SCOPED_TRACE(entry_size);
    QuizBbs big;
    big.write_config(3, 2);
    std::string file = head + std::string(entry_size - (head.size() - entry_start), 'x');
    big.write_response(file, utc("2026-03-07 22:10:00"));
    auto r = big.run_at(std::string(TODAY) + " 22:20:00");
    bool fits = entry_size < 65000;
    EXPECT_EQ(r.exit_code, fits ? 0 : 12);
    EXPECT_EQ(big.headers(2).size(), fits ? 1U : 0U);
    if (fits) {
      EXPECT_EQ(u32(big.headers(2)[0], 299), 65000U);
    } else {
      EXPECT_EQ(r.out, caller_line("John Doe", 3) +
                           "\r\n\r\nQuestionaire answers longer than 65000 bytes, not "
                           "posted\r\n\r\n\r\n");
      EXPECT_EQ(big.text_file(2), "");
      EXPECT_EQ(big.last_message_number(2), 40);
    }
  }
}

}  // namespace
