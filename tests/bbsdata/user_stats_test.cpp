// Posted and addressed counters on real USERS.DAT and USERS.SPM files.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "bbsdata/user_stats.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"
#include "user_tree.h"

namespace {

// Checks the counter updates by laying down raw bytes, calling the library and reading the files
// back, so the layout and the neighbouring records are tested along with the new value. The
// fixture makes three users and three conferences, which gives nine USERS.SPM records. A test
// plants a starting record with set_spm, runs an adjustment, and picks the counter out again with
// addressed. Both helpers go to the file, not to the library's record buffer.
constexpr uint16_t CONFERENCES = 3;

class UserStats : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.open_users({"Joe Sysop", "Mary Stone", "Pat Smith"});
    // Gives user 2, Mary Stone, a second name for the alias lookups. It has to follow open_users,
    // which creates both index files afresh and empty.
    index_insert(alias_idx, "Stoney", 2);
    // One record per user and conference. This call also sets conference_count, on which
    // users_spm_record_number depends.
    tree.open_spm(3 * CONFERENCES, CONFERENCES);
  }

  std::string spm_bytes() const { return testkit::read_file(tree.mwork("USERS.SPM")); }
  int16_t addressed(uint32_t user, int conference) const {
    const std::string b = spm_bytes();
    const size_t at = (users_spm_record_number(user, conference) - 1) * USERS_SPM_RECORD_SIZE;
    // The counter is stored low byte first. Without the unsigned casts a low byte of FFh could
    // sign-extend and swallow the high byte: FF 7F must give 32767, not -1.
    return static_cast<int16_t>(static_cast<uint8_t>(b[at + 8]) |
                                (static_cast<uint8_t>(b[at + 9]) << 8));
  }
  // `record` must be exactly one record long, or every later record in the file would shift.
  void set_spm(uint32_t user, int conference, const std::string &record) const {
    std::string b = spm_bytes();
    b.replace((users_spm_record_number(user, conference) - 1) * USERS_SPM_RECORD_SIZE,
              USERS_SPM_RECORD_SIZE, record);
    testkit::write_file(tree.mwork("USERS.SPM"), b);
  }

  // A fixture member, so each test gets its own temporary directory and a reset library before
  // SetUp runs.
  UserTree tree;
};

// With three conferences, user 2 starts at 3 * 1 + 1 = 4 and user 3 ends at 3 * 2 + 3 = 9.
TEST_F(UserStats, RecordNumberIsConferenceCountTimesUserLessOnePlusConference) {
  EXPECT_EQ(users_spm_record_number(1, 1), 1U);
  EXPECT_EQ(users_spm_record_number(2, 1), 4U);
  EXPECT_EQ(users_spm_record_number(3, 3), 9U);
}

struct AdjustCase {
  int16_t start;
  int16_t amount;
  int16_t result;
};

// UserStats already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AdjustAddressed : public UserStats, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustAddressed, AddsClampsAndKeepsTheBytesItDoesNotOwn) {
  const auto [start, amount, result] = GetParam();
  // Bytes 0-7 and 10-11 are the BBS's; flag bits 0-1 are in use, 2-7 cleared.
  std::string rec = "ABCDEFGH??kl\xFF";
  rec[8] = static_cast<char>(start & 0xFF);
  rec[9] = static_cast<char>((start >> 8) & 0xFF);
  set_spm(2, 2, rec);
  // Stoney is user 2, so conference 2 is record 3 * 1 + 2 = 5, which starts four records into the
  // file.
  user_adjust_addressed("Stoney", 2, amount);
  EXPECT_EQ(addressed(2, 2), result);
  const std::string b = spm_bytes();
  const std::string after = b.substr(4 * USERS_SPM_RECORD_SIZE, USERS_SPM_RECORD_SIZE);
  EXPECT_EQ(after.substr(0, 8), "ABCDEFGH");
  EXPECT_EQ(after.substr(10, 2), "kl");
  EXPECT_EQ(static_cast<uint8_t>(after[12]), 0x03);
  // No other record changed.
  std::string rest = b;
  rest.erase(4 * USERS_SPM_RECORD_SIZE, USERS_SPM_RECORD_SIZE);
  EXPECT_EQ(rest, std::string(8 * USERS_SPM_RECORD_SIZE, '\0'));
}

// The sum stays within 0 to 32767: 3 - 5 stops at 0, 100 - 32768 does too, and 32767 + 1 stays put
// where 16-bit arithmetic would wrap to -32768.
INSTANTIATE_TEST_SUITE_P(Amounts, AdjustAddressed,
                         ::testing::Values(AdjustCase{3, -5, 0}, AdjustCase{3, 2, 5},
                                           AdjustCase{3, -3, 0}, AdjustCase{0, 0, 0},
                                           AdjustCase{32767, 1, 32767}, AdjustCase{100, -32768, 0}),
                         [](const ::testing::TestParamInfo<AdjustCase> &i) {
                           // Test names may hold only letters, digits and underscores, so the
                           // minus sign of an amount such as -5 cannot appear as it is.
                           return testkit::param_number(i.param.start) + "_by_" +
                                  testkit::param_number(i.param.amount);
                         });

std::string reported;
// Keeps the format alone and ignores the arguments, which is why the test compares against text
// with %s still in it.
int record_report(const char *format, ...) {
  reported = format;
  return 0;
}

TEST_F(UserStats, ARecordTheFileDoesNotHoldIsReportedAndNothingWritten) {
  // Mary Stone (user 2) is in the index, but USERS.SPM ends after user 1.
  testkit::write_file(tree.mwork("USERS.SPM"),
                      std::string(CONFERENCES * USERS_SPM_RECORD_SIZE, '\0'));
  error_hook = record_report;
  reported.clear();
  // User 2, conference 1 is record 4, one past the three the file holds.
  user_adjust_addressed("Mary Stone", 1, 3);
  EXPECT_EQ(reported, "Possibly Corrupted Data File: %s");
  // hold_lock is global, so a value left set by the failed update would carry over into the next
  // record access.
  EXPECT_EQ(hold_lock, 0);
  EXPECT_EQ(spm_bytes(), std::string(CONFERENCES * USERS_SPM_RECORD_SIZE, '\0'));
  // EXPECT checks do not leave the test when they fail, so the default handler is put back even
  // then.
  error_hook = default_error_handler;
}

TEST_F(UserStats, UnknownNamesAreSkipped) {
  const std::string before = spm_bytes();
  user_adjust_addressed("Nobody", 1, 4);
  user_count_message("Nobody", "Somebody", 1);
  EXPECT_EQ(spm_bytes(), before);
}

TEST_F(UserStats, CountMessageUpdatesSenderAndAddressee) {
  // The sender's record carries undefined flag bits and a dirty tail.
  std::string users = testkit::read_file(tree.mwork("USERS.DAT"));
  users[1024 * 2 + 448] = 41;                       // Pat Smith has posted 41
  users[1024 * 2 + 458] = static_cast<char>(0xFF);  // bits 0-7
  users[1024 * 2 + 459] = static_cast<char>(0xFF);  // bits 8-15
  users[1024 * 2 + 467] = static_cast<char>(0xFF);  // bits 72-79
  users[1024 * 2 + 600] = 'x';                      // reserved
  testkit::write_file(tree.mwork("USERS.DAT"), users);

  // The sender is matched without regard to case and the addressee through the alias index.
  user_count_message("pat smith", "Stoney", 3);
  const std::string after = testkit::read_file(tree.mwork("USERS.DAT"));
  const std::string pat = after.substr(1024 * 2, 1024);
  EXPECT_EQ(static_cast<uint8_t>(pat[448]), 42);
  EXPECT_EQ(static_cast<uint8_t>(pat[458]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(pat[459]), 0x03);  // bits 8, 9 kept, 10-15 cleared
  // Covers both planted leftovers, the flag byte at 467 and the reserved byte at 600.
  EXPECT_EQ(pat.substr(460), std::string(1024 - 460, '\0'));
  EXPECT_EQ(pat.substr(0, 9), "Pat Smith");
  EXPECT_EQ(after.substr(0, 2048), users.substr(0, 2048));  // other users untouched
  EXPECT_EQ(addressed(2, 3), 1);
}

TEST_F(UserStats, AdjustAddressedForEveryUser) {
  set_spm(1, 1, std::string(8, '\0') + "\x07" + std::string(4, '\0'));
  users_adjust_addressed(1, -2);
  EXPECT_EQ(addressed(1, 1), 5);
  EXPECT_EQ(addressed(2, 1), 0);
  // User 2 stopped at 0 after the -2, so adding 4 gives 4 and not 2; user 1 goes 7, 5, 9.
  users_adjust_addressed(1, 4);
  EXPECT_EQ(addressed(1, 1), 9);
  EXPECT_EQ(addressed(2, 1), 4);
  EXPECT_EQ(addressed(3, 1), 4);
  EXPECT_EQ(addressed(3, 2), 0);
}

}  // namespace
