// The name hash, probing, insert, find and rename of the user indexes, and
// user_find through both indexes, on real index files of 65521 slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/name_hash.h"
#include "bbsdata/record_files.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "testkit/testkit.h"
#include "user_tree.h"

namespace {

struct HashCase {
  const char *name;
  int32_t hash;
};

class NameHash : public ::testing::TestWithParam<HashCase> {};

TEST_P(NameHash, MatchesTheBbs) {
  EXPECT_EQ(name_hash(GetParam().name), GetParam().hash) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameHash,
    ::testing::Values(HashCase{"", 0}, HashCase{"A", 65}, HashCase{"a", 65}, HashCase{"ab", 16706},
                      HashCase{"AB", 16706},
                      // (16706 * 256 + 67) mod 65521
                      HashCase{"ABC", 17938},
                      // FFh counts as -1 and the remainder keeps its sign.
                      HashCase{"\xFF", -1}, HashCase{"\xFF\xFF", -257},
                      // Bytes above 7Fh other than FFh count as themselves; only a-z fold.
                      HashCase{"\xE9", 0xE9}, HashCase{"{", '{'}),
    [](const ::testing::TestParamInfo<HashCase> &i) {
      std::string name;
      for (const char *p = i.param.name; *p != 0; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (std::isalnum(byte)) {
          name += *p;
        } else {
          name += 'x';  // gcc 12's -Wrestrict misfires on "x" + std::string
          name += std::to_string(byte);
        }
      }
      return name.empty() ? std::string("empty") : name;
    });

TEST(IndexSlots, HomeSlotAndWrap) {
  EXPECT_EQ(index_home_slot(""), 1);
  EXPECT_EQ(index_home_slot("A"), 66);
  EXPECT_EQ(index_home_slot("ab"), 16707);
  // A negative hash still names a real slot.
  EXPECT_EQ(index_home_slot("\xFF"), 65521);
  EXPECT_EQ(index_next_slot(65520), 65521);
  EXPECT_EQ(index_next_slot(65521), 1);
  EXPECT_EQ(index_previous_slot(1), 65521);
  EXPECT_TRUE(index_names_equal("Joe Sysop", "JOE sysop"));
  EXPECT_FALSE(index_names_equal("Joe", "Joe "));
  EXPECT_FALSE(index_names_equal("\xE9", "\xC9"));  // only A-Z fold
}

// Names whose home slot is `slot`, found by search.
std::vector<std::string> names_with_home(uint16_t slot, size_t wanted) {
  std::vector<std::string> found;
  for (int n = 0; n < 10000000 && found.size() < wanted; ++n) {
    const std::string name = "User " + std::to_string(n);
    if (index_home_slot(name.c_str()) == slot) found.push_back(name);
  }
  return found;
}

std::string slot_text(const UserTree &tree, const char *file, uint16_t slot) {
  const std::string bytes = testkit::read_file(tree.mwork(file));
  return bytes.substr((slot - 1) * INDEX_RECORD_SIZE, INDEX_RECORD_SIZE);
}

TEST(UserIndex, InsertStoresNameNumberAndZeroTail) {
  UserTree tree;
  tree.open_empty_indexes();
  const uint16_t s = index_insert(users_idx, "Joe Sysop", 7);
  EXPECT_EQ(s, index_home_slot("Joe Sysop"));
  std::string expected(INDEX_RECORD_SIZE, '\0');
  expected.replace(0, 9, "Joe Sysop");
  expected[61] = 7;
  EXPECT_EQ(slot_text(tree, "USERS.IDX", s), expected);
  EXPECT_EQ(index_find(users_idx, "JOE SYSOP"), s);
  EXPECT_EQ(index_find(users_idx, "joe sysop"), s);
  EXPECT_EQ(index_find(users_idx, "Joe Sysop2"), 0);
  EXPECT_EQ(index_find(alias_idx, "Joe Sysop"), 0);
  // The index file keeps its size: slots are rewritten, never appended.
  EXPECT_EQ(index_count(users_idx), INDEX_SLOTS);
}

TEST(UserIndex, CollisionsProbeOnAndWrapFromTheLastSlotToTheFirst) {
  UserTree tree;
  tree.open_empty_indexes();
  const auto names = names_with_home(65521, 3);
  ASSERT_EQ(names.size(), 3U);
  EXPECT_EQ(index_insert(users_idx, names[0].c_str(), 1), 65521);
  EXPECT_EQ(index_insert(users_idx, names[1].c_str(), 2), 1);
  EXPECT_EQ(index_insert(users_idx, names[2].c_str(), 3), 2);
  EXPECT_EQ(index_find(users_idx, names[2].c_str()), 2);
  EXPECT_EQ(field_u16(users_idx.record, user_index_record::user_number), 3);
  EXPECT_EQ(index_find(users_idx, names[1].c_str()), 1);

  // Removing the entry in slot 65521 pulls the chain back across the wrap.
  ASSERT_NE(index_rename(users_idx, names[0].c_str(), "Moved Away"), 0);
  EXPECT_EQ(index_find(users_idx, names[1].c_str()), 65521);
  EXPECT_EQ(index_find(users_idx, names[2].c_str()), 1);
  EXPECT_EQ(user_find(names[2].c_str()), 3);
  EXPECT_EQ(user_find("Moved Away"), 1);
}

TEST(UserIndex, FindStopsAtTheFirstFreeSlot) {
  UserTree tree;
  tree.open_empty_indexes();
  const auto names = names_with_home(500, 2);
  ASSERT_EQ(index_insert(users_idx, names[0].c_str(), 1), 500);
  ASSERT_EQ(index_insert(users_idx, names[1].c_str(), 2), 501);
  // An entry cleared by hand leaves a hole before the second name.
  std::memset(users_idx.record, 0, INDEX_RECORD_SIZE);
  index_write(users_idx, 500);
  EXPECT_EQ(index_find(users_idx, names[1].c_str()), 0);
  EXPECT_EQ(user_find(names[1].c_str()), -1);
}

TEST(UserIndex, RenameKeepsTheNumberAndEveryOtherEntryReachable) {
  UserTree tree;
  tree.open_empty_indexes();
  // Slot 900: A (home 900), B (home 900) at 901, C (home 899, probed past
  // 899 and 900) at 902, D (home 900) at 903; slot 899 holds E.
  const auto home899 = names_with_home(899, 2);
  const auto home900 = names_with_home(900, 3);
  ASSERT_EQ(index_insert(users_idx, home899[0].c_str(), 5), 899);  // E
  ASSERT_EQ(index_insert(users_idx, home900[0].c_str(), 1), 900);  // A
  ASSERT_EQ(index_insert(users_idx, home900[1].c_str(), 2), 901);  // B
  ASSERT_EQ(index_insert(users_idx, home899[1].c_str(), 3), 902);  // C
  ASSERT_EQ(index_insert(users_idx, home900[2].c_str(), 4), 903);  // D

  const uint16_t s = index_rename(users_idx, home900[1].c_str(), "Renamed User");
  ASSERT_NE(s, 0);
  EXPECT_EQ(index_find(users_idx, home900[1].c_str()), 0);
  ASSERT_EQ(index_find(users_idx, "renamed user"), s);
  EXPECT_EQ(field_u16(users_idx.record, user_index_record::user_number), 2);
  const std::pair<const std::string *, int> others[] = {
      {&home899[0], 5}, {&home900[0], 1}, {&home899[1], 3}, {&home900[2], 4}};
  for (const auto &[name, number] : others) {
    EXPECT_EQ(user_find(name->c_str()), number) << *name;
  }
  // The chain closed up: C moved into B's slot, D into C's, 903 is free.
  EXPECT_EQ(index_find(users_idx, home899[1].c_str()), 901);
  EXPECT_EQ(index_find(users_idx, home900[2].c_str()), 902);
  EXPECT_EQ(slot_text(tree, "USERS.IDX", 903)[0], '\0');

  EXPECT_EQ(index_rename(users_idx, "Nobody Here", "Someone"), 0);
}

TEST(UserIndex, AFullIndexGivesUpAfterEverySlot) {
  UserTree tree;
  std::string bytes(static_cast<size_t>(INDEX_SLOTS) * INDEX_RECORD_SIZE, '\0');
  for (uint32_t s = 0; s < INDEX_SLOTS; ++s) bytes[s * INDEX_RECORD_SIZE] = 'x';
  testkit::write_file(tree.mwork("USERS.IDX"), bytes);
  index_open(0);
  const uint64_t before = index_probe_count;
  EXPECT_EQ(index_find(users_idx, "Missing Name"), 0);
  EXPECT_EQ(index_probe_count - before, INDEX_SLOTS);
  EXPECT_EQ(index_insert(users_idx, "Missing Name", 9), 0);
  EXPECT_EQ(testkit::read_file(tree.mwork("USERS.IDX")), bytes);
}

TEST(UserIndex, RefusesWhatCouldNotBeFoundAgain) {
  UserTree tree;
  EXPECT_EQ(index_find(users_idx, "Joe"), 0);  // not open
  EXPECT_EQ(index_insert(users_idx, "Joe", 1), 0);
  EXPECT_EQ(user_find("Joe"), -1);
  tree.open_empty_indexes();
  const std::string sixty(60, 'N');
  const std::string sixty_one(61, 'N');
  EXPECT_NE(index_insert(users_idx, sixty.c_str(), 1), 0);
  EXPECT_EQ(user_find(sixty.c_str()), 1);
  EXPECT_EQ(index_insert(users_idx, sixty_one.c_str(), 2), 0);
  EXPECT_EQ(index_rename(users_idx, sixty.c_str(), sixty_one.c_str()), 0);
  EXPECT_EQ(user_find(sixty.c_str()), 1);
}

TEST(UserFind, LooksInTheUserIndexThenTheAliasIndex) {
  UserTree tree;
  tree.open_empty_indexes();
  index_insert(users_idx, "Mary Stone", 3);
  index_insert(alias_idx, "Stoney", 3);
  index_insert(alias_idx, "Mary Stone", 9);  // the user index wins
  index_insert(alias_idx, "Night Owl", 12);
  EXPECT_EQ(user_find("mary stone"), 3);
  EXPECT_EQ(user_find("STONEY"), 3);
  EXPECT_EQ(user_find("Night Owl"), 12);
  EXPECT_EQ(user_find("Day Owl"), -1);
  EXPECT_EQ(user_find(""), -1);
}

}  // namespace
