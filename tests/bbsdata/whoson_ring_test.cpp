// Node rings in a real WHOSON.DAT.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/record_files.h"
#include "bbsdata/user_records.h"
#include "bbsdata/whoson_ring.h"
#include "testkit/testkit.h"
#include "user_tree.h"

namespace {

// Passes characters through the node rings and compares the outcome with the raw bytes of the
// file. A ring is 1024 bytes from offset 61 of the node's record, with the write position at 1089
// and the read position at 1091, low byte first. Putting advances the first, getting advances the
// second, and equal positions mean empty. The fixture starts with three zeroed nodes, and
// set_positions patches the file to begin a ring at its end or beyond it.
class WhosOnRing : public ::testing::Test {
 protected:
  void SetUp() override { tree.open_whoson(3); }
  std::string file() const { return testkit::read_file(tree.mwork("WHOSON.DAT")); }
  std::string node_record(int node) const {
    return file().substr(static_cast<size_t>(node - 1) * WHOSON_RECORD_SIZE, WHOSON_RECORD_SIZE);
  }
  static uint16_t u16(const std::string &rec, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(rec[at]) |
                                 (static_cast<uint8_t>(rec[at + 1]) << 8));
  }
  void set_positions(int node, uint16_t write, uint16_t read) const {
    std::string b = file();
    const size_t base = static_cast<size_t>(node - 1) * WHOSON_RECORD_SIZE;
    b[base + 1089] = static_cast<char>(write & 0xFF);
    b[base + 1090] = static_cast<char>(write >> 8);
    b[base + 1091] = static_cast<char>(read & 0xFF);
    b[base + 1092] = static_cast<char>(read >> 8);
    testkit::write_file(tree.mwork("WHOSON.DAT"), b);
  }
  UserTree tree;
};

TEST_F(WhosOnRing, EmptyRingGivesMinusOneAndWritesNothing) {
  std::string b = file();
  b[WHOSON_RECORD_SIZE + 2000] = 'r';  // reserved bytes left dirty
  testkit::write_file(tree.mwork("WHOSON.DAT"), b);
  EXPECT_FALSE(whoson_has_input(2));
  EXPECT_EQ(whoson_get_char(2), -1);
  // An update zeroes the reserved tail, so the surviving 'r' in node 2's record shows that an
  // empty get does not write at all.
  EXPECT_EQ(file(), b);
}

TEST_F(WhosOnRing, CharactersComeOutInOrderOnTheirNodeOnly) {
  EXPECT_EQ(whoson_put_string(2, "HI"), 2);
  EXPECT_TRUE(whoson_has_input(2));
  EXPECT_FALSE(whoson_has_input(1));
  EXPECT_FALSE(whoson_has_input(3));
  const std::string rec = node_record(2);
  EXPECT_EQ(rec.substr(61, 2), "HI");
  EXPECT_EQ(u16(rec, 1089), 2);
  EXPECT_EQ(u16(rec, 1091), 0);
  EXPECT_EQ(whoson_get_char(2), 'H');
  EXPECT_EQ(whoson_get_char(2), 'I');
  EXPECT_EQ(whoson_get_char(2), -1);
  // Read back as a signed char this would be -23, and FFh would look the same as the -1 of an
  // empty ring.
  EXPECT_EQ(whoson_put_char(2, 0xE9), 1);
  EXPECT_EQ(whoson_get_char(2), 0xE9);  // bytes come back as 0-255
}

TEST_F(WhosOnRing, PositionsWrapFrom1023ToZero) {
  // The character goes into the last ring byte, then the write position becomes 1024 mod 1024 = 0.
  // The read position is still 1023, so the ring counts as filled.
  set_positions(1, 1023, 1023);
  EXPECT_EQ(whoson_put_char(1, 'x'), 1);
  std::string rec = node_record(1);
  EXPECT_EQ(rec[61 + 1023], 'x');
  EXPECT_EQ(u16(rec, 1089), 0);
  EXPECT_EQ(whoson_get_char(1), 'x');
  rec = node_record(1);
  EXPECT_EQ(u16(rec, 1091), 0);
  EXPECT_FALSE(whoson_has_input(1));
}

TEST_F(WhosOnRing, UpdatesZeroTheReservedTailAndKeepTheName) {
  std::string b = file();
  b.replace(0, 8, "Joe User");
  b[1093] = 'r';
  b[WHOSON_RECORD_SIZE - 1] = 'r';
  testkit::write_file(tree.mwork("WHOSON.DAT"), b);
  whoson_put_char(1, 'a');
  const std::string rec = node_record(1);
  EXPECT_EQ(rec.substr(0, 9), std::string("Joe User\0", 9));
  // The tail runs from 1093 to the end of the 4096-byte record, 3003 bytes.
  EXPECT_EQ(rec.substr(1093), std::string(3003, '\0'));
}

TEST_F(WhosOnRing, AFullRingRefusesMoreAndLosesNothing) {
  const std::string text(1100, 'k');
  // One slot stays unused, since a 1024th character would make the positions equal and the ring
  // would look empty.
  EXPECT_EQ(whoson_put_string(3, text.c_str()), 1023);
  EXPECT_EQ(whoson_put_char(3, 'z'), 0);
  EXPECT_TRUE(whoson_has_input(3));
  int taken = 0;
  while (whoson_get_char(3) == 'k') ++taken;
  EXPECT_EQ(taken, 1023);
  // Both positions are now 1023, so this put also crosses the wrap.
  EXPECT_EQ(whoson_put_char(3, 'z'), 1);
  EXPECT_EQ(whoson_get_char(3), 'z');
}

TEST_F(WhosOnRing, PositionsOutsideTheRingAreTakenModulo1024) {
  // 1029 mod 1024 is 5, equal to the read position, hence empty. The next put stores 6, the
  // reduced value, not 1030.
  set_positions(1, 1024 + 5, 5);
  EXPECT_FALSE(whoson_has_input(1));
  EXPECT_EQ(whoson_put_char(1, 'q'), 1);
  EXPECT_EQ(u16(node_record(1), 1089), 6);
  EXPECT_EQ(whoson_get_char(1), 'q');
}

}  // namespace
