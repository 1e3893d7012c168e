// The header searches: the 10, 20, 30 cases, the addressee search, and every
// key against a plain scan over files of several lengths.
#include "bbsdata/msg_search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bbsdata/record_files.h"
#include "bbsdata_fixture.h"
#include "support/message_header.h"

using bbsdata_test::BbsTree;

namespace {

// Writes header files with chosen message numbers and addressee hashes and compares three searches
// with known answers. Answers are record positions counted from 1, with -1 for not found, and the
// numbers ascend in each file written here. write_headers has to run before a search, because it
// also opens the file as the global msg_hdr_file that the searches work on. Fixed cases come
// first; the last test then checks keys on, between and outside the stored numbers against a
// linear scan.
class HeaderSearch : public BbsTree {
 protected:
  // M0001.HDR with one header per (number, to_hash) pair, opened.
  void write_headers(const std::vector<std::pair<int32_t, uint32_t>> &headers) {
    std::string bytes;
    for (const auto &[number, hash] : headers) {
      std::string header(MESSAGE_HEADER_SIZE, '\0');
      auto *h = reinterpret_cast<uint8_t *>(header.data());
      field_set_i32(h, message_header::message_number, number);
      field_set_u32(h, message_header::to_hash, hash);
      bytes += header;
    }
    testkit::write_file(host("BBS/MWORK/M0001.HDR"), bytes);
    ASSERT_NE(msg_hdr_open(1), 0);
  }
};

TEST_F(HeaderSearch, TenTwentyThirty) {
  write_headers({{10, 0}, {20, 0}, {30, 0}});
  EXPECT_EQ(msg_hdr_find(msg_hdr_file, 20), 2);
  EXPECT_EQ(field_i32(msg_hdr_file.record, message_header::message_number), 20);
  EXPECT_EQ(msg_hdr_find(msg_hdr_file, 25), -1);
  EXPECT_EQ(msg_hdr_find(msg_hdr_file, 10), 1);
  EXPECT_EQ(msg_hdr_find(msg_hdr_file, 30), 3);
  // The first number not below the key wins: 25 falls between 20 and 30 and gives record 3, while
  // 31 is above them all.
  EXPECT_EQ(msg_hdr_find_from(msg_hdr_file, 25), 3);
  EXPECT_EQ(msg_hdr_find_from(msg_hdr_file, 31), -1);
  EXPECT_EQ(msg_hdr_find_from(msg_hdr_file, -4), 1);
  EXPECT_EQ(msg_hdr_find_from(msg_hdr_file, 20), 2);
}

TEST_F(HeaderSearch, EmptyFileFindsNothing) {
  write_headers({});
  EXPECT_EQ(msg_hdr_find(msg_hdr_file, 1), -1);
  EXPECT_EQ(msg_hdr_find_from(msg_hdr_file, 1), -1);
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 0, 1), -1);
}

TEST_F(HeaderSearch, AddresseeSearchPassesOverOthersAndLowerNumbers) {
  write_headers({{3, 77}, {5, 9}, {8, 77}, {9, 9}, {12, 9}, {15, 77}});
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 77, 1), 1);
  // Record 1 has the hash but number 3 is below 4, and record 2 has another hash, so number 8 in
  // record 3 is the answer.
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 77, 4), 3);
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 77, 9), 6);
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 9, 10), 5);
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 77, 16), -1);
  EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 1234, 0), -1);
}

TEST_F(HeaderSearch, EveryKeyAgreesWithAPlainScan) {
  for (int length = 1; length <= 9; ++length) {
    std::vector<std::pair<int32_t, uint32_t>> headers;
    headers.reserve(length);
    // Length 3 gives the numbers 2, 5, 8 with hashes 0, 1, 0, leaving gaps for keys that match no
    // header.
    for (int i = 0; i < length; ++i) headers.emplace_back(3 * i + 2, static_cast<uint32_t>(i % 2));
    write_headers(headers);
    // Key 0 lies below the first number, 2, and the last keys lie above the highest, 3 * length -
    // 1.
    for (int32_t key = 0; key <= 3 * length + 3; ++key) {
      int32_t exact = -1;
      int32_t from = -1;
      int32_t to_odd = -1;
      // Going backwards leaves the lowest matching position in each variable. With 2, 5, 8 and key
      // 3, from becomes 3 and then 2, and to_odd ends as 2.
      for (int i = length - 1; i >= 0; --i) {
        if (headers[i].first == key) exact = i + 1;
        if (headers[i].first >= key) from = i + 1;
        if (headers[i].first >= key && headers[i].second == 1) to_odd = i + 1;
      }
      EXPECT_EQ(msg_hdr_find(msg_hdr_file, key), exact) << length << " " << key;
      EXPECT_EQ(msg_hdr_find_from(msg_hdr_file, key), from) << length << " " << key;
      EXPECT_EQ(msg_hdr_find_to(msg_hdr_file, 1, key), to_odd) << length << " " << key;
    }
  }
  EXPECT_TRUE(bbsdata_test::hook_messages.empty());
}

}  // namespace
