// The listing as the program sees it: lines cut as DOS text mode reads them
// (with their byte offsets kept for the rewrite), and the size text's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areatally/listing.h"
#include "testkit/param_name.h"

namespace {

struct SplitCase {
  const char *name;
  std::string bytes;
  std::vector<std::string> contents;  // each line's text without its line end
};

// GoogleTest finds this overload through the type's namespace and then prints the case name in a
// failure instead of the raw bytes.
void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.name; }

class ListingSplit : public ::testing::TestWithParam<SplitCase> {};

// Each line is checked twice: through listing_content, and by cutting the original bytes at the
// stored offsets, which catches an offset that no longer matches the file. The count is asserted
// first because the loop indexes listing.lines.
TEST_P(ListingSplit, LinesAndOffsets) {
  const SplitCase &c = GetParam();
  Listing listing;
  listing.bytes = c.bytes;
  listing_index(&listing);
  ASSERT_EQ(listing.lines.size(), c.contents.size());
  for (size_t i = 0; i < c.contents.size(); ++i) {
    EXPECT_EQ(listing_content(listing, i), c.contents[i]) << "line " << i;
    const ListingLine &line = listing.lines[i];
    EXPECT_EQ(c.bytes.substr(line.start, line.content_end - line.start), c.contents[i]);
  }
}

// Only a CR directly before the LF belongs to the line end, so "A\r\r\n" keeps one CR as text.
// Ctrl-Z ends the whole text, not just its line: "B" is kept and the C line is never seen. In the
// last case the literal is split because a hex escape takes every hex digit that follows, and the
// "A" would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingSplit,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"CrLf", "A 1\r\nB 2\r\n", {"A 1", "B 2"}},
                      SplitCase{"BareLf", "A 1\nB 2\n", {"A 1", "B 2"}},
                      SplitCase{"NoFinalLineEnd", "A 1\r\nB 2", {"A 1", "B 2"}},
                      SplitCase{"LoneCrStaysText", "A\r1\r\n", {"A\r1"}},
                      SplitCase{"CrBeforeCrLf", "A\r\r\n", {"A\r"}},
                      SplitCase{"CrAtTheEnd", "A\r", {"A\r"}},
                      SplitCase{"EmptyLines", "\r\n\n", {"", ""}},
                      SplitCase{"CtrlZEndsText", "A 1\r\nB\x1A 2\r\nC 3\r\n", {"A 1", "B"}},
                      SplitCase{"CtrlZFirst",
                                "\x1A"
                                "A 1\r\n",
                                {}}),
    testkit::PrintedName());

TEST(ListingFind, FirstWordFirstLineWinsExactCaseFirst) {
  Listing listing;
  listing.bytes =
      " FOO.ZIP 1 indented\r\nfoo.zip 2\r\nFOO.ZIP\r\nFOO.ZIP 3 x\r\nFOO.ZIP 4 y\r\n"
      "BAR.ZIP 5 z\r\n";
  listing_index(&listing);
  EXPECT_EQ(listing_find(listing, "FOO.ZIP"), 3);
  EXPECT_EQ(listing_find(listing, "foo.zip"), 1);
  EXPECT_EQ(listing_find(listing, "Foo.Zip"), 1);  // letter case does not count
  EXPECT_EQ(listing_find(listing, "bar.zip"), 5);
  // The whole first word must match; the start of a name is not enough.
  EXPECT_EQ(listing_find(listing, "FOO"), -1);
  EXPECT_EQ(listing_find(listing, ""), -1);
}

struct EntryCase {
  const char *name;
  std::string line;
  std::string size_text;
  std::string description;
};

void PrintTo(const EntryCase &c, std::ostream *os) { *os << c.name; }

class ListingEntries : public ::testing::TestWithParam<EntryCase> {};

// The line end is added here, so the cases hold only the text of a single line, which is always
// index 0.
TEST_P(ListingEntries, Words) {
  const EntryCase &c = GetParam();
  Listing listing;
  listing.bytes = c.line + "\r\n";
  listing_index(&listing);
  ListingEntry entry = listing_entry(listing, 0);
  EXPECT_EQ(entry.size_text, c.size_text);
  EXPECT_EQ(entry.description, c.description);
}

// Runs of blanks before and after the size are skipped, but blanks inside and at the end of the
// description are kept, as in "Foo  bar ". Only the space separates words: with a tab inside,
// "12\t0" stays one size text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingEntries,
    ::testing::Values(EntryCase{"Layout", "FOO.ZIP           120 Foo  bar ", "120", "Foo  bar "},
                      EntryCase{"SingleBlanks", "FOO.ZIP 120 Foo", "120", "Foo"},
                      EntryCase{"NoDescription", "FOO.ZIP 120", "120", ""},
                      EntryCase{"BlanksAfterSize", "FOO.ZIP 120   ", "120", ""},
                      EntryCase{"NoSize", "FOO.ZIP    ", "", ""},
                      EntryCase{"TabIsNoBlank", "FOO.ZIP 12\t0 x", "12\t0", "x"}),
    testkit::PrintedName());

// The limit applies to the value and not to the number of digits, so leading zeros do no harm.
// 4294967295 is the largest 32-bit value; one more gives 0, the same result as for signs, commas
// and empty text.
TEST(ListingSize, DigitsOnlyWithin32Bits) {
  EXPECT_EQ(listing_size_value("120"), 120u);
  EXPECT_EQ(listing_size_value("0000120"), 120u);
  EXPECT_EQ(listing_size_value("4294967295"), 4294967295u);
  EXPECT_EQ(listing_size_value("000000000000000000004294967295"), 4294967295u);
  EXPECT_EQ(listing_size_value("4294967296"), 0u);
  EXPECT_EQ(listing_size_value("1,234"), 0u);
  EXPECT_EQ(listing_size_value("-5"), 0u);
  EXPECT_EQ(listing_size_value("+5"), 0u);
  EXPECT_EQ(listing_size_value(""), 0u);
}

// The name is padded to 13, then come a blank, the size right-aligned in seven, and another blank.
// Longer names and sizes widen the line instead of being cut, and an empty description still
// leaves the blank after the size.
TEST(ListingText, WrittenLayout) {
  EXPECT_EQ(listing_line_text("FOO.ZIP", 121, "Foo"), "FOO.ZIP           121 Foo");
  EXPECT_EQ(listing_line_text("FOO.ZIP", 10000000, "Foo"), "FOO.ZIP       10000000 Foo");
  EXPECT_EQ(listing_line_text("LONGFILENAME.TAR.GZ", 1, ""), "LONGFILENAME.TAR.GZ       1 ");
}

}  // namespace
