// CAKEDAY end to end: every message and exit code, the date test, the greet
// file's @-codes and the closing line, as the caller's terminal and the
// sysop's console show them.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/caller_line.h"
#include "testkit/pty_console.h"
#include "testkit/testkit.h"

namespace {

using ptytest::CallerLine;
using ptytest::PtyConsole;
using ptytest::PtyOptions;

constexpr const char *RESET_COLOUR = "\x1b[0;37;40m";
constexpr uint32_t USER_SIZE = 1024;
constexpr uint32_t BIRTHDAY_AT = 355;
// User numbers start at 1, so her record begins at (2 - 1) * 1024.
constexpr uint32_t CAROL = 2;  // the caller on node 1 in the sample

class Cakeday : public ::testing::Test {
 protected:
  testkit::TempDir dir;

  void SetUp() override {
    // Every test gets its own board, and the fixed --now keeps the sample's contents independent
    // of the day the tests run. The sample already contains a working configuration, which tests
    // that never call write_config rely on.
    const auto made =
        testkit::run("mkbbs", {"--now=2026-03-07T12:00", "--nodes=3", "--users=4", dir.path()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  std::string config() const { return dir / "CFG/CAKEDAY.CFG"; }

  // Lines of a configuration: the door header, then the keywords given.
  void write_config(const std::vector<std::string> &keywords,
                    const std::string &bbs_name = "Sample TriBBS") {
    std::string text = "TRIBBS\r\n" + dir / "LINE1" + "\r\n" + bbs_name + "\r\nSysop\r\n0\r\n";
    for (const auto &k : keywords) text += k + "\r\n";
    testkit::write_file(config(), text);
  }
  // The order matters: the failure cases drop or replace entries by position (first NODE, then the
  // main directory, last the greet file). The key stays NODE1MAINDIRECTORY whatever node is asked
  // for.
  std::vector<std::string> keywords(int node = 1) const {
    return {"NODE=" + std::to_string(node), "NODE1MAINDIRECTORY=" + dir.path(),
            "CAKEDAYFILE=" + dir / "CAKEDAY.ANS"};
  }

  // Overwrites a fixed-width field in place. The bytes are padded with NULs or cut to the width,
  // and the same number of bytes is replaced, so later records keep their offsets. The field must
  // lie inside the file: an offset past its end makes replace throw.
  void patch(const std::string &name, uint32_t at, const std::string &bytes, size_t width) {
    std::string data = testkit::read_file(dir / name);
    std::string field = bytes;
    field.resize(width, '\0');
    data.replace(at, width, field);
    testkit::write_file(dir / name, data);
  }
  void set_birthday(const std::string &text) {
    // For Carol this is 1 * 1024 + 355 = byte 1379. Nine bytes hold an eight-character date such
    // as 03/07/61 and a closing NUL, and an empty text clears the whole field.
    patch("MWORK/USERS.DAT", (CAROL - 1) * USER_SIZE + BIRTHDAY_AT, text, 9);
  }
  void set_caller_ansi(bool ansi) {
    std::string drop = testkit::read_file(dir / "LINE1/TRIBBS.SYS");
    // The Y or N line is recognised by the 60 line after it, since a lone Y or N could match
    // elsewhere. When the flag already has the wanted value nothing is found, and the file is
    // written back unchanged.
    const std::string from = ansi ? "\r\nN\r\n60\r\n" : "\r\nY\r\n60\r\n";
    const std::string to = ansi ? "\r\nY\r\n60\r\n" : "\r\nN\r\n60\r\n";
    const size_t at = drop.find(from);
    if (at != std::string::npos) drop.replace(at, from.size(), to);
    testkit::write_file(dir / "LINE1/TRIBBS.SYS", drop);
  }

  // Runs the door without a terminal or a caller line, so its messages can be read from standard
  // error. This suits only runs that end before a greeting is shown, as nobody is there to press
  // the key.
  testkit::RunResult run_plain(const std::vector<std::string> &args,
                               const std::string &date = "2026-03-07 12:00:00") {
    testkit::RunOptions o;
    o.env = faketime(date);
    o.env.push_back("DOOR_CONSOLE=none");
    return testkit::run("cakeday", args, o);
  }

  static std::vector<std::string> faketime(const std::string &date) {
    // The @ makes libfaketime start the clock at the given time and let it run on, so waits inside
    // the door still end. AddressSanitizer normally refuses to start when another library is
    // preloaded ahead of its runtime, hence the last setting.
    return {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME=@" + date,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
};

// Wraps a text in the bell, blank lines and exclamation mark that the door's own error messages
// carry.
std::string message(const std::string &text) { return "\a\n\n" + text + "!\n"; }

// --- Messages before the door starts ------------------------------------

TEST_F(Cakeday, ArgumentCountOtherThanOneOrTwoGivesTheUsage) {
  // No arguments and three arguments lie just outside the accepted range of one or two.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{config(), "5", "extra"}}) {
    const auto r = run_plain(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("\a\n\n\nUsage: CAKEDAY config_file [NonStandardIRQ]\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("                    ARGUMENT BLANK\n\n!\n"), std::string::npos);
    EXPECT_NE(r.err.find("CAKEDAY v1.0"), std::string::npos) << "banner first";
    EXPECT_EQ(r.out, "");
  }
}

struct Failure {
  const char *name;
  int exit_code;
  std::string text;
};

// GoogleTest finds this by overload and prints the case name in place of a dump of the struct's
// bytes.
void PrintTo(const Failure &f, std::ostream *os) { *os << f.name; }

class CakedayFailure : public Cakeday, public ::testing::WithParamInterface<Failure> {};

TEST_P(CakedayFailure, EndsWithItsMessageAndCode) {
  const Failure &f = GetParam();
  const std::string name = f.name;
  // Each case starts from a configuration that works and breaks a single thing, so the exit code
  // can be put down to that change. A name that matches no branch would run the unbroken setup.
  std::vector<std::string> k = keywords();
  if (name == "no_config") {
    std::remove(config().c_str());
  } else if (name == "no_main_directory") {
    k.erase(k.begin() + 1);
  } else if (name == "node_only_in_main_directory_line") {
    // NODE is then found in NODE1MAINDIRECTORY's line: node 0, no record.
    k.erase(k.begin());
  } else if (name == "no_greet_keyword") {
    k.pop_back();
  } else if (name == "nobody_on_node") {
    k = keywords(3);
  } else if (name == "unknown_user") {
    // Only the name at the start of the first record changes, so node 1 still has a caller, but
    // one that the user files don't know.
    patch("MWORK/WHOSON.DAT", 0, "Nobody Known", 61);
  } else if (name == "no_greet_file") {
    k.back() = "CAKEDAYFILE=" + dir / "NOSUCH.ANS";
  } else if (name == "node_without_record") {
    // The sample is made with three nodes, so node 9 lies past the last record.
    k = keywords(9);
  } else if (name == "main_directory_too_long") {
    k[1] = "NODE1MAINDIRECTORY=" + std::string(90, 'x');
  }
  // Writing the file here would bring back the configuration that the no_config case has just
  // removed.
  if (name != "no_config") write_config(k);
  const auto r = run_plain({config()});
  EXPECT_EQ(r.exit_code, f.exit_code);
  EXPECT_NE(r.err.find(f.text), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// The expected text is searched for, not compared whole, so the corrupted-file cases can give just
// the start of the message and leave out what follows it.
INSTANTIATE_TEST_SUITE_P(
    Messages, CakedayFailure,
    ::testing::Values(
        Failure{"no_config", 2, message("No \"NODE1MAINDIRECTORY\" in configuration file")},
        Failure{"no_main_directory", 2, message("No \"NODE1MAINDIRECTORY\" in configuration file")},
        Failure{"node_only_in_main_directory_line", 1, "Possibly Corrupted Data File: "},
        Failure{"no_greet_keyword", 4, message("No \"CAKEDAYFILE\" in configuration file")},
        Failure{"nobody_on_node", 5, message("No user on node")},
        Failure{"unknown_user", 6, message("Couldn't find user in USERS.DAT")},
        Failure{"no_greet_file", 7, message("Couldn't find CAKEDAYFILE")},
        Failure{"node_without_record", 1, "Possibly Corrupted Data File: "},
        Failure{"main_directory_too_long", 9,
                message("\"NODE1MAINDIRECTORY\" is longer than 80 characters")}),
    [](const ::testing::TestParamInfo<Failure> &case_info) {
      return std::string(case_info.param.name);
    });

// --- The date test ------------------------------------------------------

struct DateCase {
  const char *name;
  const char *birthday;
  const char *date;
  bool greets;
};

void PrintTo(const DateCase &c, std::ostream *os) { *os << c.name; }

class CakedayDate : public Cakeday, public ::testing::WithParamInterface<DateCase> {};

// The door runs on a pseudo-terminal with a caller line attached. When it greets, it waits for a
// key, so the test must see the prompt and answer before wait_exit can succeed. Otherwise it must
// end unaided and leave the line silent.
TEST_P(CakedayDate, GreetsOnlyOnTheMonthAndDay) {
  const DateCase &c = GetParam();
  set_birthday(c.birthday);
  CallerLine caller;
  PtyOptions o;
  o.env = faketime(c.date);
  o.env.push_back(caller.env());
  PtyConsole door(testkit::bin("cakeday"), {config()}, o);
  caller.release_door_end();
  if (c.greets) {
    ASSERT_TRUE(caller.wait_for("Press a key to return to ")) << door.errors();
    caller.send("\r");
  }
  EXPECT_EQ(door.wait_exit(), 0);
  caller.wait_closed();
  // Printed before the screen is set up, the messages go to the console (shown
  // again on the terminal's own screen at the end), not to standard error.
  EXPECT_EQ(door.errors(), "");
  EXPECT_NE(door.console_bytes().find("User on Node 1 - Carol Stone"), std::string::npos);
  if (c.greets) {
    EXPECT_NE(door.console_bytes().find("Today is Carol Stone's birthday!!!"), std::string::npos);
    EXPECT_NE(caller.bytes().find("Happy birthday, Carol!"), std::string::npos);
  } else {
    EXPECT_NE(door.console_bytes().find("Today isn't Carol Stone's birthday."), std::string::npos);
    EXPECT_EQ(caller.bytes(), "");  // the line is not touched
  }
}

// The third_of_july case has the stored 03/07 meet 3 July, which proves that the month is read
// first. Dates without slashes and empty ones count as no birthday. The last case runs ten seconds
// into a new year, where a slip in the date would show.
INSTANTIATE_TEST_SUITE_P(
    Birthdays, CakedayDate,
    ::testing::Values(DateCase{"seventh_of_march", "03/07/61", "2026-03-07 09:00:00", true},
                      DateCase{"third_of_july", "03/07/61", "2026-07-03 09:00:00", false},
                      DateCase{"no_slashes", "030761", "2026-03-07 09:00:00", false},
                      DateCase{"empty", "", "2026-03-07 09:00:00", false},
                      DateCase{"first_of_january", "01/01/90", "2027-01-01 00:00:10", true}),
    [](const ::testing::TestParamInfo<DateCase> &case_info) {
      return std::string(case_info.param.name);
    });

// Run headless, its console served on a socket: the sysop attached with
// doorconsole sees the status bar, and what CAKEDAY printed before its screen
// was set up reaches the sysop, not standard error.
TEST_F(Cakeday, HeadlessConsoleIsReachedThroughDoorconsole) {
  set_birthday("03/07/61");
  testkit::TempDir runtime;
  // Both programs get the same runtime directory, as this is how doorconsole finds the door's
  // socket. A fresh directory keeps other doors on the host out of the way.
  const std::vector<std::string> console_env = {"XDG_RUNTIME_DIR=" + runtime.path(),
                                                "DOOR_CONSOLE=socket"};
  CallerLine caller;
  PtyOptions o;
  o.env = faketime("2026-03-07 09:00:00");
  o.env.push_back(caller.env());
  o.env.insert(o.env.end(), console_env.begin(), console_env.end());
  PtyConsole door(testkit::bin("cakeday"), {config()}, o);
  caller.release_door_end();
  ASSERT_TRUE(caller.wait_for("Press a key to return to ")) << door.errors();
  PtyOptions sysop_options;
  sysop_options.env = console_env;
  sysop_options.controlling = true;
  sysop_options.stdin_is_pty = true;
  PtyConsole sysop(testkit::bin("doorconsole"), {"attach", "1"}, sysop_options);
  // The sysop must be attached and showing the status bar before the caller's key is sent, because
  // that key ends the door and the console with it.
  ASSERT_TRUE(sysop.wait_screen(24, 2, "Carol Stone")) << sysop.errors();
  caller.send("\r");
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(sysop.wait_exit(), 0);
  EXPECT_NE(sysop.errors().find("Today is Carol Stone's birthday!!!"), std::string::npos)
      << sysop.errors();
  EXPECT_EQ(door.errors().find("birthday"), std::string::npos) << door.errors();
}

// --- The greeting --------------------------------------------------------

// Runs a birthday with `greet` as the greet file; returns what the caller's
// line got between the clear and the closing line (the closing line, the
// key wait and the colour reset are checked here).
class CakedayGreet : public Cakeday {
 protected:
  // Replaces the greet file, the caller's ANSI flag and the configuration, then runs a whole
  // session. Mismatches are recorded without stopping, so the returned text may come from a failed
  // run. Each call overwrites screen_row and closing_text.
  std::string greet(const std::string &greet_bytes, bool ansi,
                    const std::string &bbs_name = "Sample TriBBS") {
    testkit::write_file(dir / "CAKEDAY.ANS", greet_bytes);
    set_caller_ansi(ansi);
    write_config(keywords(), bbs_name);
    CallerLine caller;
    PtyOptions o;
    o.env = faketime("2026-03-07 12:00:00");
    o.env.push_back(caller.env());
    PtyConsole door(testkit::bin("cakeday"), {config()}, o);
    caller.release_door_end();
    EXPECT_TRUE(caller.wait_for(bbs_name)) << door.errors();
    // The board name is the last thing expected before the key wait. Reading on for a moment
    // catches bytes that wrongly follow it, which the check that the closing line ends the output
    // would then report.
    caller.pump(200);
    const std::string before_key = caller.bytes();
    caller.send("x");
    EXPECT_EQ(door.wait_exit(), 0);
    caller.wait_closed();
    // The key must not be echoed: after it, a caller with ANSI gets the colour reset and one
    // without gets nothing more.
    EXPECT_EQ(caller.bytes(), before_key + (ansi ? RESET_COLOUR : ""));
    const std::string clear = ansi ? "\x1b[2J" : "\f";
    EXPECT_EQ(before_key.substr(0, clear.size()), clear);
    const std::string closing = closing_line(bbs_name, ansi);
    // The search runs from the end so that a similar text in the greet file is not taken for the
    // closing line.
    const size_t at = before_key.rfind(closing);
    EXPECT_EQ(at + closing.size(), before_key.size()) << before_key;
    screen_row = -1;
    // Looks for the prompt on the emulated screen, where its column shows the real centring. The
    // last matching row wins, and the search is skipped when the closing line was not found in the
    // bytes.
    for (int row = 1; row <= 25 && at != std::string::npos; ++row) {
      if (caller.text(row, 1, 80).find("Press a key") != std::string::npos) screen_row = row;
    }
    closing_text = screen_row > 0 ? caller.text(screen_row, 1, 80) : "";
    // With no closing line found, everything received is returned, which makes the caller's
    // comparison show what came instead.
    return at == std::string::npos ? before_key
                                   : before_key.substr(clear.size(), at - clear.size());
  }

  static std::string closing_line(const std::string &bbs_name, bool ansi) {
    // The prompt is 25 characters long. A 13-character board name gives (80 - 25 - 13) / 2 = 21
    // blanks. Names over 56 characters make the result negative, so it is checked before the
    // conversion to size_t, which would turn it into a huge count.
    const int blanks = (80 - 25 - static_cast<int>(bbs_name.size())) / 2;
    return std::string(ansi ? "\x1b[0;1;33;40m" : "") + "\n\r" +
           std::string(blanks > 0 ? static_cast<size_t>(blanks) : 0, ' ') +
           "Press a key to return to " + (ansi ? "\x1b[0;1;36;40m" : "") + bbs_name;
  }

  // Stays -1 when the prompt is on none of the 25 rows; closing_text is then empty.
  int screen_row = -1;
  std::string closing_text;
};

struct GreetCase {
  const char *name;
  std::string greet;
  bool ansi;
  std::string shown;
};

void PrintTo(const GreetCase &c, std::ostream *os) { *os << c.name; }

class CakedayCodes : public CakedayGreet, public ::testing::WithParamInterface<GreetCase> {};

TEST_P(CakedayCodes, ShowTheGreetFileWithItsCodes) {
  const GreetCase &c = GetParam();
  EXPECT_EQ(greet(c.greet, c.ansi), c.shown);
}

// In a colour code the first digit is the background and the second the foreground: 1E gives blue
// (44) with bright yellow (1;33). In Z@X1 the missing second digit counts as 0, giving black on
// blue. A line feed gains a carriage return, so \r\n reaches the caller as \r\n\r. An unfinished
// name code is dropped.
INSTANTIATE_TEST_SUITE_P(
    Codes, CakedayCodes,
    ::testing::Values(
        GreetCase{"colour_with_ansi", "@x0fHi", true, "\x1b[0;1;37;40mHi"},
        GreetCase{"colour_without_ansi", "@x0fHi", false, "Hi"},
        GreetCase{"colour_upper_case", "@X1E*", true, "\x1b[0;1;33;44m*"},
        GreetCase{"first_name_short_and_long", "@fir@ and @FIRSTNAME@.", true, "Carol and Carol."},
        GreetCase{"date_gives_nothing", "A@DATE@B", true, "AB"},
        GreetCase{"two_at_signs_drop_to_the_next", "A@@skip@B", true, "AB"},
        GreetCase{"f_without_ir", "A@F@x@B", true, "AB"},
        GreetCase{"ansi_and_line_ends_pass", "\x1b[1;31mX\r\nY", true, "\x1b[1;31mX\r\n\rY"},
        GreetCase{"colour_cut_by_the_end", "Z@X1", true, "Z\x1b[0;30;44m"},
        GreetCase{"end_after_at", "Z@", true, "Z"},
        GreetCase{"end_inside_a_code", "Z@FI", true, "Z"}),
    [](const ::testing::TestParamInfo<GreetCase> &case_info) {
      return std::string(case_info.param.name);
    });

// The two lengths lie on either side of the limit: 53 leaves (80 - 25 - 53) / 2 = 1 blank, while
// 54 leaves 1 / 2, which rounds down to 0. The blank is part of the first expected text.
TEST_F(CakedayGreet, ClosingLineIsCentredWhileTheNameLeavesRoom) {
  const std::string name53(53, 'B');
  greet("hello", true, name53);
  EXPECT_EQ(closing_text.substr(0, 26), " Press a key to return to ");
  const std::string name54(54, 'C');
  greet("hello", true, name54);
  EXPECT_EQ(closing_text.substr(0, 25), "Press a key to return to ");
}

// Uses the greet file that mkbbs wrote, so the sample file and the code handling are checked
// together: the name is filled in between the two colour changes.
TEST_F(CakedayGreet, TheSampleGreetingInColour) {
  const std::string shown = greet(testkit::read_file(dir / "CAKEDAY.ANS"), true);
  EXPECT_NE(shown.find("\x1b[0;1;33;44mHappy birthday, Carol!\x1b[0;37;40m"), std::string::npos);
}

TEST_F(Cakeday, AGreetFileThatCannotBeOpenedIsReportedThroughTheDoor) {
  // Another program holds the file exclusively.
  const int held = ::open((dir / "CAKEDAY.ANS").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  // The lock belongs to this open descriptor and must last until the door has ended. Closing it
  // sooner would let the door open the file and greet.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  CallerLine caller;
  PtyOptions o;
  o.env = faketime("2026-03-07 12:00:00");
  o.env.push_back(caller.env());
  PtyConsole door(testkit::bin("cakeday"), {config()}, o);
  caller.release_door_end();
  ASSERT_TRUE(caller.wait_for("Press any key to return to BBS...")) << door.errors();
  caller.send("x");
  // By now the caller's line is in use, so the error is shown there and waits for a key. Code 8
  // sets this apart from a greet file that does not exist, which ends with 7.
  EXPECT_EQ(door.wait_exit(), 8);
  ::close(held);
  caller.wait_closed();
  EXPECT_NE(caller.bytes().find("\n\rCouldn't open greet file " + dir / "CAKEDAY.ANS" +
                                "!\n\r\n\r\n\rPress any key to return to BBS..."),
            std::string::npos)
      << caller.bytes();
}

TEST_F(Cakeday, ACallerKnownByAliasIsFoundThroughTheAliasIndex) {
  // Node 2's caller is the one known by alias. The May date is not his birthday, so the door ends
  // by itself and can run without a caller line.
  write_config(keywords(2));
  const auto r = run_plain({config()}, "2026-05-01 12:00:00");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("\nUser on Node 2 - Dave Brooks\n\nToday isn't Dave Brooks's birthday.\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
