// Default creation of NODE.DAT: every default, the node numbering in
// SYSDAT1.DAT, and nodes created by several processes at once.
#include "bbsdata/node_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/system_record.h"
#include "bbsdata_fixture.h"

using bbsdata_test::BbsTree;
using bbsdata_test::hook_messages;

namespace {

// Creates nodes with node_create_default and judges them by the bytes on disk, not by the
// library's buffers. Two little-endian 16-bit values tie the files together: the node count at
// offset 1427 of SYSDAT1.DAT and the node's own number at offset 159 of its NODE.DAT. A new node
// raises the count and takes the new value as its number, so the system file has to exist first.
// The last test lets many processes compete for that count, where a lost update would show as a
// repeated number.
class DefaultNode : public BbsTree {
 protected:
  uint16_t system_node_count() {
    std::string file = testkit::read_file(host("BBS/SYSDAT1.DAT"));
    return le_get16(reinterpret_cast<const uint8_t *>(file.data()) + 1427);
  }
  uint16_t node_number(const std::string &node) {
    std::string file = testkit::read_file(host(node + "/NODE.DAT"));
    return le_get16(reinterpret_cast<const uint8_t *>(file.data()) + 159);
  }
};

TEST_F(DefaultNode, HoldsEveryDefault) {
  sysdat1_create_default();
  node_create_default();
  std::string file = testkit::read_file(host("NODE1/NODE.DAT"));
  ASSERT_EQ(file.size(), 4096u);
  // Pads the expected text with zeros to the field's width, so stray bytes behind the text fail
  // too: "ARQ" in 5 bytes is compared as ARQ and two zeros.
  auto text = [&](size_t offset, size_t width, const char *t) {
    std::string want(t);
    want.resize(width, '\0');
    EXPECT_EQ(file.substr(offset, width), want) << offset;
  };
  // The ^M is stored as two characters, a caret and an M, not as a carriage return.
  text(0, 81, "ATS0=0Q0E0M0V1H0S2=43X1^M");
  text(81, 5, "ARQ");
  text(86, 16, "ATZ^M");
  text(102, 16, "ATA^M");
  text(118, 16, "ATH0^M");
  text(134, 16, "ATH1^M");
  text(150, 9, "01/01/90");
  const auto *r = reinterpret_cast<const uint8_t *>(file.data());
  const uint16_t numbers[] = {1, 1, 5, 1, 0, 3, 0, 0};  // 159 (node 1) .. 173
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(le_get16(r + 159 + 2 * i), numbers[i]) << 159 + 2 * i;
  EXPECT_EQ(le_get32(r + 175), 2400u);
  EXPECT_EQ(file.substr(179, 10), std::string("\x20", 1) + std::string(9, '\0'));
  // 189 + 3907 = 4096, so the check reaches the record's last byte.
  EXPECT_EQ(file.substr(189), std::string(3907, '\0'));
  EXPECT_TRUE(hook_messages.empty());
}

TEST_F(DefaultNode, NodesAreNumberedInTurn) {
  sysdat1_create_default();
  EXPECT_EQ(system_node_count(), 0);
  node_create_default();
  EXPECT_EQ(node_number("NODE1"), 1);
  EXPECT_EQ(system_node_count(), 1);
  testkit::make_dirs(host("NODE2"));
  ASSERT_TRUE(bbs_data_set_directory(node_directory, "D:\\NODE2"));
  node_create_default();
  EXPECT_EQ(node_number("NODE2"), 2);
  EXPECT_EQ(system_node_count(), 2);
  node_create_default();  // exists: neither the node nor the count changes
  EXPECT_EQ(node_number("NODE2"), 2);
  EXPECT_EQ(system_node_count(), 2);
}

TEST_F(DefaultNode, CountingKeepsTheRestOfTheSystemRecordAndClearsItsUnusedBits) {
  sysdat1_create_default();
  std::string before = testkit::read_file(host("BBS/SYSDAT1.DAT"));
  before[1463] = static_cast<char>(0xFF);  // bits 16-23: 19-23 are not in use
  before[2000] = 'R';                      // reserved
  testkit::write_file(host("BBS/SYSDAT1.DAT"), before);
  node_create_default();
  std::string after = testkit::read_file(host("BBS/SYSDAT1.DAT"));
  // Bits 16 to 18 are in use and keep their value, so 0xFF becomes 0x07.
  EXPECT_EQ(static_cast<uint8_t>(after[1463]), 0x07);
  EXPECT_EQ(after[2000], '\0');
  // The two ranges leave out the count in bytes 1427 and 1428, which has to change, and end at
  // byte 1460, before the flag bits.
  EXPECT_EQ(after.substr(0, 1427), before.substr(0, 1427));
  EXPECT_EQ(after.substr(1429, 32), before.substr(1429, 32));
}

TEST_F(DefaultNode, MissingSystemFileIsReported) {
  node_create_default();
  ASSERT_FALSE(hook_messages.empty());
  EXPECT_EQ(hook_messages[0], "Possibly Corrupted Data File: D:\\BBS\\SYSDAT1.DAT");
  // A hold left set by the failed update would carry over to a later, unrelated transfer.
  EXPECT_EQ(hold_lock, 0);
}

TEST_F(DefaultNode, NodesCreatedByManyProcessesAtOnceGetDifferentNumbers) {
  sysdat1_create_default();
  constexpr int NODES = 16;
  int start_gate[2];
  ASSERT_EQ(::pipe(start_gate), 0);
  // Not "N" + ...: GCC 12 reports a false -Wrestrict overlap on it.
  auto node_dir = [](int n) { return std::string(1, 'N').append(std::to_string(n)); };
  std::vector<int> pids;
  pids.reserve(NODES);
  for (int n = 1; n <= NODES; ++n) {
    std::string dir = node_dir(n);
    testkit::make_dirs(host(dir));
    pids.push_back(bbsdata_test::start_child([dir, start_gate]() {
      ::close(start_gate[1]);
      char c = 0;
      // The read ends when the last write end is closed. Each child therefore closes its own copy
      // first, and the parent closes its copy after the last fork.
      while (::read(start_gate[0], &c, 1) > 0) {
      }  // every node starts at once when the gate closes
      share_retry_wait_ms = 1;
      share_retry_attempts = 60;
      bbs_data_set_directory(node_directory, ("D:\\" + dir).c_str());
      node_create_default();
      // The messages stay in the child's memory, so exit code 3 carries the failure to the parent.
      return hook_messages.empty() ? 0 : 3;
    }));
  }
  ::close(start_gate[0]);
  ::close(start_gate[1]);
  for (int pid : pids) EXPECT_EQ(bbsdata_test::wait_child(pid), 0);
  std::set<uint16_t> numbers;
  for (int n = 1; n <= NODES; ++n) numbers.insert(node_number(node_dir(n)));
  std::set<uint16_t> all;
  for (uint16_t n = 1; n <= NODES; ++n) all.insert(n);
  // Equal sets rule out both repeats and gaps: two nodes numbered 7 would leave at most fifteen
  // different numbers.
  EXPECT_EQ(numbers, all);
  EXPECT_EQ(system_node_count(), NODES);
}

}  // namespace
