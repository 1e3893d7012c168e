// Every way the real quizpost ends with a message: the console text after
// the title, the exit code, and that nothing was posted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "quiz_bbs.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"

namespace {

using quizbbs::BbsSetup;
using quizbbs::QuizBbs;
using quizbbs::utc;

// The run comes five minutes after the 10:15 PM stamp in ENTRY, on the day the response file is
// written. The entry is therefore fresh and would be posted if a case changed nothing, so the
// message a case gets comes from its own change.
constexpr const char *RUN_AT = "2026-03-07 22:20:00";
// The entry is read from two bytes after the last "*", here the LF before "John". The name has to
// be that of the caller on node 3.
constexpr const char *ENTRY = "***\r\nJohn Doe answered the questionnaire at 10:15 PM\r\nYes\r\n";

// Printed once the caller and the sysop have been found, so exits 6, 7 and 13 come without it and
// 8 to 11 and 14 with it. It has no line end of its own; the CR LF pairs that open message()
// supply it.
const std::string CALLER = "\r\nJohn Doe was on node #3.";

// Most texts bring their own CR LF: "Out of memory\r\n" ends in one empty line with extra_line
// false and in two with it true. The poster uses both forms, so each case has to say which.
std::string message(const std::string &text, bool extra_line) {
  return "\r\n\r\n" + text + "\r\n" + (extra_line ? "\r\n" : "");
}

// A step left as {} is an empty std::function, which tests false and is skipped. setup changes the
// BbsSetup before the QuizBbs is built from it; prepare changes what standard() has written.
struct MessageCase {
  const char *name;
  std::function<void(BbsSetup &)> setup;                    // before the installation is written
  std::function<void(QuizBbs &)> prepare;                   // after: config and files
  // An empty function differs from one that returns an empty list: no_argument returns {} and so
  // runs quizpost with no argument at all.
  std::function<std::vector<std::string>(QuizBbs &)> args;  // empty: the config file
  int exit_code;
  // Compared byte for byte. {ROOT} is replaced by the installation's directory, which is not known
  // until the case runs.
  std::string after_title;
};

void PrintTo(const MessageCase &c, std::ostream *os) { *os << c.name; }

// Leaves a BBS on which a run would post. It has to come before prepare, whose changes to the
// configuration and the response file it would otherwise overwrite.
void standard(QuizBbs &bbs) {
  bbs.write_config(3, 2);
  bbs.write_response(ENTRY, utc("2026-03-07 22:10:00"));
}

std::string config_without(QuizBbs &bbs, const std::string &keyword) {
  std::string lines[] = {"NODE=3", "QZPCONF=2", "NODE1MAINDIRECTORY=" + bbs.root(),
                         "RESPONSEFILE=" + bbs.response_path()};
  std::string text;
  for (const std::string &line : lines) {
    // With position 0, rfind can match at the start of the line alone. The "=" keeps a keyword
    // from matching a longer one: "NODE" would drop NODE=3 but keep NODE1MAINDIRECTORY.
    if (line.rfind(keyword + "=", 0) != 0) text += line + "\r\n";
  }
  return text;
}

class QuizpostMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(QuizpostMessage, Case) {
  const MessageCase &c = GetParam();
  BbsSetup setup;
  if (c.setup) c.setup(setup);
  QuizBbs bbs(setup);
  standard(bbs);
  if (c.prepare) c.prepare(bbs);
  auto r = c.args ? bbs.run_with(RUN_AT, c.args(bbs)) : bbs.run_at(RUN_AT);
  EXPECT_EQ(r.exit_code, c.exit_code);
  std::string expected = quizbbs::title_block() + c.after_title;
  size_t root = expected.find("{ROOT}");
  if (root != std::string::npos) expected.replace(root, 6, bbs.root());
  EXPECT_EQ(r.out, expected);
  // standard() stores no message, so the conference has no header yet. The fixture starts with
  // counter 40 and total 7, which a post would turn into 41 and 8.
  EXPECT_TRUE(bbs.headers(2).empty());
  EXPECT_EQ(bbs.last_message_number(2), 40);
  EXPECT_EQ(bbs.message_total(), 7);
}

const std::string USAGE =
    "Usage:  QUIZPOST config_file node\r\n\r\n  config_file    configuration file name\r\n\r\n";

// A missing configuration file gives the same message as a missing NODE1MAINDIRECTORY, the first
// keyword to be reported. Conference 5 ends with 14 for want of an MCONF.DAT record, while 10000,
// further still past the end, ends with 11: the range of the number is tested first.
INSTANTIATE_TEST_SUITE_P(
    Messages, QuizpostMessage,
    ::testing::Values(
        MessageCase{"no_argument", {}, {}, [](QuizBbs &) { return std::vector<std::string>{}; },
                    1, message(USAGE, false)},
        MessageCase{"two_arguments",
                    {},
                    {},
                    [](QuizBbs &b) { return std::vector<std::string>{b.config_path(), "3"}; },
                    1,
                    message(USAGE, false)},
        MessageCase{"configuration_file_missing",
                    {},
                    [](QuizBbs &b) { ::unlink(b.config_path().c_str()); },
                    {},
                    2,
                    message("No \"NODE1MAINDIRECTORY\" in configuration file\r\n", false)},
        MessageCase{"no_main_directory",
                    {},
                    [](QuizBbs &b) { b.write_config_text(config_without(b, "NODE1MAINDIRECTORY")); },
                    {},
                    2,
                    message("No \"NODE1MAINDIRECTORY\" in configuration file\r\n", false)},
        MessageCase{"main_directory_too_long",
                    {},
                    [](QuizBbs &b) {
                      // 90 letters pass the limit of 80 however short the root is. The text also
                      // lacks RESPONSEFILE and QZPCONF, so exit 15 shows that the length is
                      // checked before those two are missed.
                      b.write_config_text("NODE=3\r\nNODE1MAINDIRECTORY=" + b.root() + "/" +
                                          std::string(90, 'D') + "\r\n");
                    },
                    {},
                    15,
                    message("\"NODE1MAINDIRECTORY\" longer than 80 characters\r\n", false)},
        MessageCase{"no_response_file_keyword",
                    {},
                    [](QuizBbs &b) { b.write_config_text(config_without(b, "RESPONSEFILE")); },
                    {},
                    3,
                    message("No \"RESPONSEFILE\" in configuration file\r\n", true)},
        MessageCase{"no_conference_keyword",
                    {},
                    [](QuizBbs &b) { b.write_config_text(config_without(b, "QZPCONF")); },
                    {},
                    4,
                    message("No \"QZPCONF\" in configuration file\r\n", true)},
        MessageCase{"nobody_on_the_node",
                    {},
                    [](QuizBbs &b) { b.write_config(1, 2); },
                    {},
                    6,
                    message("Couldn't find user in USERS.DAT\r\n", false)},
        MessageCase{"name_on_the_node_unknown",
                    [](BbsSetup &s) { s.on_node[2] = "Someone Else"; },
                    {},
                    {},
                    6,
                    message("Couldn't find user in USERS.DAT\r\n", false)},
        MessageCase{"sysop_unknown",
                    [](BbsSetup &s) { s.sysop = "Nobody Here"; },
                    {},
                    {},
                    7,
                    message("Couldn't fine SYSOP in USERS.DAT\r\n", false)},
        MessageCase{"node_beyond_whoson",
                    {},
                    [](QuizBbs &b) { b.write_config(9, 2); },
                    {},
                    13,
                    message("Node #9 has no record in WHOSON.DAT\r\n", true)},
        MessageCase{"node_zero",
                    {},
                    [](QuizBbs &b) { b.write_config(0, 2); },
                    {},
                    13,
                    message("Node #0 has no record in WHOSON.DAT\r\n", true)},
        MessageCase{"node_negative",
                    {},
                    [](QuizBbs &b) { b.write_config(-2, 2); },
                    {},
                    13,
                    message("Node #-2 has no record in WHOSON.DAT\r\n", true)},
        MessageCase{"response_file_missing",
                    {},
                    [](QuizBbs &b) { ::unlink(b.response_path().c_str()); },
                    {},
                    8,
                    CALLER + message("Couldn't find questionaire response file\r\n", true)},
        MessageCase{"conference_beyond_mconf",
                    {},
                    [](QuizBbs &b) { b.write_config(3, 5); },
                    {},
                    14,
                    CALLER + message("Conference #5 has no record in MCONF.DAT\r\n", true)},
        MessageCase{"conference_zero",
                    {},
                    [](QuizBbs &b) { b.write_config(3, 0); },
                    {},
                    11,
                    CALLER + message("Error writing to conference files\r\n", true)},
        MessageCase{"conference_10000",
                    {},
                    [](QuizBbs &b) { b.write_config(3, 10000); },
                    {},
                    11,
                    CALLER + message("Error writing to conference files\r\n", true)},
        MessageCase{"text_file_cannot_be_opened",
                    {},
                    [](QuizBbs &b) {
                      ::unlink(b.conference_file(2, "TXT").c_str());
                      ::mkdir(b.conference_file(2, "TXT").c_str(), 0755);
                    },
                    {},
                    11,
                    // The system's text, then the file and the reason.
                    CALLER + "\r\n\r\nError writing to conference files\r\n\r\n"
                             "Host file {ROOT}/MWORK/M0002.TXT: Is a directory\r\n\r\n"}),
testkit::PrintedName());

TEST(QuizpostMessageOpen, ResponseFileHeldOpenElsewhere) {
  QuizBbs bbs;
  standard(bbs);
  // The BBS still has the file open: the exclusive open fails.
  FILE *held = dos_fopen(bbs.response_path().c_str(), "rb", DOS_SHARE_DENY_NONE);
  // The handle has to stay open until the run has ended. Without it the exclusive open would
  // succeed and the entry would be posted.
  ASSERT_NE(held, nullptr);
  auto r = bbs.run_at(RUN_AT);
  std::fclose(held);
  // 9 keeps a file that is in use apart from one that does not exist, which ends with 8.
  EXPECT_EQ(r.exit_code, 9);
  EXPECT_EQ(r.out, quizbbs::title_block() + CALLER +
                       message("Couldn't open questionaire response file\r\n", true));
  EXPECT_TRUE(bbs.headers(2).empty());
}

// This failure comes before the caller is named, so CALLER is not expected. The text follows the
// title directly and its lines end in a bare LF, which is why message() cannot build it.
TEST(QuizpostMessageOpen, SystemRecordMissingIsReportedByTheDataLibrary) {
  QuizBbs bbs;
  standard(bbs);
  ::unlink((bbs.root() + "/SYSDAT1.DAT").c_str());
  auto r = bbs.run_at(RUN_AT);
  EXPECT_EQ(r.exit_code, 1);
  // The main directory is named, and nothing is created in it.
  EXPECT_EQ(r.out, quizbbs::title_block() + "No SYSDAT1.DAT in the main directory " + bbs.root() +
                       "\nHost file " + bbs.root() + "/SYSDAT1.DAT: No such file or directory\n");
  EXPECT_FALSE(testkit::file_exists(bbs.root() + "/SYSDAT1.DAT"));
}

// Out of memory, for the entry and for a stored text of the duplicate test.
// Allocations of 40000 bytes and more fail in the poster.
TEST(QuizpostMessageMemory, NoRoomForTheAnswersOrAStoredText) {
#ifndef QUIZPOST_MALLOC_SHIM
  GTEST_SKIP() << "allocations cannot be made to fail under the sanitizers";
#else
  // Both libraries share one LD_PRELOAD, as the variable has a single value. The clock library is
  // still needed: without the time of RUN_AT the entry would not be fresh.
  const std::vector<std::string> env = {
      std::string("LD_PRELOAD=") + QUIZPOST_MALLOC_SHIM + ":" + FAKETIME_LIBRARY,
      "FAULT_MALLOC_MIN=40000"};
  {
    SCOPED_TRACE("answers");
    QuizBbs bbs;
    bbs.write_config(3, 2);
    // The 50000 extra bytes lift the entry over the 40000 at which allocations fail, yet keep it
    // below the 65000 limit, which would end the run with 12 instead.
    bbs.write_response(std::string(ENTRY) + std::string(50000, 'x'), utc("2026-03-07 22:10:00"));
    auto r = bbs.run_with(RUN_AT, {bbs.config_path()}, env);
    EXPECT_EQ(r.exit_code, 10);
    EXPECT_EQ(r.out, quizbbs::title_block() + CALLER + message("Out of memory\r\n", true));
    EXPECT_TRUE(bbs.headers(2).empty());
  }
  {
    SCOPED_TRACE("stored text");
    QuizBbs bbs;
    standard(bbs);
    // The entry from standard() is small enough to be allocated, so the failure comes from reading
    // this stored text to compare it. The one header and the number 40 expected below are this
    // message's own.
    bbs.add_messages(2, {{std::string(50000, 'y'), 40}});
    auto r = bbs.run_with(RUN_AT, {bbs.config_path()}, env);
    EXPECT_EQ(r.exit_code, 10);
    EXPECT_EQ(r.out, quizbbs::title_block() + CALLER + message("Out of memory\r\n", false));
    EXPECT_EQ(bbs.headers(2).size(), 1U);
    EXPECT_EQ(bbs.last_message_number(2), 40);
  }
#endif
}

}  // namespace
