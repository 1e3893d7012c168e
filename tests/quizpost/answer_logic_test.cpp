// The poster's clock and text logic on its own: digit numbers, the time
// stamp of a first line, the freshness window, the date-time text, the CRC
// and where the newest entry of a response file starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "quizpost/answer_entry.h"
#include "quizpost/answer_time.h"
#include "quizpost/text_crc32.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"

namespace {

TEST(TextCrc32, StandardTableWithoutFinalInversion) {
  // The register starts at all ones and comes back without the last complement, so the usual check
  // text gives the inverse of the well-known CRC-32 value 0xCBF43926 and an empty text gives the
  // start value itself.
  EXPECT_EQ(text_crc32("123456789"), ~0xCBF43926U);
  EXPECT_EQ(text_crc32(""), 0xFFFFFFFFU);
  EXPECT_NE(text_crc32("Answer A\r"), text_crc32("Answer B\r"));
  // Only the bytes up to the NUL count.
  const char with_nul[] = "abc\0def";
  EXPECT_EQ(text_crc32(with_nul), text_crc32("abc"));
}

TEST(DigitTextNumber, DigitsShiftedByWhatFollows) {
  // A digit moves one place left when any character follows it, and the colon adds no place of its
  // own: in " 9:05" the 9 becomes 90, the 0 makes it 900 and the 5, being last, gives 905.
  EXPECT_EQ(digit_text_number("10:15"), 1015);
  EXPECT_EQ(digit_text_number(" 9:05"), 905);
  EXPECT_EQ(digit_text_number("12:30"), 1230);
  EXPECT_EQ(digit_text_number("Smith"), 0);
  EXPECT_EQ(digit_text_number("7"), 7);
  EXPECT_EQ(digit_text_number("7x"), 70);  // a digit followed by anything
  EXPECT_EQ(digit_text_number(""), 0);
}

// One first line and what the parser should take from it; time_text and afternoon are compared
// only when found is true.
struct ParseCase {
  const char *line;
  bool found;
  const char *time_text;
  bool afternoon;
};

class AnswerTimeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AnswerTimeParse, Case) {
  const ParseCase &c = GetParam();
  // An exactly sized heap copy, so a read past the line's end is caught.
  std::string text = c.line;
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  // Filled beforehand, so a parse that reports success without writing the time fails the
  // comparison.
  char time_text[ANSWER_TIME_SIZE] = "-----";
  bool afternoon = false;
  ASSERT_EQ(answer_time_parse(line.data(), time_text, &afternoon), c.found) << c.line;
  if (c.found) {
    EXPECT_STREQ(time_text, c.time_text);
    EXPECT_EQ(afternoon, c.afternoon);
  }
}

// The first "at" counts, even inside a word: in "Pat Smith at 10:15 PM" it is the end of "Pat", so
// the five characters after the blank are "Smith". Five characters must follow, which "10:1"
// lacks, while a line may end right after them. Only a capital P after the time means afternoon,
// and the M is not needed.
INSTANTIATE_TEST_SUITE_P(
    Lines, AnswerTimeParse,
    ::testing::Values(
        ParseCase{"John Doe at 10:15 PM\r", true, "10:15", true},
        ParseCase{"John Doe at  9:05 AM\r", true, " 9:05", false},
        ParseCase{"John Doe at 10:15 pm\r", true, "10:15", false},
        ParseCase{"Pat Smith at 10:15 PM\r", true, "Smith", false},
        ParseCase{"at 10:15 P", true, "10:15", true}, ParseCase{"at 10:15 ", true, "10:15", false},
        ParseCase{"at 10:15", true, "10:15", false},
        ParseCase{"John Doe at 10:1", false, "", false}, ParseCase{"John Doe at", false, "", false},
        ParseCase{"John Doe on 10:15 PM\r", false, "", false}, ParseCase{"", false, "", false}),
    [](const ::testing::TestParamInfo<ParseCase> &i) { return testkit::param_name(i.param.line); });

// The stamp is a 12-hour text with its half-day flag, the moment of the run is in 24-hour form,
// and the window is in minutes.
struct FreshCase {
  const char *name;
  const char *time_text;
  bool afternoon;
  uint16_t window;
  int hour, minute;
  bool fresh;
};

void PrintTo(const FreshCase &c, std::ostream *os) { *os << c.name; }

class AnswerIsFresh : public ::testing::TestWithParam<FreshCase> {};

TEST_P(AnswerIsFresh, Case) {
  const FreshCase &c = GetParam();
  EXPECT_EQ(answer_is_fresh(c.time_text, c.afternoon, c.window, c.hour, c.minute), c.fresh);
}

// The window includes its first minute and excludes its end: 10:15 PM is minute 1335 of the day,
// so with 60 minutes 23:14 (1394) is fresh and 23:15 (1395) is not, and a window of 0 admits
// nothing. Stamp and run must share a half-day, hence 11:50 AM is stale at 12:10. A name has no
// digits and counts as 0:00, which is fresh at 0:30.
INSTANTIATE_TEST_SUITE_P(
    Windows, AnswerIsFresh,
    ::testing::Values(FreshCase{"at the stamp", "10:15", true, 60, 22, 15, true},
                      FreshCase{"last minute", "10:15", true, 60, 23, 14, true},
                      FreshCase{"window over", "10:15", true, 60, 23, 15, false},
                      FreshCase{"before the stamp", "10:15", true, 60, 22, 14, false},
                      FreshCase{"morning stamp, noon run", "11:50", false, 60, 12, 10, false},
                      FreshCase{"twelve counts as zero", "12:30", true, 60, 12, 40, true},
                      FreshCase{"window of zero", "10:15", true, 0, 22, 15, false},
                      FreshCase{"leading blank hour", " 9:05", false, 60, 9, 30, true},
                      FreshCase{"other half-day", "10:15", false, 60, 22, 20, false},
                      FreshCase{"window past the hour", "10:45", true, 30, 23, 14, true},
                      FreshCase{"widest window", "10:15", true, 65535, 23, 59, true},
                      FreshCase{"name as time, morning", "Smith", false, 60, 0, 30, true},
                      FreshCase{"name as time, evening", "Smith", false, 60, 22, 20, false}),
    testkit::PrintedName());

TEST(DateTimeText, TwoDigitsEachYearModulo100) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 101 and 4 print as 01 and 05.
  t.tm_year = 101;  // 2001
  t.tm_mon = 4;
  t.tm_mday = 6;
  t.tm_hour = 22;
  t.tm_min = 5;
  char text[DATE_TIME_SIZE];
  format_date_time(text, t);
  EXPECT_STREQ(text, "05/06/01 22:05");
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 0;
  t.tm_min = 0;
  format_date_time(text, t);
  EXPECT_STREQ(text, "12/31/26 00:00");
}

struct StartCase {
  const char *name;
  std::string bytes;
  long start;
};

// GoogleTest prints parameters through this overload; the name alone keeps a file of 10,000 bytes
// out of the messages.
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

class EntryStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(EntryStart, Case) {
  const StartCase &c = GetParam();
  testkit::TempDir dir;
  std::string path = dir / "ANSWERS.TXT";
  testkit::write_file(path, c.bytes);
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(answer_entry_start(f, static_cast<long>(c.bytes.size())), c.start);
  std::fclose(f);
}

// The result is the last star's offset plus 2: in the "last star wins" case that star is at 11,
// giving 13. Without a star after offset 0 the result is 3, even for an empty file, and a star as
// last byte gives 5 in a file of 4 bytes, so the offset can lie past the end.
INSTANTIATE_TEST_SUITE_P(
    Files, EntryStart,
    ::testing::Values(StartCase{"no star", "abcdefg", 3}, StartCase{"empty", "", 3},
                      StartCase{"star at offset 0 is not examined", "*bcdefg", 3},
                      StartCase{"last star wins", "**\r\nA\r\n*****\r\nB\r\n", 13},
                      StartCase{"star is the last byte", "abc*", 5},
                      StartCase{"star inside the answers", "***\r\nJohn\r\nI like *s\r\n", 20},
                      StartCase{"star before a long tail", "xx*\r\n" + std::string(10000, 'y'), 4}),
    testkit::PrintedName());

}  // namespace
