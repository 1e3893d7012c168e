// config_lookup against real configuration files: the matching and value
// rules as one table of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/config.h"
#include "testkit/testkit.h"

namespace {

// Writes small configuration files, looks up one keyword in each and compares the result code and
// the value. The table covers how lines match, which characters are dropped from a value and how
// long lines are cut into pieces. Separate tests cover a file that cannot be opened, repeated
// lookups in one file and the conversion of values to numbers. On any result but found, the
// caller's buffer has to keep its old content.
struct LookupCase {
  const char *name;
  std::string file;  // the configuration file's bytes
  const char *keyword;
  int result;
  std::string value;  // expected when result is 0
};

void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

class ConfigLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ConfigLookup, Case) {
  const LookupCase &c = GetParam();
  testkit::TempDir dir;
  std::string path = dir / "TEST.CFG";
  testkit::write_file(path, c.file);
  char value[CONFIG_VALUE_SIZE];
  // The filler shows whether the lookup wrote to the buffer, and the NUL in the last byte keeps it
  // a bounded string for the comparison below.
  std::memset(value, '#', sizeof value);
  value[CONFIG_VALUE_SIZE - 1] = '\0';
  ASSERT_EQ(config_lookup(path.c_str(), c.keyword, value), c.result);
  if (c.result == CONFIG_FOUND) {
    EXPECT_EQ(std::string(value), c.value);
  } else {
    EXPECT_EQ(value[0], '#') << "value buffer must stay untouched";
  }
}

// Puts the keyword across the edge of a 128-character piece: "X=" and 124 a's fill offsets 0 to
// 125, "NO" takes 126 and 127, and "DE" starts the next piece. Changing the 124 would move the
// keyword off the edge.
const std::string LONG200 =
    "X=" + std::string(124, 'a') + "NO" + "DE" + std::string(70, 'b') + "\n";

// A keyword matches anywhere in a line, even in the value, and the first such line wins: NODE
// finds NODE1MAINDIRECTORY if that comes before NODE=3. The value is what follows the first equals
// sign. With "KEY=" taking 4 of a piece's 128 characters, 124 of the 150 v's remain. In the Ctrl-Z
// row, the letter after \x1a must not be a hex digit, or it would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLookup,
    ::testing::Values(
        LookupCase{"BlanksRemovedEverywhere", "KEY = D:\\BBS DIR\\\n", "KEY", 0, "D:\\BBSDIR\\"},
        LookupCase{"FurtherEqualsDropped", "KEY=a=b\n", "KEY", 0, "ab"},
        LookupCase{"NoEqualsGivesEmpty", "KEY\n", "KEY", 0, ""},
        LookupCase{"CrLfLineEnd", "KEY=value\r\n", "KEY", 0, "value"},
        LookupCase{"TabsKept", "KEY=\ta b\t\n", "KEY", 0, "\tab\t"},
        LookupCase{"LastLineWithoutNewline", "A=1\nKEY=last", "KEY", 0, "last"},
        LookupCase{"NodeMatchesMainDirectoryFirst", "NODE1MAINDIRECTORY=D:\\BBS\nNODE=3\n", "NODE",
                   0, "D:\\BBS"},
        LookupCase{"NodeFirstWins", "NODE=3\nNODE1MAINDIRECTORY=D:\\BBS\n", "NODE", 0, "3"},
        LookupCase{"KeywordInsideValue", "RESPONSEFILE=D:\\BBS\\NODE1\\ANSWERS.TXT\nNODE=3\n",
                   "NODE", 0, "D:\\BBS\\NODE1\\ANSWERS.TXT"},
        LookupCase{"CaseSensitive", "node=3\n", "NODE", 1, ""},
        LookupCase{"CommentSkipped", ";NODE=9\nNODE=3\n", "NODE", 0, "3"},
        LookupCase{"BlankBeforeSemicolonIsNoComment", " ;NODE=3\n", "NODE", 0, "3"},
        LookupCase{"MissingKeyword", "A=1\nB=2\n", "NODE", 1, ""},
        LookupCase{"EmptyFile", "", "NODE", 1, ""},
        LookupCase{"CtrlZEndsText", "A=1\n\x1aNODE=3\n", "NODE", 1, ""},
        LookupCase{"StraddlingKeywordNotFound", LONG200, "NODE", 1, ""},
        LookupCase{"ValueEndsAtPieceEnd", "KEY=" + std::string(150, 'v') + "\n", "KEY", 0,
                   std::string(124, 'v')},
        LookupCase{"SecondPieceIsALineOfItsOwn", std::string(128, 'x') + "KEY=tail\n", "KEY", 0,
                   "tail"}),
    [](const ::testing::TestParamInfo<LookupCase> &p) { return std::string(p.param.name); });

TEST(ConfigLookupFile, MissingFileGivesTwo) {
  testkit::TempDir dir;
  char value[CONFIG_VALUE_SIZE] = "untouched";
  EXPECT_EQ(config_lookup((dir / "NONE.CFG").c_str(), "NODE", value), CONFIG_CANNOT_OPEN);
  EXPECT_STREQ(value, "untouched");
}

// Asks for the later line first, then the earlier one, three times over. A lookup that carried on
// from the last read position would miss NODE.
TEST(ConfigLookupFile, CallsInAnyOrder) {
  testkit::TempDir dir;
  std::string path = dir / "A.CFG";
  testkit::write_file(path, "NODE=3\nQZPCONF=7\n");
  char value[CONFIG_VALUE_SIZE];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(config_lookup(path.c_str(), "QZPCONF", value), 0);
    EXPECT_STREQ(value, "7");
    ASSERT_EQ(config_lookup(path.c_str(), "NODE", value), 0);
    EXPECT_STREQ(value, "3");
  }
}

// Conversion takes an optional sign and the leading digits and stops at the first other character,
// so "-5x" gives -5. Without leading digits the result is 0, which cannot be told from a real
// zero.
TEST(ConfigNumber, DecimalConversion) {
  EXPECT_EQ(config_number("3"), 3);
  EXPECT_EQ(config_number("D:\\BBS"), 0);
  EXPECT_EQ(config_number("-5x"), -5);
  EXPECT_EQ(config_number("+12"), 12);
  EXPECT_EQ(config_number("10000"), 10000);
  EXPECT_EQ(config_number(""), 0);
}

}  // namespace
