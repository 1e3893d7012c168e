// Default creation of SYSDAT1.DAT and SYSDAT2.DAT: every default value, and
// existing files left alone.
#include "bbsdata/system_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/node_record.h"
#include "bbsdata_fixture.h"

using bbsdata_test::BbsTree;

namespace {

using DefaultSystem = BbsTree;

// Creates the default system files in a temporary tree and compares them byte by byte with tables
// of offsets, widths and values. The SYSDAT1.DAT test adds up the widths it has checked, so that
// the tables account for the complete 4096-byte record. Further tests cover existing files, the
// trailing backslash of the node directory and an empty node directory, which needs a child
// process with its own root. The last test works on a record in memory and creates no file.
const uint8_t *bytes_of(const std::string &s) {
  return reinterpret_cast<const uint8_t *>(s.data());
}

// An expected text field. The width is that of the whole field, so the NUL padding after a shorter
// text is compared too.
struct TextDefault {
  size_t offset;
  size_t width;
  const char *text;
};

// An expected little-endian number. A width of 2 is read as 16 bits and any other width as 32, so
// only 2 and 4 make sense here.
struct NumberDefault {
  size_t offset;
  size_t width;
  uint32_t value;
};

TEST_F(DefaultSystem, Sysdat1HoldsEveryDefault) {
  sysdat1_create_default();
  std::string file = testkit::read_file(host("BBS/SYSDAT1.DAT"));
  // The size is asserted before anything else because the checks below read at fixed offsets up to
  // the end of the record.
  ASSERT_EQ(file.size(), 4096u);
  const uint8_t *r = bytes_of(file);
  // Each field starts where the one before it ends: 81 + 41 = 122, and so on up to 1418 + 9 =
  // 1427, where the numbers begin.
  const TextDefault texts[] = {{81, 41, "Unnamed BBS"},
                               {122, 61, "Joe Sysop"},
                               {183, 4, "ZIP"},
                               {187, 16, ""},
                               {203, 81, "SCAN.EXE %F /ALL /NOMEM"},
                               {284, 81, "PKZIP.EXE -a -ex %F"},
                               {365, 81, "PKUNZIP.EXE -o %F"},
                               {446, 81, "ARJ.EXE a %F"},
                               {527, 81, "ARJ.EXE e %F"},
                               {608, 81, "LHA.EXE a /m %F"},
                               {689, 81, "LHA.EXE e %F"},
                               {770, 81, "PAK.EXE a /c %F"},
                               {851, 81, "PAK.EXE e %F"},
                               {932, 81, "PAK.EXE a %F"},
                               {1013, 81, "PAK.EXE e %F"},
                               {1094, 81, "PKZIP.EXE -a -ex %F"},
                               {1175, 81, "PKUNZIP.EXE -o %F"},
                               {1256, 81, "RAR.EXE a %F"},
                               {1337, 81, "RAR.EXE e %F"},
                               {1418, 9, "01/01/90"}};
  size_t covered = 0;
  for (const TextDefault &t : texts) {
    std::string want(t.text);
    want.resize(t.width, '\0');
    EXPECT_EQ(file.substr(t.offset, t.width), want) << t.offset;
    covered += t.width;
  }
  const NumberDefault numbers[] = {{1427, 2, 0},   {1429, 2, 0},  {1431, 2, 0},  {1433, 2, 0},
                                   {1435, 2, 0},   {1437, 2, 60}, {1439, 2, 5},  {1441, 2, 60},
                                   {1443, 2, 100}, {1445, 2, 10}, {1447, 2, 60}, {1449, 2, 1},
                                   {1451, 2, 0},   {1453, 2, 0},  {1455, 2, 0},  {1457, 4, 0}};
  for (const NumberDefault &n : numbers) {
    uint32_t value = n.width == 2 ? le_get16(r + n.offset) : le_get32(r + n.offset);
    EXPECT_EQ(value, n.value) << n.offset;
    covered += n.width;
  }
  // Flags: bits 0, 3 and 4, nothing else; then the reserved zeros.
  EXPECT_EQ(file.substr(1461, 10), std::string("\x19", 1) + std::string(9, '\0'));
  EXPECT_EQ(file.substr(1471), std::string(2625, '\0'));
  EXPECT_EQ(file.substr(0, 81), std::string(81, '\0'));
  // The texts cover 1346 bytes and the numbers 34. With 10 for the flags, 2625 for the reserved
  // end and 81 for the start, that makes 4096.
  covered += 10 + 2625 + 81;
  EXPECT_EQ(covered, 4096u);  // every byte of the record was checked
}

// Existence alone decides, not size or content: even a file of zero bytes is not filled with
// defaults.
TEST_F(DefaultSystem, ExistingFilesAreLeftUntouchedEvenWhenShort) {
  testkit::write_file(host("BBS/SYSDAT1.DAT"), "short");
  testkit::write_file(host("NODE1/SYSDAT2.DAT"), "");
  sysdat1_create_default();
  sysdat2_create_default();
  EXPECT_EQ(testkit::read_file(host("BBS/SYSDAT1.DAT")), "short");
  EXPECT_EQ(testkit::read_file(host("NODE1/SYSDAT2.DAT")), "");
}

TEST_F(DefaultSystem, Sysdat2HoldsTheNodeDirectoryWithABackslash) {
  sysdat2_create_default();
  std::string file = testkit::read_file(host("NODE1/SYSDAT2.DAT"));
  std::string want = "D:\\NODE1\\";
  want.resize(256, '\0');
  EXPECT_EQ(file, want);
}

TEST_F(DefaultSystem, Sysdat2OfADirectoryEndingInABackslashHasOne) {
  ASSERT_TRUE(bbs_data_set_directory(node_directory, "D:\\NODE1\\"));
  sysdat2_create_default();
  std::string file = testkit::read_file(host("NODE1/SYSDAT2.DAT"));
  // Nine characters and a NUL show that no second backslash was added. The explicit length keeps
  // the NUL in the expected string.
  EXPECT_EQ(file.substr(0, 10), std::string("D:\\NODE1\\\0", 10));
}

TEST_F(DefaultSystem, EmptyNodeDirectoryMeansTheRootDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a process its own root directory";
  // A process whose root directory is the temp dir stands for the current
  // drive's root.
  int code = bbsdata_test::run_in_child([&]() {
    // chroot does not move the current directory, so chdir must follow it. Code 2 marks a failed
    // setup and 3 an unexpected hook message. The child is needed because the new root would
    // otherwise stay in force for the tests that follow.
    if (::chroot(tmp.path().c_str()) != 0 || ::chdir("/") != 0) return 2;
    bbs_data_set_directory(main_directory, "\\BBS");
    bbs_data_set_directory(node_directory, "");
    sysdat1_create_default();
    sysdat2_create_default();
    node_create_default();
    return bbsdata_test::hook_messages.empty() ? 0 : 3;
  });
  ASSERT_EQ(code, 0);
  // An empty directory becomes a single backslash, so the files land directly in the temp dir,
  // where the parent can read them.
  std::string want = "\\";
  want.resize(256, '\0');
  EXPECT_EQ(testkit::read_file(host("SYSDAT2.DAT")), want);
  std::string node = testkit::read_file(host("NODE.DAT"));
  ASSERT_EQ(node.size(), 4096u);
  EXPECT_EQ(le_get16(bytes_of(node) + 159), 1);
}

TEST(SystemRecordWriters, ClearUnusedFlagBitsAndTheReservedTail) {
  SystemRecord record{};
  // With every bit set beforehand, each cleared bit shows, and so does any byte that was wrongly
  // touched.
  std::memset(record.bytes, 0xFF, sizeof record.bytes);
  system_record_clear_unused(record.bytes);
  EXPECT_EQ(record.bytes[1461], 0xFF);
  EXPECT_EQ(record.bytes[1462], 0xFF);
  EXPECT_EQ(record.bytes[1463], 0x07);  // bits 16-18 kept
  // ASSERT stops at the first wrong byte instead of reporting up to 2632 of them.
  for (size_t i = 1464; i < 4096; ++i) ASSERT_EQ(record.bytes[i], 0) << i;
  EXPECT_EQ(record.bytes[1460], 0xFF);
}

}  // namespace
