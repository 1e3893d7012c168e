// The file-size fixer as a sysop runs it: the real program on a real
// installation, its report, its exit codes and the listing it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <random>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_path.h"
#include "tally_fixture.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"

namespace {

using tally_test::banner;
using tally_test::headings;
using tally_test::message;
using tally_test::row;
using tally_test::TallyBbs;

// A listing line in the layout the program writes: the name in 13 columns,
// the size text right-aligned in 7, the description, CR LF.
std::string lst(const std::string &name, const std::string &size, const std::string &description,
                const std::string &line_end = "\r\n") {
  // The fixed part is 22 characters: 13 for the name, a blank, 7 for the size, a blank. The widths
  // are minimums, so FOO.ZIP with 120 has 11 blanks between them, while an eight-digit size makes
  // the line one character longer. That extra character is what the whole-rewrite tests rely on.
  char head[64];
  std::snprintf(head, sizeof head, "%-13s %7s ", name.c_str(), size.c_str());
  return head + description + line_end;
}

// This line and the next differ in one digit and have the same length, so going from one to the
// other can be done without moving any later line.
const std::string FOO120 = lst("FOO.ZIP", "120", "Foo utilities");
const std::string FOO121 = lst("FOO.ZIP", "121", "Foo utilities");

// Tells an in-place write from a replacement: writing into a file keeps its inode number, while
// renaming a new file over it brings another. stat follows a symbolic link, and a failed call
// marks the test as failed without ending it.
ino_t inode_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

TEST(AreaTally, ReportsListedFilesInNameOrderAndFixesInPlace) {
  TallyBbs bbs;
  bbs.add_file(1, "BAR.ZIP", 5);
  bbs.add_file(1, "FOO.ZIP", 121);
  bbs.add_file(1, "NEW.ZIP", 7);  // in the directory, not in the listing
  // GONE.ZIP is the opposite of NEW.ZIP: listed, but with no file behind it. Neither may get a
  // report row, and GONE.ZIP's line has to stay in the listing.
  std::string before = lst("BAR.ZIP", "5", "Bar") + FOO120 + lst("GONE.ZIP", "3", "Gone");
  bbs.write_listing(1, before);
  ino_t inode = inode_of(bbs.listing(1));

  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, banner() + headings(1, bbs.area_name(1)) + row("BAR.ZIP", 5, 5, false) +
                       row("FOO.ZIP", 120, 121, true) + "\n");
  EXPECT_EQ(bbs.read_listing(1),
            lst("BAR.ZIP", "5", "Bar") + FOO121 + lst("GONE.ZIP", "3", "Gone"));
  EXPECT_EQ(inode_of(bbs.listing(1)), inode) << "a line of the same length is written in place";

  // Run again: nothing left to fix.
  r = bbs.run();
  // The second run must see 121 on both sides and answer NO, which shows that the corrected line
  // can be read back by the program itself.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find(row("FOO.ZIP", 121, 121, false)), std::string::npos);
}

// One listing and one directory; the report rows and the listing after.
struct LineCase {
  const char *name;
  std::string listing;
  // File names in area 1 with the size in bytes each one is created with. Their order here is
  // free, but the rows must be given in name order, as the report has them.
  std::vector<std::pair<std::string, size_t>> files;
  std::string rows;  // report rows between the headings and the final "\n"
  std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class ListingLines : public ::testing::TestWithParam<LineCase> {};

// Each case gets an installation of its own, so a corrected listing can't leak into the next. The
// whole output is compared, not a part of it, so a row too many fails just as a missing one does.
TEST_P(ListingLines, ReportAndListing) {
  const LineCase &c = GetParam();
  TallyBbs bbs;
  for (const auto &[file, size] : c.files) bbs.add_file(1, file, size);
  bbs.write_listing(1, c.listing);
  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, banner() + headings(1, bbs.area_name(1)) + c.rows + "\n");
  EXPECT_EQ(bbs.read_listing(1), c.after);
}

// Longer than the 1022-character pieces of reference_scan below, so a program that worked in such
// pieces would lose or split part of the description when it rebuilds the line.
const std::string LONG_DESCRIPTION(3000, 'd');
// A line whose text from character 1022 on looks like a listing line of its
// own: a reader that splits long lines would take it for FOO.ZIP's.
const std::string LONG_LINE =
    lst("BAR.ZIP", "9", std::string(1000, 'b'), "") + lst("FOO.ZIP", "42", "piece");

// A corrected line is rebuilt in the layout of lst, whatever it looked like before. "FOO.ZIP 120
// Foo" grows from 15 to 25 characters, and the line with 123456789 shrinks from 27 to 25, so the
// lines after it must move. A size that is not all digits, or is above 4294967295, is read as 0:
// "1,234" is corrected for a file of 1234 bytes but left alone for an empty file, because 0 equals
// 0. A line that needs no correction keeps every byte, leading zeros included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingLines,
    ::testing::Values(
        LineCase{"SizeFixedInPlace",
                 lst("TOP.ZIP", "1", "top") + FOO120 + "END\r\n",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("TOP.ZIP", "1", "top") + FOO121 + "END\r\n"},
        LineCase{"CommaInSizeCountsAsZero",
                 lst("FOO.ZIP", "1,234", "Big one"),
                 {{"FOO.ZIP", 1234}},
                 row("FOO.ZIP", 0, 1234, true),
                 lst("FOO.ZIP", "1234", "Big one")},
        LineCase{"CommaInSizeOfEmptyFileStays",
                 lst("FOO.ZIP", "1,234", "Empty"),
                 {{"FOO.ZIP", 0}},
                 row("FOO.ZIP", 0, 0, false),
                 lst("FOO.ZIP", "1,234", "Empty")},
        LineCase{"ZeroSizeListedAsZero",
                 lst("FOO.ZIP", "0", "Empty"),
                 {{"FOO.ZIP", 0}},
                 row("FOO.ZIP", 0, 0, false),
                 lst("FOO.ZIP", "0", "Empty")},
        LineCase{"LeadingZerosAreDigits",
                 lst("FOO.ZIP", "0000121", "Foo"),
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 121, 121, false),
                 lst("FOO.ZIP", "0000121", "Foo")},
        LineCase{"SizeBeyond32BitsCountsAsZero",
                 "FOO.ZIP 99999999999 Foo\r\n",
                 {{"FOO.ZIP", 5}},
                 row("FOO.ZIP", 0, 5, true),
                 lst("FOO.ZIP", "5", "Foo")},
        LineCase{"GrowsToEightDigitsNextLineIntact",
                 lst("FOO.ZIP", "9999999", "Big") + lst("NEXT.ZIP", "1", "Next"),
                 {{"FOO.ZIP", 10000000}, {"NEXT.ZIP", 1}},
                 row("FOO.ZIP", 9999999, 10000000, true) + row("NEXT.ZIP", 1, 1, false),
                 lst("FOO.ZIP", "10000000", "Big") + lst("NEXT.ZIP", "1", "Next")},
        LineCase{"OtherLayoutRewrittenWhole",
                 "A.ZIP 1 a\r\nFOO.ZIP 120 Foo\r\nZ.ZIP 2 z\r\n",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 "A.ZIP 1 a\r\nFOO.ZIP           121 Foo\r\nZ.ZIP 2 z\r\n"},
        LineCase{"ShorterLineLeavesNoRemains",
                 "FOO.ZIP     123456789   Foo\r\nZ.ZIP 2 z\r\n",
                 {{"FOO.ZIP", 5}},
                 row("FOO.ZIP", 123456789, 5, true),
                 lst("FOO.ZIP", "5", "Foo") + "Z.ZIP 2 z\r\n"},
        LineCase{"SizeWithoutDescription",
                 "FOO.ZIP 120\r\n",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("FOO.ZIP", "121", "")},
        LineCase{"LowerCaseFirstWordMatchesAndKeepsItsCase",
                 lst("foo.zip", "120", "Foo"),
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("foo.zip", "121", "Foo")},
        LineCase{"NameInDescriptionDoesNotMatch",
                 lst("BAR.ZIP", "3", "see FOO.ZIP 120"),
                 {{"FOO.ZIP", 121}},
                 "",
                 lst("BAR.ZIP", "3", "see FOO.ZIP 120")},
        LineCase{
            "LineWithoutBlankDoesNotMatch", "FOO.ZIP\r\n", {{"FOO.ZIP", 121}}, "", "FOO.ZIP\r\n"},
        LineCase{"FirstMatchingLineWins",
                 FOO120 + lst("FOO.ZIP", "300", "Again"),
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 FOO121 + lst("FOO.ZIP", "300", "Again")},
        LineCase{"BareLineFeeds",
                 "A.ZIP 1 a\nFOO.ZIP           120 Foo\nZ.ZIP 2 z\n",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 "A.ZIP 1 a\nFOO.ZIP           121 Foo\nZ.ZIP 2 z\n"},
        LineCase{"LastLineWithoutLineEnd",
                 "A.ZIP 1 a\r\nFOO.ZIP           120 Foo",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 "A.ZIP 1 a\r\nFOO.ZIP           121 Foo"},
        LineCase{"LastLineWithoutLineEndGrows",
                 "FOO.ZIP 120 Foo",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("FOO.ZIP", "121", "Foo", "")},
        LineCase{"LongLineKeepsItsDescription",
                 "FOO.ZIP 120 " + LONG_DESCRIPTION + "\r\nZ\r\n",
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("FOO.ZIP", "121", LONG_DESCRIPTION) + "Z\r\n"},
        LineCase{"LongLineTailIsNoLineOfItsOwn",
                 LONG_LINE,
                 {{"FOO.ZIP", 5}, {"BAR.ZIP", 9}},
                 row("BAR.ZIP", 9, 9, false),
                 LONG_LINE},
        LineCase{"TextEndsAtCtrlZ",
                 "FOO.ZIP 120 Foo\r\n\x1A"
                 "BAR.ZIP 1 after the end\r\n",
                 {{"FOO.ZIP", 121}, {"BAR.ZIP", 2}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("FOO.ZIP", "121", "Foo") + "\x1A"
                                                "BAR.ZIP 1 after the end\r\n"},
        LineCase{"ExtraBlanksBeforeDescriptionDropped",
                 lst("FOO.ZIP", "120", "   Foo"),
                 {{"FOO.ZIP", 121}},
                 row("FOO.ZIP", 120, 121, true),
                 lst("FOO.ZIP", "121", "Foo")}),
    testkit::PrintedName());

// With the listing gone, exit code 0 proves that it isn't needed here.
// MissingListingStopsAtTheFirstFile below removes it too, and there a single file in the directory
// is enough to give exit code 5.
TEST(AreaTally, EmptyDirectoryGivesTheNoFileLine) {
  TallyBbs bbs;
  std::filesystem::remove(bbs.listing(1));  // never opened for an empty directory
  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, banner() + headings(1, bbs.area_name(1)) + "\nNo file in - " +
                       bbs.area_pattern(1) + "\n");
}

struct AreaNumberCase {
  const char *name;
  std::string argument;
  // 0 makes the test expect the report of area 3; another value makes it expect the error message
  // alone.
  int exit_code;
};

void PrintTo(const AreaNumberCase &c, std::ostream *os) { *os << c.name; }

class AreaNumbers : public ::testing::TestWithParam<AreaNumberCase> {};

// Only area 3 gets a file and a listing, so the accepted arguments must really lead there: a
// report for another area would have other headings and no FOO.ZIP row.
TEST_P(AreaNumbers, CheckedAgainstTheAreaCount) {
  const AreaNumberCase &c = GetParam();
  TallyBbs bbs(3);
  bbs.add_file(3, "FOO.ZIP", 121);
  bbs.write_listing(3, FOO120);
  auto r = bbs.run(c.argument);
  EXPECT_EQ(r.exit_code, c.exit_code);
  if (c.exit_code == 0) {
    EXPECT_EQ(r.out,
              banner() + headings(3, bbs.area_name(3)) + row("FOO.ZIP", 120, 121, true) + "\n");
  } else {
    EXPECT_EQ(r.out, banner() + message("Bad file area number!"));
  }
}

// With three areas the accepted numbers are 1 to 3. Leading digits are enough, so "3rd" means 3,
// while "abc" has none and is refused like 0. The huge number must not wrap round into the
// accepted range.
INSTANTIATE_TEST_SUITE_P(Cases, AreaNumbers,
                         ::testing::Values(AreaNumberCase{"EqualToCount", "3", 0},
                                           AreaNumberCase{"DigitsThenText", "3rd", 0},
                                           AreaNumberCase{"AboveCount", "4", 3},
                                           AreaNumberCase{"Zero", "0", 3},
                                           AreaNumberCase{"Negative", "-1", 3},
                                           AreaNumberCase{"NotANumber", "abc", 3},
                                           AreaNumberCase{"Huge", "99999999999", 3}),
                         testkit::PrintedName());

struct StartCase {
  const char *name;
  // The placeholder is needed because the cases are built before a fixture exists, and only the
  // fixture knows where its configuration file lies.
  std::vector<std::string> args;  // "@" stands for the configuration file
  std::string config;             // written when not empty
  int exit_code;
  std::string text;
};

void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class StartChecks : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartChecks, MessageAndExitCode) {
  const StartCase &c = GetParam();
  TallyBbs bbs;
  // A case with an empty string keeps the configuration that the fixture made, so it can't be used
  // to test an empty file.
  if (!c.config.empty()) testkit::write_file(bbs.config(), c.config);
  std::vector<std::string> args;
  for (const auto &a : c.args) args.push_back(a == "@" ? bbs.config() : a);
  auto r = bbs.run_args(args);
  EXPECT_EQ(r.exit_code, c.exit_code);
  // The banner is followed directly by the message, without area headings: these checks must stop
  // the program before it starts on an area.
  EXPECT_EQ(r.out, banner() + message(c.text));
}

const std::string MAIN_DIRECTORY_MISSING = "No \"NODE1MAINDIRECTORY\" in configuration file!";

// Exit code 1 goes with the usage text, for a wrong number of arguments or a configuration file
// that is not there. Exit code 2 means that the file was read but its directory entry is missing
// or too long. The long directory has 3 + 100 = 103 characters, over the limit of 80, while its
// whole line of 122 still fits one of the 128-character pieces that config_lookup reads.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartChecks,
    ::testing::Values(
        StartCase{"NoArguments", {}, "", 1, tally_test::kUsage},
        StartCase{"OneArgument", {"@"}, "", 1, tally_test::kUsage},
        StartCase{"ThreeArguments", {"@", "1", "2"}, "", 1, tally_test::kUsage},
        StartCase{"NoConfigurationFile", {"NOSUCH.CFG", "1"}, "", 1, tally_test::kUsage},
        StartCase{"NoKeyword", {"@", "1"}, "NODE=1\n", 2, MAIN_DIRECTORY_MISSING},
        StartCase{"KeywordOnlyInComment",
                  {"@", "1"},
                  ";NODE1MAINDIRECTORY=D:\\\n",
                  2,
                  MAIN_DIRECTORY_MISSING},
        StartCase{
            "KeywordLowerCase", {"@", "1"}, "node1maindirectory=D:\\\n", 2, MAIN_DIRECTORY_MISSING},
        StartCase{"DirectoryTooLong",
                  {"@", "1"},
                  "NODE1MAINDIRECTORY=D:\\" + std::string(100, 'x') + "\n",
                  2,
                  "\"NODE1MAINDIRECTORY\" in configuration file is longer than 80 characters!"}),
    testkit::PrintedName());

TEST(AreaTally, ConfigurationFoundRegardlessOfCase) {
  TallyBbs bbs;
  bbs.add_file(1, "FOO.ZIP", 121);
  bbs.write_listing(1, FOO120);
  std::string config = bbs.config();
  // Only the part from the last slash on is lowered. The directories above belong to the host's
  // temporary tree and must keep their spelling.
  size_t slash = config.rfind('/');
  std::transform(config.begin() + static_cast<long>(slash), config.end(),
                 config.begin() + static_cast<long>(slash),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // If the fixture's file name were already in lower case, the run below would pass without
  // testing anything, so the test stops here instead.
  ASSERT_NE(config, bbs.config());
  auto r = bbs.run_args({config, "1"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

// The headings are already out when the listing is first needed, so they come before the message,
// and no row follows them. The extra line then gives the host path and the system's reason.
TEST(AreaTally, MissingListingStopsAtTheFirstFile) {
  TallyBbs bbs;
  std::filesystem::remove(bbs.listing(1));
  bbs.add_file(1, "FOO.ZIP", 121);
  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, banner() + headings(1, bbs.area_name(1)) + message("Error opening .LST file!") +
                       "Host file " + bbs.listing(1) + ": No such file or directory\n");
}

TEST(AreaTally, DataFileProblemsEndThroughTheLibrary) {
  {
    TallyBbs bbs;
    // Cuts the data file to zero bytes: it can still be opened, but holds no record. The next
    // block builds a new installation, so this damage doesn't reach it.
    testkit::write_file(dos_host_path("D:\\SYSDAT1.DAT"), "");
    auto r = bbs.run();
    EXPECT_EQ(r.exit_code, 1);
    // rfind with position 0 is a test for how the output begins. The path after the colon is left
    // out of the comparison, apart from its end, which the next check covers.
    EXPECT_EQ(r.out.rfind(banner() + "Possibly Corrupted Data File: ", 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with("SYSDAT1.DAT")) << r.out;
  }
  {
    TallyBbs bbs;
    // Removes the whole message directory, so this time opening fails instead of the content being
    // wrong. The exit code is the same, and only the text tells the two apart.
    std::filesystem::remove_all(dos_host_path("D:\\MWORK"));
    auto r = bbs.run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out.rfind(banner() + "Unable to open: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\\MWORK\\"), std::string::npos) << r.out;
  }
}

// Names beside `path` that begin with it and a "$$$" suffix.
std::vector<std::string> leftovers(const std::string &path) {
  std::vector<std::string> found;
  std::filesystem::path p(path);
  // The iterator gives each name with the parent directory in front, so it can be compared with
  // the full path. Its order is not defined, so a caller that expects several names would have to
  // sort them first.
  for (const auto &e : std::filesystem::directory_iterator(p.parent_path())) {
    std::string name = e.path().string();
    if (name.rfind(path + ".$$$", 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(AreaTally, WholeRewriteKeepsRightsAndLinksAndLeavesNoTemporaryFile) {
  TallyBbs bbs;
  // The size grows from seven digits to eight, which makes the line longer, so the listing has to
  // be written anew as a whole. NEXT.ZIP behind it shows that the following line survives.
  bbs.add_file(1, "FOO.ZIP", 10000000);
  std::string real = bbs.root() + "/REAL.LST";
  testkit::write_file(real, lst("FOO.ZIP", "9999999", "Big") + lst("NEXT.ZIP", "1", "Next"));
  // Rights that a newly made temporary file would hardly have by itself, so the check below
  // notices when they aren't carried over.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // A link planted where a fixed temporary name would be.
  std::string victim = bbs.root() + "/VICTIM";
  testkit::write_file(victim, "not to be touched");
  ASSERT_EQ(::symlink(victim.c_str(), (real + ".$$$").c_str()), 0);
  // From here on the listing's name is a symbolic link to REAL.LST. A rename over the name itself
  // would replace the link and leave REAL.LST with its old text.
  std::filesystem::remove(bbs.listing(1));
  ASSERT_EQ(::symlink(real.c_str(), bbs.listing(1).c_str()), 0);

  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(testkit::read_file(real),
            lst("FOO.ZIP", "10000000", "Big") + lst("NEXT.ZIP", "1", "Next"));
  struct stat st {};
  // lstat looks at the link itself, and the stat below at the file it leads to; both are needed to
  // see that the link stayed and the target kept its rights.
  ASSERT_EQ(::lstat(bbs.listing(1).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link still names the listing";
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testkit::read_file(victim), "not to be touched");
  // The planted link is the one name left: it was neither used nor removed, and no temporary file
  // of the run remains beside it.
  EXPECT_EQ(leftovers(real), std::vector<std::string>{real + ".$$$"});
}

TEST(AreaTally, FailedWholeRewriteKeepsTheOldListingAndTheInPlaceFixes) {
  TallyBbs bbs;
  bbs.add_file(1, "A.ZIP", 2);         // in place
  bbs.add_file(1, "B.ZIP", 10000000);  // needs a longer line
  std::string rest;
  // 2000 lines of 31 or fewer bytes make about 60 KB, far beyond the size limit set below, so the
  // new listing is bound to fail partway.
  for (int i = 0; i < 2000; ++i) rest += lst("PAD" + std::to_string(i) + ".ZIP", "1", "padding");
  std::string before = lst("A.ZIP", "1", "a") + lst("B.ZIP", "9999999", "b") + rest;
  bbs.write_listing(1, before);

  // Files the program writes may not grow past 4 KiB (8 blocks of 512 bytes,
  // or of 1024 where the shell counts so): the new listing cannot be written.
  auto r = testkit::run("/bin/sh",
                        {"-c", "trap '' XFSZ; ulimit -f 8 && exec \"$0\" \"$@\"",
                         testkit::bin("areatally"), bbs.config(), "1"},
                        bbs.run_options());
  EXPECT_EQ(r.exit_code, 5);
  // Both rows are out before the error, and B.ZIP's already says YES: the rewrite is tried only
  // after the rows are printed.
  EXPECT_EQ(r.out, banner() + headings(1, bbs.area_name(1)) + row("A.ZIP", 1, 2, true) +
                       row("B.ZIP", 9999999, 10000000, true) + message("Error opening .LST file!") +
                       "Host file " + bbs.listing(1) + ": File too large\n");
  EXPECT_EQ(bbs.read_listing(1), lst("A.ZIP", "2", "a") + lst("B.ZIP", "9999999", "b") + rest);
  EXPECT_EQ(leftovers(bbs.listing(1)), std::vector<std::string>{});
}

TEST(AreaTally, ControlBytesInNamesNeverReachTheOutput) {
  TallyBbs bbs;
  // ESC followed by [2J is the terminal sequence that clears the screen, so a name printed as it
  // stands would act on the sysop's terminal.
  std::string name = "A\x1B[2J.ZIP";
  bbs.add_file(1, name, 3);
  bbs.write_listing(1, name + " 3 clears the screen\r\n");
  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  // In plain output the control byte becomes a question mark. It is one character for one, so the
  // columns of the row stay in line.
  EXPECT_NE(r.out.find(row("A?[2J.ZIP", 3, 3, false)), std::string::npos) << r.out;
}

// The search as the listing's format was first served: for every directory
// entry the listing file is read again from its first line, in pieces of at
// most 1022 characters, and a line of the written layout is corrected where
// it stands. The program reads the listing once; on listings whose lines all
// keep their length the two must agree on every byte.
std::string reference_scan(const std::string &listing_path,
                           const std::vector<std::pair<std::string, size_t>> &entries) {
  std::string report;
  for (const auto &[name, actual] : entries) {
    // Read again for each entry, because a correction made for an earlier entry is already in the
    // file by then.
    std::string text = testkit::read_file(listing_path);
    size_t pos = 0;
    long start = -1;
    std::string matched;
    while (pos < text.size()) {
      size_t lf = text.find('\n', pos);
      size_t end = lf == std::string::npos ? text.size() : lf + 1;
      // A line longer than 1022 characters is cut here, and its tail then starts the next piece as
      // if it were a line of its own.
      if (end - pos > 1022) end = pos + 1022;
      std::string piece = text.substr(pos, end - pos);
      pos = end;
      size_t cr = piece.find("\r\n");
      if (cr != std::string::npos) piece.erase(cr, 1);
      size_t blank = piece.find(' ');
      if (blank != std::string::npos && piece.substr(0, blank) == name) {
        // pos is already behind the piece, and the 1 stands for the CR erased above, so this holds
        // for lines that end in CR LF. For a first line of 27 bytes, pos is 27 and the piece is 26
        // long, which gives 0.
        start = static_cast<long>(pos - piece.size() - 1);
        matched = piece;
        break;
      }
    }
    if (start < 0) continue;
    if (!matched.empty() && matched.back() == '\n') matched.pop_back();
    // Skips the blanks after the name to find the size, which then runs up to the next blank or
    // the end of the line.
    size_t p = matched.find_first_not_of(' ', matched.find(' '));
    size_t q = matched.find(' ', p);
    std::string size_text = matched.substr(p, q == std::string::npos ? q : q - p);
    std::string description;
    if (q != std::string::npos) {
      size_t d = matched.find_first_not_of(' ', q);
      if (d != std::string::npos) description = matched.substr(d);
    }
    bool digits =
        !size_text.empty() && size_text.find_first_not_of("0123456789") == std::string::npos;
    // A size with another character in it counts as 0, so "1,120" differs from the size of any
    // file that isn't empty and gets corrected.
    uint32_t listed = digits ? static_cast<uint32_t>(std::stoul(size_text)) : 0;
    bool fixed = listed != actual;
    if (fixed) {
      std::string line = lst(name, std::to_string(actual), description, "");
      // Replaces as many bytes as the new line has, so it relies on the old line being just as
      // long. The CR LF is not part of the new line and stays where it is.
      text.replace(static_cast<size_t>(start), line.size(), line);
      testkit::write_file(listing_path, text);
    }
    report += row(name, listed, static_cast<uint32_t>(actual), fixed);
  }
  return report;
}

TEST(AreaTally, OneReadingAgreesWithReadingTheListingForEveryFile) {
  TallyBbs bbs;
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so each run
  // builds the same listing and a failure can be repeated.
  std::mt19937 random(20261222);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::pair<std::string, size_t>> entries;
  std::string listing;
  for (int i = 0; i < 400; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.%s", i, pick(2) ? "ZIP" : "ARJ");
    // Sizes stay below 5000. Even raised by 9 and with "1," in front, as in "1,5008", the text has
    // six characters and fits the 7 columns, so a corrected line keeps its length, as
    // reference_scan requires.
    size_t size = static_cast<size_t>(pick(3) == 0 ? 0 : pick(5000));
    // About one name in eight gets no file, although its lines are still written below. Such a
    // name must not show up in the report.
    if (pick(8) != 0) {
      bbs.add_file(1, name, size);
      entries.emplace_back(name, size);
    }
    std::string listed = std::to_string(pick(4) == 0 ? size + 1 + pick(9) : size);
    // The extra lines go in ahead of the regular line that every name gets after the switch, so a
    // search that wrongly accepted one of them would stop there and give another result.
    switch (pick(10)) {
      case 0:
        listed.insert(0, "1,");
        break;  // not a number
      case 1:
        // Built by append: GCC 12 reports a false -Wrestrict on "f" + ...
        listing += lst(std::string(1, 'f').append(name + 1), listed, "lower case");
        break;
      case 2:
        listing += lst("X.ZIP", "1", std::string("mentions ") + name);
        break;
      case 3:
        // This first line has the right size, so the name is reported as correct even when the
        // regular line after it has a wrong one, and that later line stays as it is.
        listing += lst(name, std::to_string(size), "first of two");
        break;
      case 4:
        // The line starts with a blank, so its first word is empty and equals no file name.
        listing += "  indented " + std::string(name) + " 1\r\n";
        break;
      case 5:
        listing += std::string(name) + "\r\n";
        break;  // no blank: never a match
      default:
        break;
    }
    listing +=
        lst(name, listed, "Description of " + std::string(name) + std::string(pick(60), '-'));
  }
  // Lines longer than a piece, whose tails must not count as lines.
  listing += lst("LONG.ZIP", "1", std::string(1000, 'x'), "") + lst("F0001.ZIP", "1", "tail");
  // LONG.ZIP's fixed part and its 1000 characters make 1022, exactly one piece, so F0001.ZIP
  // begins the next piece in the reference. It does no harm there, since F0001.ZIP's regular line
  // comes earlier and is found first.
  bbs.write_listing(1, listing);
  // The program reports in name order, so the reference has to go through the entries in that
  // order too. The names are all different, so the sizes in the pairs don't affect the sorting.
  std::sort(entries.begin(), entries.end());

  // The reference writes its corrections to a file, so it gets a copy of its own. Sharing the
  // listing would leave the program nothing to correct.
  std::string reference_path = bbs.root() + "/REFERENCE.LST";
  testkit::write_file(reference_path, listing);
  std::string rows = reference_scan(reference_path, entries);

  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, banner() + headings(1, bbs.area_name(1)) + rows + "\n");
  EXPECT_EQ(bbs.read_listing(1), testkit::read_file(reference_path));
  EXPECT_GT(rows.find(" YES "), 0u);
}

// Runs the program with a pseudo-terminal as its standard output.
std::string run_on_terminal(const TallyBbs &bbs, const std::vector<std::string> &args) {
  std::vector<std::string> argv_s{testkit::bin("areatally")};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // putenv keeps the pointer instead of a copy, so this string has to stay alive until exec has
  // taken over the environment.
  std::string drive = "DOS_DRIVE_D=" + bbs.root();
  int master = -1;
  // In the child the new terminal becomes standard input, output and error; the parent reads
  // everything shown there from master.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char *> argv;
    argv.reserve(argv_s.size() + 1);
    // The pointers lead into argv_s, which must not be changed between here and the exec. The
    // closing null pointer is what ends the list for execv.
    for (auto &a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::putenv(drive.data());
    // _exit ends the child without running the exit handlers or flushing the stream buffers that
    // it inherited from the test process.
    if (::chdir(bbs.root().c_str()) != 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string out;
  char buf[4096];
  // All output is read before waiting for the child. The other way round, a program that filled
  // the terminal's buffer would block, and both sides would wait for each other.
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  ::close(master);
  // Collects the child so that it doesn't remain as a zombie. Its exit code is not handed on, so
  // callers can judge only the text.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST(AreaTally, TerminalShowsGlyphsAndRingsTheBell) {
  TallyBbs bbs;
  std::string name = "A\x1B[2J.ZIP";
  bbs.add_file(1, name, 3);
  bbs.write_listing(1, name + " 3 clears the screen\r\n");
  std::string out = run_on_terminal(bbs, {bbs.config(), "1"});
  // The three bytes are the UTF-8 form of a filled square, expected on a terminal as part of the
  // banner.
  EXPECT_NE(out.find("\xE2\x96\xA0  Searches through file areas"), std::string::npos) << out;
  // ESC shows as its glyph, an arrow, and acts on nothing.
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
  EXPECT_NE(out.find("A\xE2\x86\x90[2J.ZIP"), std::string::npos) << out;

  // A refused area number leads to the error message, which on a terminal must come after a bell
  // character.
  out = run_on_terminal(bbs, {bbs.config(), "9"});
  EXPECT_NE(out.find("\a\r\n\r\nBad file area number!"), std::string::npos) << out;
}

TEST(AreaTally, SampleInstallationListingsComeOutRight) {
  testkit::TempDir dir;
  ::setenv("DOS_DRIVE_D", dir.path().c_str(), 1);
  testkit::RunOptions options;
  // The program runs in a process of its own and gets the drive's directory through these options.
  options.env = {"DOS_DRIVE_D=" + dir.path()};
  ASSERT_EQ(testkit::run("mkbbs", {"--drive=D", "--areas=3", "--files=40", dir.path()}, options)
                .exit_code,
            0);
  std::string config = dos_host_path("D:\\CFG\\AREATALLY.CFG");
  for (int area = 1; area <= 3; ++area) {
    SCOPED_TRACE("area " + std::to_string(area));
    auto first = testkit::run("areatally", {config, std::to_string(area)}, options);
    ASSERT_EQ(first.exit_code, 0) << first.out;
    // Every row says YES exactly when its two sizes differ; some do.
    size_t rows = 0, fixed = 0;
    // Starts at the end of the rule under the headings. Each turn then takes the text between two
    // line feeds, and the rest of the rule itself is dropped by the length check.
    for (size_t at = first.out.find("-----\n"); at != std::string::npos;) {
      size_t end = first.out.find('\n', at + 1);
      if (end == std::string::npos) break;
      std::string line = first.out.substr(at + 1, end - at - 1);
      at = end;
      // A report row has 47 characters: the listed size from 20, the actual size from 31, ten
      // characters each, and the answer in the last five. Other lines, such as the empty one at
      // the end, are skipped.
      if (line.size() != 47 || (!line.ends_with(" YES ") && !line.ends_with("  NO "))) continue;
      unsigned long listed = std::stoul(line.substr(20, 10));
      unsigned long actual = std::stoul(line.substr(31, 10));
      // Checks both directions at once: a YES with equal sizes fails, and so does a NO with
      // different ones.
      EXPECT_EQ(line.substr(42) == " YES ", listed != actual) << line;
      ++rows;
      if (listed != actual) ++fixed;
    }
    EXPECT_GT(rows, 0u);
    EXPECT_GT(fixed, 0u);
    // A second run finds nothing left to fix and reports the same files.
    auto second = testkit::run("areatally", {config, std::to_string(area)}, options);
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_EQ(second.out.find(" YES "), std::string::npos) << second.out;
    size_t second_rows = 0;
    for (size_t at = second.out.find("  NO "); at != std::string::npos;
         at = second.out.find("  NO ", at + 1)) {
      ++second_rows;
    }
    // Without this, a second run that reported no files at all would also pass the check for YES.
    EXPECT_EQ(second_rows, rows);
  }
}

}  // namespace

namespace {

// A data file the user may not open (a read-only BBS, another user's files)
// is no lock held by another node: it fails at the first attempt, and the
// message gets a line with the host path and the system's reason.
TEST(AreaTally, DataFileThatMayNotBeOpenedFailsAtOnce) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char *error;
    const char *reason;
  };
  // Each error is made in a new installation, and the reason must be the system's text for exactly
  // that error, not one message for all three.
  for (Case c : {Case{"EACCES", "Permission denied"}, Case{"EROFS", "Read-only file system"},
                 Case{"EPERM", "Operation not permitted"}}) {
    TallyBbs bbs;
    std::string sysdat = dos_host_path("D:\\SYSDAT1.DAT");
    std::string log = bbs.root() + "/opens.log";
    // strace lets only openat calls on this data file fail and logs just those calls, so the
    // program's other files open normally. The injected error also makes the test independent of
    // the user's rights, since root could open the file in spite of its mode.
    std::vector<std::string> args = {"-qq",
                                     "-o",
                                     log,
                                     "-P",
                                     sysdat,
                                     "-e",
                                     "trace=openat",
                                     "-e",
                                     std::string("inject=openat:error=") + c.error,
                                     testkit::bin("areatally"),
                                     bbs.config(),
                                     "1"};
    testkit::RunOptions options = bbs.run_options();
    options.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // LeakSanitizer and strace
    auto r = testkit::run("/usr/bin/strace", args, options);
    EXPECT_EQ(r.exit_code, 1) << c.error;
    EXPECT_NE(r.out.find("Unable to open: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Host file " + sysdat + ": " + c.reason + "\n"), std::string::npos)
        << r.out;
    std::string opens = testkit::read_file(log);
    // One line in the log is one attempt. Retrying, as for a file that is locked by another node,
    // would add further lines.
    EXPECT_EQ(std::count(opens.begin(), opens.end(), '\n'), 1) << opens;
  }
}

}  // namespace

namespace {

TEST(AreaTally, LowerCaseTreeMatchesTheListingAndKeepsItsNames) {
  TallyBbs bbs;
  bbs.add_file(1, "foo.zip", 121);
  bbs.add_file(1, "Bar.Zip", 5);
  bbs.write_listing(1, FOO120 + lst("BAR.ZIP", "5", "Bar"));
  auto r = bbs.run();
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The report shows the name as the directory has it, while the listing checked below keeps its
  // own capitals: the match ignores case, but neither spelling is carried over to the other.
  EXPECT_NE(r.out.find(row("foo.zip", 120, 121, true)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(row("Bar.Zip", 5, 5, false)), std::string::npos) << r.out;
  EXPECT_EQ(bbs.read_listing(1), FOO121 + lst("BAR.ZIP", "5", "Bar"));
}

TEST(AreaTally, TemporaryFilesOfAKilledRewriteAreRemovedUnlessHeld) {
  TallyBbs bbs;
  bbs.add_file(1, "FOO.ZIP", 121);
  bbs.write_listing(1, FOO120);
  // This suffix and the next have six characters after the dollar signs, while "notmine" has
  // seven, so only the first two look like the program's own temporary files.
  std::string stale = bbs.listing(1) + ".$$$k1LLed";
  std::string held = bbs.listing(1) + ".$$$InUse1";
  std::string other = bbs.listing(1) + ".$$$notmine";  // not the pattern's length
  for (const std::string &p : {stale, held, other}) testkit::write_file(p, "partial");
  int fd = ::open(held.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The lock belongs to this open descriptor and ends when it is closed, so the descriptor has to
  // stay open until the run is over.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // a live rewrite holds its file
  auto r = bbs.run();
  ::close(fd);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(testkit::file_exists(stale));
  EXPECT_TRUE(testkit::file_exists(held));
  EXPECT_TRUE(testkit::file_exists(other));
  // The correction itself keeps the line's length and needs no temporary file, so the clearing
  // away of old ones doesn't depend on a whole rewrite.
  EXPECT_EQ(bbs.read_listing(1), FOO121);
}

}  // namespace

namespace {

testkit::RunOptions strace_options(const TallyBbs &bbs) {
  testkit::RunOptions options = bbs.run_options();
  options.env.push_back("ASAN_OPTIONS=detect_leaks=0");  // LeakSanitizer and strace
  return options;
}

TEST(AreaTally, FailedDirectorySyncAfterTheRewriteIsAnError) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TallyBbs bbs;
  bbs.add_file(1, "FOO.ZIP", 10000000);  // eight digits: a whole rewrite
  bbs.write_listing(1, FOO120);
  // strace is limited to this path, so only the sync of the directory fails, and a sync of the new
  // listing itself goes through.
  std::string directory = std::filesystem::path(bbs.listing(1)).parent_path().string();
  auto r = testkit::run("/usr/bin/strace",
                        {"-qq", "-o", "/dev/null", "-P", directory, "-e", "inject=fsync:error=EIO",
                         testkit::bin("areatally"), bbs.config(), "1"},
                        strace_options(bbs));
  // The run has to report failure although the new text may already be in place, because without
  // the directory sync the replacement might not survive a crash.
  EXPECT_EQ(r.exit_code, 5) << r.out;
  EXPECT_NE(r.out.find("Error opening .LST file!"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(AreaTally, ListingThatIsADeviceIsRefused) {
  TallyBbs bbs;
  bbs.add_file(1, "FOO.ZIP", 121);
  std::filesystem::remove(bbs.listing(1));
  // /dev/zero can be opened but has no end and no line feed, so a program that tried to read it as
  // a listing would not finish.
  ASSERT_EQ(::symlink("/dev/zero", bbs.listing(1).c_str()), 0);
  // Bounds such a run at 60 seconds. timeout would then end with 137 after the KILL signal, so the
  // 5 expected below can't come from a run that was cut off.
  auto r = testkit::run("/usr/bin/timeout",
                        {"-s", "KILL", "60", testkit::bin("areatally"), bbs.config(), "1"},
                        bbs.run_options());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.out.find("Error opening .LST file!"), std::string::npos) << r.out;
}

}  // namespace
