// Conference file names, mwork_path and the record field accessors.
#include <gtest/gtest.h>

#include <cstring>

#include "support/conference_record.h"
#include "support/message_header.h"
#include "support/msgbase.h"

namespace {

// Checks the helpers that build message file paths and those that read and write fields inside
// fixed-size records. The path tests compare whole strings, and also what happens to the buffers
// when a number is refused or a directory is too long. The record tests look at single bytes as
// well as values read back, so they pin field offsets and byte order, on which the stored layout
// depends.
TEST(MessageFileNames, BuildsAllSix) {
  char n[6][MSGBASE_PATH_SIZE];
  ASSERT_EQ(message_file_names(1, "D:\\BBS\\MWORK\\", n[0], n[1], n[2], n[3], n[4], n[5]), 0);
  EXPECT_STREQ(n[0], "D:\\BBS\\MWORK\\M0001.HDR");
  EXPECT_STREQ(n[1], "D:\\BBS\\MWORK\\M0001.TXT");
  EXPECT_STREQ(n[2], "D:\\BBS\\MWORK\\M0001.P");
  EXPECT_STREQ(n[3], "D:\\BBS\\MWORK\\M0001.T");
  EXPECT_STREQ(n[4], "D:\\BBS\\MWORK\\M0001.BHD");
  EXPECT_STREQ(n[5], "D:\\BBS\\MWORK\\M0001.BTX");
}

TEST(MessageFileNames, PadsToFourDigits) {
  char n[6][MSGBASE_PATH_SIZE];
  // An empty directory gives the bare file name, so only the padding is compared, for one to four
  // digits.
  const std::pair<int16_t, const char *> cases[] = {{7, "M0007.HDR"},
                                                    {42, "M0042.HDR"},
                                                    {123, "M0123.HDR"},
                                                    {1234, "M1234.HDR"},
                                                    {9999, "M9999.HDR"}};
  for (const auto &[number, name] : cases) {
    ASSERT_EQ(message_file_names(number, "", n[0], n[1], n[2], n[3], n[4], n[5]), 0);
    EXPECT_STREQ(n[0], name);
  }
}

TEST(MessageFileNames, RefusesOutOfRangeWithoutTouchingBuffers) {
  // The values lie on both sides of the accepted range, 1 to 9999. 10000 still fits an int16_t, so
  // it arrives unchanged.
  for (int16_t number : {0, -5, 10000}) {
    char n[6][MSGBASE_PATH_SIZE];
    std::memset(n, 'z', sizeof n);
    EXPECT_EQ(message_file_names(number, "X\\", n[0], n[1], n[2], n[3], n[4], n[5]), 1);
    for (auto &b : n) EXPECT_EQ(b[0], 'z');
  }
}

TEST(MworkPath, UpperCasesAndAppends) {
  char out[MSGBASE_PATH_SIZE];
  char dir[MSGBASE_PATH_SIZE] = "d:\\bbs";
  mwork_path(nullptr, out, dir);
  EXPECT_STREQ(out, "D:\\BBS\\MWORK\\");
  EXPECT_STREQ(dir, "D:\\BBS\\MWORK\\");

  // A fresh buffer is needed, since the first call already extended dir. This one ends in a
  // backslash, which must not be doubled.
  char dir2[MSGBASE_PATH_SIZE] = "D:\\BBS\\";
  mwork_path("MCONF.DAT", out, dir2);
  EXPECT_STREQ(out, "D:\\BBS\\MWORK\\MCONF.DAT");
}

TEST(MworkPath, OverlongDirectoryIsCutNotOverrun) {
  char out[MSGBASE_PATH_SIZE];
  char dir[MSGBASE_PATH_SIZE];
  // Fills the directory to its last usable byte, leaving no room for anything to be appended.
  std::memset(dir, 'a', sizeof dir - 1);
  dir[MSGBASE_PATH_SIZE - 1] = '\0';
  mwork_path("MCONF.DAT", out, dir);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(MSGBASE_PATH_SIZE - 1));
}

TEST(RecordField, TextAndNumbers) {
  // Starting from zeros matters: the first byte of subject can only be nonzero later if writing
  // the field before it ran over.
  MessageHeader h{};
  field_set_text(h.bytes, message_header::from, std::string(60, 'F'));
  EXPECT_EQ(h.bytes[59], 'F');
  EXPECT_EQ(h.bytes[60], 0) << "a 60-character name leaves its NUL in the last byte";
  field_set_text(h.bytes, message_header::to, std::string(80, 'T'));
  EXPECT_EQ(field_text(h.bytes, message_header::to).size(), 60u);
  EXPECT_EQ(h.bytes[message_header::subject.offset], 0) << "never past the field";

  field_set_i32(h.bytes, message_header::message_number, -2);
  // Low byte first: 0x04 lands at offset 295 and 0x01 at 298. The message number is read back only
  // afterwards, so an overlap of the two fields would show.
  field_set_u32(h.bytes, message_header::text_offset, 0x01020304u);
  EXPECT_EQ(h.bytes[295], 0x04);
  EXPECT_EQ(h.bytes[298], 0x01);
  EXPECT_EQ(field_i32(h.bytes, message_header::message_number), -2);

  ConferenceRecord c{};
  field_set_i32(c.bytes, conference_record::last_message_number, 77);
  EXPECT_EQ(c.bytes[47], 77);
}

}  // namespace
