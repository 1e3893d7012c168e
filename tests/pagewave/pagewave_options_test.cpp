// PAGEWAVE's command line, its clock texts, the paging hours and the VIP
// list, as the caller and the sysop see them.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "pagewave_fixture.h"
#include "testkit/param_name.h"

namespace {

using pwtest::DoorRun;
using pwtest::faketime;
using pwtest::Pagewave;

// Starts the door program with varied arguments, clocks and VIP lists and checks what reached the
// caller's line and the sysop's console. The usage cases end before the caller is sent a byte; the
// look and clock cases go on into the chat, compare the drawn screens and leave with Esc. The
// hours and VIP cases share offered_page, which sets the clock, declines a page if one is offered
// and reports whether it was. Expected values sit in the parameter lists, so a new case is usually
// a new entry there.
const char *const USAGE_FIRST = "USAGE: PAGEWAVE cfg.cfg [IRQ] [/P:] [/C:] [/flow] [/host:]\n";
const char *const USAGE_LAST =
    "/TWIT            (optional), Only allow a NON-VIP user to page 1 time per day\n";

class PagewaveUsage : public Pagewave,
                      public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(PagewaveUsage, EndsWithTheUsageBeforeTheDoorStarts) {
  std::vector<std::string> args = GetParam();
  // The configuration goes in front only when other arguments follow, so the empty case really
  // starts the program with no argument at all.
  if (!args.empty()) args.insert(args.begin(), config);
  DoorRun run(program, args, {}, false);
  EXPECT_EQ(run.console->wait_exit(), 0);
  // Waiting for the line to close first makes the empty-bytes check below cover the whole run, not
  // just its beginning.
  run.caller.wait_closed();
  // Printed before the screen is set up, it goes to the console and stays on
  // the terminal's own screen once the picture is left; standard error gets nothing.
  EXPECT_EQ(run.console->errors(), "");
  const std::string &shown = run.console->console_bytes();
  // The last switch back from the alternate screen is the one that counts: text before it vanishes
  // with the picture, text after it stays readable.
  const size_t left = shown.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  std::string out;
  for (const char c : shown.substr(left)) {
    // The terminal turns each line feed into CR LF; dropping the CRs lets the expected texts be
    // written with plain \n.
    if (c != '\r') out += c;
  }
  EXPECT_NE(out.find("PAGEWAVE v1.0"), std::string::npos) << "banner first";
  const size_t first = out.find(USAGE_FIRST);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(std::string("\nWhere:\n\ncfg.cfg          is the name of your "
                                 "configuration file.\n")),
            std::string::npos);
  // Comparing the tail, not searching for it, also proves that nothing is printed after the usage.
  EXPECT_EQ(out.substr(out.size() - std::string(USAGE_LAST).size()), USAGE_LAST);
  EXPECT_EQ(run.caller.bytes(), "") << "the caller's line is never touched";
}

// Besides the run without arguments, each case breaks /P: in one way: no end, an empty start, an
// empty end after a lower-case switch, and an end 15 characters long.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PagewaveUsage,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"/P:08:00"},
                      std::vector<std::string>{"/P:,17:00"}, std::vector<std::string>{"/p:08:00,"},
                      std::vector<std::string>{"/P:08:00,123456789012345"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>> &i) {
      std::string words;
      for (const std::string &a : i.param) words += (words.empty() ? "" : " ") + a;
      // GoogleTest refuses an empty test name, so the case without words needs one of its own.
      return words.empty() ? std::string("no_arguments") : testkit::param_name(words);
    });

// --- Colours and the host name on the chat screen ------------------------

struct LookCase {
  const char *name;
  std::vector<std::string> options;
  // Colour numbers as /C: takes them, in the same order: caller text, caller background, sysop
  // text, sysop background.
  int caller_fg, caller_bg, sysop_fg, sysop_bg;
  // The title expected over the sysop's pane, after any cutting of the /host: text.
  std::string host;
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the
// struct's raw bytes.
void PrintTo(const LookCase &c, std::ostream *os) { *os << c.name; }

class PagewaveLook : public Pagewave, public ::testing::WithParamInterface<LookCase> {};

TEST_P(PagewaveLook, OptionsSetThePanesAndTitle) {
  const LookCase &c = GetParam();
  std::vector<std::string> args{config};
  args.insert(args.end(), c.options.begin(), c.options.end());
  DoorRun run(program, args, {});
  ASSERT_TRUE(run.wait_chat()) << run.console->errors();
  // Titles: frame, arrow in the pane's text colour, frame, name, frame.
  const std::string tab = "\xE2\x94\xA4\xE2\x86\x93\xE2\x94\x9C\xE2\x94\xA4";
  // Row 1 heads the sysop's pane and row 10 the caller's. The console gets the frame and arrow as
  // UTF-8, while the caller's line below carries the single bytes B4, 19 and C3 for the same
  // signs.
  EXPECT_TRUE(run.wait_sysop(1, 2, tab + c.host + "\xE2\x94\x9C")) << run.sysop_row(1);
  EXPECT_TRUE(run.wait_sysop(10, 2, tab + "Carol Stone\xE2\x94\x9C")) << run.sysop_row(10);
  // The closing frame is the last part of the title, so once it has arrived the copy taken next
  // holds the title complete.
  ASSERT_TRUE(run.caller.wait_for(c.host + "\x1b[0;1;34;40m\xC3"));
  const std::string sent = run.caller.bytes();
  const size_t title = sent.find("\x1b[1;2H\x1b[0;1;34;40m\xB4\x1b[0;");
  ASSERT_NE(title, std::string::npos);
  // The pattern found is 6 + 12 + 1 + 4 = 23 bytes long. Searching from offset 22, its last byte,
  // skips the m at offset 17 that ends the frame's colour and finds the one ending the arrow's
  // colour; the arrow is the byte after it.
  EXPECT_EQ(sent.substr(sent.find('m', title + 22) + 1, 1), "\x19");
  EXPECT_NE(sent.find(c.host + "\x1b[0;1;34;40m\xC3", title), std::string::npos);
  // The tab fills columns 2 to 5, so column 6 holds the first letter of the name, drawn in the
  // pane's text colour on black.
  EXPECT_EQ(run.console->cell(1, 6).fg, ptytest::expected_cell(' ', c.sysop_fg).fg);
  EXPECT_EQ(run.console->cell(10, 6).fg, ptytest::expected_cell(' ', c.caller_fg).fg);

  run.sysop("S");
  run.caller.send("C");
  // Waiting for each letter on both screens ensures that the cells compared below hold typed text
  // and not the empty pane.
  ASSERT_TRUE(run.wait_both(2, 2, "S", "S"));
  ASSERT_TRUE(run.wait_both(11, 2, "C", "C"));
  const auto expect_colours = [&](int row, int fg, int bg) {
    // Background and text colour are packed into one attribute byte: 1 and 14 give 1 * 16 + 14 =
    // 30.
    const ptytest::Cell want = ptytest::expected_cell('x', static_cast<uint8_t>(bg * 16 + fg));
    EXPECT_EQ(run.console->cell(row, 2).fg, want.fg) << "row " << row;
    EXPECT_EQ(run.console->cell(row, 2).bg, want.bg) << "row " << row;
    // Only the low three bits are compared on the caller's side, so a bright and a normal shade
    // count as equal there.
    EXPECT_EQ(run.caller.cell(row, 2).fg, want.fg & 7) << "caller row " << row;
  };
  expect_colours(2, c.sysop_fg, c.sysop_bg);
  expect_colours(11, c.caller_fg, c.caller_bg);
  run.sysop("\x1b");
  EXPECT_EQ(run.console->wait_exit(), 0);
}

// A number left out at the end keeps its default, but an empty one before a comma reads as 0:
// "/c:,1" gives caller text 0, not 13. In the cut number, 9999 is 39 * 256 + 15, hence colour 15.
// A blank in the host name survives only inside a single argument.
INSTANTIATE_TEST_SUITE_P(
    Options, PagewaveLook,
    ::testing::Values(
        LookCase{"defaults", {}, 13, 0, 10, 0, "Sysop"},
        LookCase{"caller_foreground_only", {"/C:14"}, 14, 0, 10, 0, "Sysop"},
        LookCase{"all_four", {"/C:14,1,11,0"}, 14, 1, 11, 0, "Sysop"},
        LookCase{"empty_first", {"/c:,1"}, 0, 1, 10, 0, "Sysop"},
        // Four digits count: 99999 is 9999, which shows as colour 15 (the
        // attribute's low byte), never a number that overflowed.
        LookCase{"five_digits_cut_to_four", {"/C:99999,0,1"}, 15, 0, 1, 0, "Sysop"},
        LookCase{"host_with_blank", {"/host:Almighty Sysop"}, 13, 0, 10, 0, "Almighty Sysop"},
        LookCase{"host_cut_at_blank", {"/HOST:Almighty", "Sysop"}, 13, 0, 10, 0, "Almighty"}),
    [](const ::testing::TestParamInfo<LookCase> &i) { return std::string(i.param.name); });

// --- The clock on the status row ----------------------------------------

struct ClockCase {
  const char *date;
  // Seven columns wide, 71 to 77: a one-digit hour is led by a blank so that the text keeps its
  // width.
  const char *shown;
};

void PrintTo(const ClockCase &c, std::ostream *os) { *os << c.date; }

class PagewaveClock : public Pagewave, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(PagewaveClock, TheTimeTextStandsAtColumn71) {
  // The dates start ten seconds into the minute, which leaves the door most of a minute to draw
  // the row before the text would change.
  DoorRun run(program, {config}, faketime(GetParam().date));
  ASSERT_TRUE(run.wait_chat()) << run.console->errors();
  EXPECT_TRUE(run.wait_both(20, 71, GetParam().shown, GetParam().shown)) << run.caller_row(20);
  run.sysop("\x1b");
  EXPECT_EQ(run.console->wait_exit(), 0);
}

// The edges of the twelve-hour clock: hour 0 and hour 12 both show as 12, 11:59 is still am, and
// 14 becomes 2.
INSTANTIATE_TEST_SUITE_P(Times, PagewaveClock,
                         ::testing::Values(ClockCase{"2026-03-07 09:05:10", " 9:05am"},
                                           ClockCase{"2026-03-07 12:30:10", "12:30pm"},
                                           ClockCase{"2026-03-07 00:30:10", "12:30am"},
                                           ClockCase{"2026-03-07 11:59:10", "11:59am"},
                                           ClockCase{"2026-03-07 14:05:10", " 2:05pm"}),
                         testkit::PrintedName());

// --- Paging hours and the VIP list --------------------------------------

// Runs a pager call and tells whether the caller was offered the page.
bool offered_page(const std::string &program, const std::vector<std::string> &args,
                  const std::string &date) {
  DoorRun run(program, args, faketime(date));
  const bool offered = run.caller.wait_for("Page the sysop (");
  // Declining leads to the same farewell as a refusal, so both outcomes share the waits that
  // follow.
  if (offered) run.caller.send("n");
  EXPECT_TRUE(run.caller.wait_for("Returning you to ")) << run.console->errors();
  EXPECT_EQ(run.console->wait_exit(), 0);
  const bool refused =
      run.caller.bytes().find("\n\rSorry, but the sysop isn't availible for chat.\n\r") !=
      std::string::npos;
  // Exactly one of prompt and refusal must appear; both or neither fails here, whatever the
  // calling test expects.
  EXPECT_NE(offered, refused);
  return offered;
}

struct HoursCase {
  const char *hours;
  const char *time;
  bool allowed;
};

void PrintTo(const HoursCase &c, std::ostream *os) { *os << c.hours << " at " << c.time; }

class PagewaveHours : public Pagewave, public ::testing::WithParamInterface<HoursCase> {};

TEST_P(PagewaveHours, PagingOnlyInsideTheHours) {
  const HoursCase &c = GetParam();
  EXPECT_EQ(offered_page(program, {config, std::string("/P:") + c.hours},
                         std::string("2026-03-07 ") + c.time),
            c.allowed);
}

// Both ends belong to the hours and count by the minute: 17:00:05 is inside, 17:01:05 outside. A
// start later than the end runs over midnight, and equal ends mean all day, so 02:00 passes with
// 9:00,9:00. An oversized number still starts the door but does not open the hours at noon.
INSTANTIATE_TEST_SUITE_P(Edges, PagewaveHours,
                         ::testing::Values(HoursCase{"08:00,17:00", "08:00:05", true},
                                           HoursCase{"08:00,17:00", "17:00:05", true},
                                           HoursCase{"08:00,17:00", "07:59:05", false},
                                           HoursCase{"08:00,17:00", "17:01:05", false},
                                           HoursCase{"22:00,06:00", "23:30:00", true},
                                           HoursCase{"22:00,06:00", "03:00:00", true},
                                           HoursCase{"22:00,06:00", "12:00:00", false},
                                           HoursCase{"9:00,9:00", "02:00:00", true},
                                           HoursCase{"99999999999999,1", "12:00:00", false}),
                         testkit::PrintedName());

struct VipCase {
  const char *name;
  // The whole content of VIP.TXT; empty stands for no file at all, not for an empty file.
  std::string list;
  bool vip;
};

void PrintTo(const VipCase &c, std::ostream *os) { *os << c.name; }

class PagewaveVip : public Pagewave, public ::testing::WithParamInterface<VipCase> {};

TEST_P(PagewaveVip, AVipPagesOutsideTheHours) {
  if (GetParam().list.empty()) {
    std::remove(door_file("VIP.TXT").c_str());
  } else {
    testkit::write_file(door_file("VIP.TXT"), GetParam().list);
  }
  // 20:00 lies outside the hours, so the prompt can appear only because the list matched.
  EXPECT_EQ(offered_page(program, {config, "/P:08:00,17:00"}, "2026-03-07 20:00:00"),
            GetParam().vip);
}

// Case and line ends do not matter, but each blank does. A long line is compared in pieces of 99
// characters: after 99 x's the name forms a piece of its own and matches, whereas a name followed
// by x's fills the first piece with 11 + 88 characters and does not.
INSTANTIATE_TEST_SUITE_P(
    Lists, PagewaveVip,
    ::testing::Values(
        VipCase{"upper_case", "JOE SYSOP\r\nCAROL STONE\r\n", true},
        VipCase{"bare_line_feeds", "joe sysop\ncarol stone\n", true},
        VipCase{"last_line_without_end", "Carol Stone", true},
        VipCase{"blanks_count", "Carol  Stone\r\nCarol Stone \r\n", false},
        VipCase{"second_piece_of_a_long_line", std::string(99, 'x') + "Carol Stone\r\n", true},
        VipCase{"first_piece_of_a_long_line", "Carol Stone" + std::string(99, 'x') + "\r\n", false},
        VipCase{"missing_file", "", false}),
    [](const ::testing::TestParamInfo<VipCase> &i) { return std::string(i.param.name); });

}  // namespace
