// The rewrap rules, one message per case, through the real binary: the text
// the new conference holds, its length and the outcome in the log.
#include <gtest/gtest.h>

#include "conference_fixture.h"

namespace {

using reliner_test::Conference;
using reliner_test::repeat;

// Runs one-message conferences through the program and checks the text, the stored length and the
// log line that come out. Each table row pairs an input text with the exact text expected back, so
// a rule about breaking, joining or quoting is pinned by a single row. The test body adds the
// closing NUL to both sides, which is why the rows leave it out.
struct RewrapCase {
  const char *name;
  std::string before;  // message text without its NUL
  std::string after;   // expected new text without its NUL
  // Picks the log line to look for. It is true exactly in the rows where the text changes.
  bool fixed;
};

// GoogleTest uses this when it prints a parameter, so a failure shows the row's name, not a dump
// of the struct.
std::ostream &operator<<(std::ostream &os, const RewrapCase &c) { return os << c.name; }

// Has to stay above CASES, whose initialiser reads it: objects in one source file are initialised
// in order of definition.
const std::string W70 = repeat('w', 70);

// A break at a blank replaces the blank, so the length stays: 60 + 1 + 12 is 73 characters before
// and after. A break without a blank inserts a CR, so 100 characters become 72 + 1 + 28 = 101.
const RewrapCase CASES[] = {
    {"Exactly72", repeat('a', 72) + "\rnext", repeat('a', 72) + "\rnext", false},
    {"Line73BreaksAtLastBlank", repeat('x', 60) + " " + repeat('y', 12),
     repeat('x', 60) + "\r" + repeat('y', 12), true},
    {"Line73WithBlankAt72", repeat('x', 72) + " ", repeat('x', 72) + "\r", true},
    {"Line80JoinedToNext", W70 + " zzzzzzzzz\rnext line", W70 + "\rzzzzzzzzz next line", true},
    {"Line100WithoutBlanks", repeat('c', 100), repeat('c', 72) + "\r" + repeat('c', 28), true},
    {"Quoted90KeepsFirst72", "> " + repeat('q', 88) + "\rnext", "> " + repeat('q', 70) + "\rnext",
     true},
    // The overflow of a long line is not joined onto a quote, which keeps
    // every character.
    {"LongLineBeforeAQuoteKeepsTheQuote",
     repeat('p', 70) + " " + repeat('r', 12) + "\r> " + repeat('s', 62) + "\rnext",
     repeat('p', 70) + "\r" + repeat('r', 12) + "\r> " + repeat('s', 62) + "\rnext", true},
    {"Last72WithoutCr", "short line\r" + repeat('d', 72), "short line\r" + repeat('d', 72), false},
    {"BlankAtPositionZeroNotUsed", " " + repeat('e', 80),
     " " + repeat('e', 71) + "\r" + repeat('e', 9), true},
    {"LongLastLineKeepsItsCr", repeat('f', 80) + "\r",
     repeat('f', 72) + "\r" + repeat('f', 8) + "\r", true},
    {"EmptyLineAfterLongLineIsJoined", repeat('g', 60) + " " + repeat('h', 20) + "\r\rnext",
     repeat('g', 60) + "\r" + repeat('h', 20) + " \rnext", true},
    {"ParagraphReflows",
     "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp\r"
     "qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz 1111 2222 3333 4444 5555 6666\rend",
     "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn\r"
     "oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz 1111 2222\r"
     "3333 4444 5555 6666 end",
     true},
    {"ShortLinesAfterTheReflowStay", repeat('i', 75) + "\rshort\rother",
     repeat('i', 72) + "\riii short\rother", true},
    {"EmptyText", "", "", false},
};

class Rewrap : public testing::TestWithParam<RewrapCase> {};

TEST_P(Rewrap, NewTextAndLength) {
  const RewrapCase &c = GetParam();
  Conference conf;
  // The literal's NUL is added as a real character, since it counts as part of the stored message.
  conf.write({{c.before + '\0'}});
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  auto headers = conf.headers();
  // Must stop the test on failure, because headers[0] is read next.
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(conf.text_of(headers[0]), c.after + '\0');
  // The stored length includes the NUL: the row of 100 c's expects 101 + 1 = 102.
  EXPECT_EQ(reliner_test::text_length(headers[0]), c.after.size() + 1);
  EXPECT_NE(r.out.find(c.fixed ? "Line Length Fixup Needed and Corrected"
                               : "Line Length Fixup Not Needed"),
            std::string::npos)
      << r.out;
  // The new text file holds exactly the one text.
  EXPECT_EQ(testkit::read_file(conf.file("TXT")), c.after + '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, Rewrap, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<RewrapCase> &param) {
                           // Becomes part of the test's name, so each row needs a unique name of
                           // letters and digits.
                           return std::string(param.param.name);
                         });

}  // namespace
