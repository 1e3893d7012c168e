// The text reader: line ends, Ctrl-Z, chunk boundaries, the slot limit and
// reading while another process holds the file.
#include "bbsdata/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/share.h"
#include "bbsdata_fixture.h"

using bbsdata_test::BbsTree;
using bbsdata_test::LockHolder;

namespace {

// Checks the text reader through text_getc and text_gets on files written for each test. The
// character tests share read_all, which opens a file, collects characters up to the first -1 and
// closes the reader again. The others keep a reader open while the file grows, shrinks or is
// locked by another process, or use up all the reader slots. Readers occupy a limited set of
// slots, so each test has to close what it opened.
class TextReading : public BbsTree {
 protected:
  // Every character text_getc hands out, up to and including the first -1.
  std::vector<int> read_all(const std::string &bytes) {
    std::string path = host("BBS/TEXT.TXT");
    testkit::write_file(path, bytes);
    TextReader *reader = text_open(path.c_str());
    // ASSERT cannot be used in a function that returns a value, so the null case is reported here
    // and left by the return below.
    EXPECT_NE(reader, nullptr);
    std::vector<int> out;
    if (reader == nullptr) return out;
    for (;;) {
      int c = text_getc(reader);
      out.push_back(c);
      if (c == -1) break;
    }
    EXPECT_EQ(text_getc(reader), -1);  // the end stays the end
    text_close(reader);
    return out;
  }
};

// The expected list includes the closing -1, because read_all collects it too.
struct CharCase {
  const char *name;
  std::string bytes;
  std::vector<int> chars;
};

class TextGetc : public TextReading, public ::testing::WithParamInterface<CharCase> {};

TEST_P(TextGetc, HandsOutTheText) { EXPECT_EQ(read_all(GetParam().bytes), GetParam().chars); }

// Only a CR directly before an LF is dropped; any other CR is handed out, even before Ctrl-Z.
// Bytes from 0x80 up come out as positive values, so 0xff is not mistaken for the end. The Ctrl-Z
// literal is split because C and D are hex digits and would extend the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextGetc,
    ::testing::Values(CharCase{"CrLfJoined", "A\r\nB", {'A', '\n', 'B', -1}},
                      CharCase{"CrAtTheEnd", "A\r", {'A', '\r', -1}},
                      CharCase{"LoneCr", "A\rB", {'A', '\r', 'B', -1}},
                      CharCase{"CrBeforeCrLf", "A\r\r\nB", {'A', '\r', '\n', 'B', -1}},
                      CharCase{"CtrlZEndsTheText",
                               "AB\x1a"
                               "CD",
                               {'A', 'B', -1}},
                      CharCase{"CrBeforeCtrlZ", "A\r\x1a\n", {'A', '\r', -1}},
                      CharCase{"Empty", "", {-1}},
                      CharCase{"HighBytes", "\xff\x80", {0xff, 0x80, -1}}),
    [](const ::testing::TestParamInfo<CharCase> &param_info) { return param_info.param.name; });

TEST_F(TextReading, CrLfIsJoinedAcrossAChunkBoundary) {
  // The CR takes the last place in the buffer and its LF comes with the next chunk, so the reader
  // must fetch more before it can decide about the CR.
  std::string bytes(TEXT_READER_BUFFER_SIZE - 1, 'x');
  bytes += "\r\nB\rC";  // the CR is the last byte of the first chunk
  std::vector<int> out = read_all(bytes);
  std::vector<int> want(TEXT_READER_BUFFER_SIZE - 1, 'x');
  want.insert(want.end(), {'\n', 'B', '\r', 'C', -1});
  EXPECT_EQ(out, want);
}

TEST_F(TextReading, LoneCrAtAChunkBoundaryKeepsTheNextByte) {
  std::string bytes(TEXT_READER_BUFFER_SIZE - 1, 'x');
  bytes += "\rB";
  std::vector<int> out = read_all(bytes);
  // The x characters, the CR, the B and the final -1 make (size - 1) + 3 = size + 2 entries.
  ASSERT_EQ(out.size(), TEXT_READER_BUFFER_SIZE + 2u);
  EXPECT_EQ(out[TEXT_READER_BUFFER_SIZE - 1], '\r');
  EXPECT_EQ(out[TEXT_READER_BUFFER_SIZE], 'B');
}

TEST_F(TextReading, LongFileIsReadWhole) {
  std::string bytes;
  // The 3000 lines come to 31890 bytes, and their growing numbers shift the position of the line
  // ends.
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "line " + std::to_string(i) + "\n";
  std::vector<int> out = read_all(bytes);
  ASSERT_EQ(out.back(), -1);
  EXPECT_EQ(std::string(out.begin(), out.end() - 1), expected);
}

TEST_F(TextReading, BytesAppendedAfterOpeningAreNotRead) {
  std::string path = host("BBS/GROWS.TXT");
  testkit::write_file(path, "old\n");
  TextReader *reader = text_open(path.c_str());
  ASSERT_NE(reader, nullptr);
  // The reader keeps to the length found on opening, 4 bytes here, so the second line stays out of
  // reach although the file now holds it.
  testkit::write_file(path, "old\nnew\n");
  char line[16];
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "old\n");
  EXPECT_EQ(text_gets(line, sizeof line, reader), nullptr);
  text_close(reader);
}

TEST_F(TextReading, GetsSplitsLongLinesAndKeepsALastLineWithoutLf) {
  std::string path = host("BBS/LINES.TXT");
  testkit::write_file(path, "abcdefgh\r\nlast");
  TextReader *reader = text_open(path.c_str());
  ASSERT_NE(reader, nullptr);
  // Six bytes leave room for five characters and the NUL. The first line therefore comes in two
  // parts, and only the part that reaches its end carries the newline.
  char line[6];
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "abcde");
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "fgh\n");
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "last");
  EXPECT_EQ(text_gets(line, sizeof line, reader), nullptr);
  EXPECT_EQ(text_gets(line, sizeof line, reader), nullptr);
  text_close(reader);
}

TEST_F(TextReading, TwentyReadersAtOnceAndNoMore) {
  std::string path = host("BBS/MANY.TXT");
  testkit::write_file(path, "x");
  std::vector<TextReader *> readers;
  for (int i = 0; i < TEXT_READER_SLOTS; ++i) {
    readers.push_back(text_open(path.c_str()));
    ASSERT_NE(readers.back(), nullptr) << i;
  }
  EXPECT_EQ(text_open(path.c_str()), nullptr);  // the 21st
  text_close(readers[7]);
  TextReader *again = text_open(path.c_str());  // a freed slot is used again
  EXPECT_NE(again, nullptr);
  // Every pointer handed out so far is stale after this, so the loop below replaces them and does
  // not close them. Opening the full number again shows that all slots were freed.
  text_close_all();
  for (int i = 0; i < TEXT_READER_SLOTS; ++i) {
    readers[i] = text_open(path.c_str());
    EXPECT_NE(readers[i], nullptr) << i;
  }
  text_close_all();
}

TEST_F(TextReading, MissingFileGivesNoReaderAndTakesNoSlot) {
  EXPECT_EQ(text_open(host("BBS/MISSING.TXT").c_str()), nullptr);
  EXPECT_EQ(share_wait_count, 0u);
  std::string path = host("BBS/ONE.TXT");
  testkit::write_file(path, "x");
  // Every slot must still be available, which would not be so if the failed open had kept one.
  for (int i = 0; i < TEXT_READER_SLOTS; ++i) EXPECT_NE(text_open(path.c_str()), nullptr);
  text_close_all();
}

TEST_F(TextReading, ChunkHeldByAnotherProcessIsRetriedOnTheNextCall) {
  std::string path = host("BBS/HELD.TXT");
  testkit::write_file(path, "one\r\ntwo\r\n");
  TextReader *reader = text_open(path.c_str());
  ASSERT_NE(reader, nullptr);
  {
    // The holder covers all ten bytes of the file, and its lock ends with this block.
    LockHolder holder(path, 0, 10);
    // The result looks like the end of the text but does not stick: the reader has not moved, so
    // the later calls start at the first byte.
    EXPECT_EQ(text_getc(reader), -1);  // the lock could not be had
    EXPECT_EQ(share_wait_count, share_retry_attempts);
  }
  char line[16];
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "one\n");
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "two\n");
  text_close(reader);
}

TEST_F(TextReading, ChunkThatCameBackShortIsReadAgainFromItsStart) {
  std::string path = host("BBS/SHRINKS.TXT");
  testkit::write_file(path, "abcdefghij");
  TextReader *reader = text_open(path.c_str());
  ASSERT_NE(reader, nullptr);
  testkit::write_file(path, "abc");  // cut while the reader is open
  // Ten bytes were expected and three came back. None of the three is handed out, and the next
  // call reads again from offset 0, which is why the new capitals appear from the first letter.
  EXPECT_EQ(text_getc(reader), -1);
  testkit::write_file(path, "ABCDEFGHIJ");
  char line[16];
  EXPECT_STREQ(text_gets(line, sizeof line, reader), "ABCDEFGHIJ");
  text_close(reader);
}

}  // namespace
