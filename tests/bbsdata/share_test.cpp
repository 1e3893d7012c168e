// Shared opens, region-locked transfers and whole-file operations, checked
// against locks held by other real processes.
#include "bbsdata/share.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bbsdata_fixture.h"
#include "testkit/param_name.h"

using bbsdata_test::BbsTree;
using bbsdata_test::LockHolder;
using bbsdata_test::other_process_can_lock;

namespace {

// Checks shared opens, region-locked transfers and whole-file operations while LockHolder keeps
// the file, or a range of it, busy from another process. Each test built on the Share fixture
// starts with a fresh 20-byte file open in deny-none mode. A test typically places the position,
// makes one call and then judges it by the return value, by share_wait_count, by the bytes in the
// file and by whether another process can lock the region afterwards. The WholeFile tests reuse
// that fixture to run one scenario for several operations, while the path_join tests need no file
// at all.
class Share : public BbsTree {
 protected:
  void SetUp() override {
    BbsTree::SetUp();
    path = host("BBS/DATA.BIN");
    // Digits fill offsets 0-9 and letters 10-19, so the content shows which offset a byte came
    // from. The regions used by the tests depend on this length of 20.
    testkit::write_file(path, "0123456789abcdefghij");
    stream = shared_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_NONE);
    ASSERT_NE(stream, nullptr);
  }
  void TearDown() override {
    // A test that closes the stream itself must also set it to null, or it would be closed twice
    // here. It is null as well when the open in SetUp failed.
    if (stream != nullptr) std::fclose(stream);
    BbsTree::TearDown();
  }
  std::string path;
  FILE *stream = nullptr;
};

TEST_F(Share, MissingFileFailsAtOnceWithoutWaiting) {
  EXPECT_EQ(shared_fopen(host("BBS/NOPE.DAT").c_str(), "rb", DOS_SHARE_DENY_NONE), nullptr);
  EXPECT_EQ(shared_fopen(host("NODIR/NOPE.DAT").c_str(), "rb", DOS_SHARE_DENY_NONE), nullptr);
  // A missing file or directory is not a sharing violation, so the open must give up without one
  // wait.
  EXPECT_EQ(share_wait_count, 0u);
}

TEST_F(Share, SharingViolationIsRetriedEveryAttemptThenFails) {
  // The fixture's own open has to go first, so that the deny-all open in the other process does
  // not meet it.
  std::fclose(stream);
  stream = nullptr;
  LockHolder holder = LockHolder::sharing(path, DOS_SHARE_DENY_ALL);
  EXPECT_EQ(shared_fopen(path.c_str(), "rb", DOS_SHARE_DENY_NONE), nullptr);
  // A wait after every failed attempt, the last one included.
  EXPECT_EQ(share_wait_count, share_retry_attempts);
}

TEST_F(Share, SharingViolationThatEndsWithinTheAttemptsOpens) {
  // Up to 60 waits of 25 ms allow 1500 ms, well beyond the 300 given to the holder, so the open
  // succeeds after some waits but before the attempts run out.
  share_retry_wait_ms = 25;
  share_retry_attempts = 60;
  std::fclose(stream);
  stream = nullptr;
  LockHolder holder = LockHolder::sharing(path, DOS_SHARE_DENY_ALL, 300);
  FILE *f = shared_fopen(path.c_str(), "rb", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(share_wait_count, 0u);
  std::fclose(f);
}

struct JoinCase {
  const char *directory;
  const char *name;
  const char *joined;
};

class PathJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(PathJoin, JoinsWithOneBackslash) {
  char out[PATH_JOIN_SIZE];
  ASSERT_EQ(path_join(out, sizeof out, GetParam().directory, GetParam().name), out);
  EXPECT_STREQ(out, GetParam().joined);
}

// A backslash is added unless the directory already ends in one. An empty directory still gets it,
// a backslash inside the name is kept, and forward slashes are neither converted nor taken as a
// reason to leave the backslash out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathJoin,
    ::testing::Values(JoinCase{"C:\\BBS", "SYSDAT1.DAT", "C:\\BBS\\SYSDAT1.DAT"},
                      JoinCase{"C:\\BBS\\", "SYSDAT1.DAT", "C:\\BBS\\SYSDAT1.DAT"},
                      JoinCase{"", "SYSDAT1.DAT", "\\SYSDAT1.DAT"},
                      JoinCase{"C:\\BBS", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
                      JoinCase{"/srv/bbs", "SYSDAT1.DAT", "/srv/bbs\\SYSDAT1.DAT"}),
    [](const ::testing::TestParamInfo<JoinCase> &i) {
      return testkit::param_name(std::string(i.param.directory) + "+" + i.param.name);
    });

TEST(PathJoinLimit, ResultThatDoesNotFitLeavesAnEmptyOutput) {
  // Six characters of directory, the backslash and eight of name make 15, and the NUL takes the
  // 16th byte. With a ninth character in the name, 17 bytes would be needed.
  char out[16];
  EXPECT_NE(path_join(out, sizeof out, "C:\\BBS", "ABCDEFGH"), nullptr);  // 15 characters
  EXPECT_EQ(path_join(out, sizeof out, "C:\\BBS", "ABCDEFGHI"), nullptr);
  EXPECT_STREQ(out, "");
}

TEST_F(Share, FileLengthKeepsThePosition) {
  std::fseek(stream, 7, SEEK_SET);
  EXPECT_EQ(file_length(stream), 20);
  EXPECT_EQ(std::ftell(stream), 7);
}

TEST_F(Share, TransfersLockOnlyTheirBytesAndReleaseThem) {
  // The read covers 10-14 and the write 15-19, right beside the held bytes, so a lock even one
  // byte too wide at the front of the read would show up as waits.
  LockHolder holder(path, 0, 10);  // another node uses bytes 0-9
  char buf[5] = {};
  std::fseek(stream, 10, SEEK_SET);
  EXPECT_EQ(locked_fread(buf, 5, 1, stream), 1u);
  EXPECT_EQ(std::memcmp(buf, "abcde", 5), 0);
  // The read has already left the position at 15, but C requires a repositioning between reading
  // and writing on an update stream.
  std::fseek(stream, 15, SEEK_SET);
  EXPECT_EQ(locked_fwrite("VWXYZ", 5, 1, stream), 1u);
  EXPECT_EQ(share_wait_count, 0u);
  // The holder must let go first, because its own lock on 0-9 would make the check of 0-19 fail.
  holder.release();
  EXPECT_TRUE(other_process_can_lock(path, 0, 20));
  // The stream is still open here, so the comparison also shows that the written bytes have left
  // its buffer.
  EXPECT_EQ(testkit::read_file(path), "0123456789abcdeVWXYZ");
}

TEST_F(Share, RegionHeldPastTheRetryPeriodFailsAfterTheAttempts) {
  // Only bytes 4 and 5 are held, yet they lie inside the transfer of 0-7, so a partial overlap is
  // enough to refuse all of it.
  LockHolder holder(path, 4, 2);
  char buf[8] = {};
  std::fseek(stream, 0, SEEK_SET);
  EXPECT_EQ(locked_fread(buf, 8, 1, stream), 0u);
  EXPECT_EQ(locked_io_status, LOCKED_IO_NO_LOCK);
  EXPECT_EQ(share_wait_count, share_retry_attempts);
  std::fseek(stream, 0, SEEK_SET);
  EXPECT_EQ(locked_fwrite("XXXXXXXX", 8, 1, stream), 0u);
  // The counter runs on from the failed read, so the failed write brings it to twice the attempts.
  EXPECT_EQ(share_wait_count, 2u * share_retry_attempts);
  holder.release();
  EXPECT_EQ(testkit::read_file(path), "0123456789abcdefghij");  // nothing written
  EXPECT_TRUE(other_process_can_lock(path, 0, 20));             // and no lock left behind
}

// Without the fixture this reads the settings as the program has them: 60 waits of 1000 ms, a full
// minute. Tests that change them must have them restored before this one runs in the same process.
TEST(ShareSettings, ProgramsWaitOneSecondSixtyTimes) {
  EXPECT_EQ(share_retry_wait_ms, 1000u);
  EXPECT_EQ(share_retry_attempts, 60);
}

TEST_F(Share, WithoutShareNothingIsLocked) {
  share_loaded = 0;
  LockHolder holder(path, 0, 20);
  char buf[4] = {};
  std::fseek(stream, 0, SEEK_SET);
  EXPECT_EQ(locked_fread(buf, 4, 1, stream), 1u);
  EXPECT_EQ(locked_fwrite("WXYZ", 4, 1, stream), 1u);
  std::fseek(stream, 0, SEEK_SET);
  // Byte 0 is still '0' because the write followed the read at offset 4.
  EXPECT_EQ(locked_fgetc(stream), '0');
  EXPECT_EQ(share_wait_count, 0u);
}

TEST_F(Share, ZeroLengthTransferTakesNoLock) {
  // The whole file is held, so any attempt to lock would show up as waits. Zero is tried once as
  // the size and once as the count.
  LockHolder holder(path, 0, 20);
  char buf[1];
  EXPECT_EQ(locked_fread(buf, 0, 1, stream), 0u);
  EXPECT_EQ(locked_fwrite(buf, 1, 0, stream), 0u);
  EXPECT_EQ(share_wait_count, 0u);
}

TEST_F(Share, HeldLockLastsFromTheReadToTheWrite) {
  char buf[4] = {};
  // With hold_lock set, a successful read keeps its region locked, and the write that follows
  // releases it and clears the flag. No other process can then change the bytes between the two.
  hold_lock = 1;
  std::fseek(stream, 8, SEEK_SET);
  ASSERT_EQ(locked_fread(buf, 4, 1, stream), 1u);
  EXPECT_EQ(hold_lock, 1);
  EXPECT_FALSE(other_process_can_lock(path, 8, 4));
  EXPECT_TRUE(other_process_can_lock(path, 12, 4));
  // The read moved the position to 12, so it must go back for the write to cover the locked bytes
  // 8-11.
  std::fseek(stream, 8, SEEK_SET);
  ASSERT_EQ(locked_fwrite("HELD", 4, 1, stream), 1u);
  EXPECT_EQ(hold_lock, 0);
  EXPECT_TRUE(other_process_can_lock(path, 8, 4));
  EXPECT_EQ(testkit::read_file(path), "01234567HELDcdefghij");
}

TEST_F(Share, ShortReadKeepsNoHeldLock) {
  char buf[8] = {};
  hold_lock = 1;
  std::fseek(stream, 16, SEEK_SET);
  EXPECT_EQ(locked_fread(buf, 8, 1, stream), 0u);  // only 4 bytes are there
  // No write will follow a failed read, so the lock on 16-23 has to go at once even though
  // hold_lock asked to keep it.
  EXPECT_TRUE(other_process_can_lock(path, 16, 8));
}

// The whole-file operations, each with the failure result it gives when
// another process holds part of the file.
struct WholeFileCase {
  const char *name;
  std::function<bool(FILE *)> works;   // the operation succeeds on a free file
  std::function<bool(FILE *)> failed;  // it reports the lock failure
};

// Share already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class WholeFile : public Share, public ::testing::WithParamInterface<WholeFileCase> {};

TEST_P(WholeFile, WorksOnAFreeFileAndFailsWhenAnyPartIsHeld) {
  std::fseek(stream, 0, SEEK_SET);
  EXPECT_TRUE(GetParam().works(stream));
  EXPECT_TRUE(other_process_can_lock(path, 0, 64));  // released again
  // Only the last byte is held, while the operations work at the front of the file. Failing here
  // shows that they lock the file as a whole.
  LockHolder holder(path, 19, 1);
  std::fseek(stream, 0, SEEK_SET);
  share_wait_count = 0;
  EXPECT_TRUE(GetParam().failed(stream));
  EXPECT_EQ(share_wait_count, share_retry_attempts);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, WholeFile,
    ::testing::Values(WholeFileCase{"fgetc", [](FILE *f) { return locked_fgetc(f) == '0'; },
                                    [](FILE *f) { return locked_fgetc(f) == -1; }},
                      WholeFileCase{"fputc", [](FILE *f) { return locked_fputc('#', f) == '#'; },
                                    [](FILE *f) { return locked_fputc('#', f) == -1; }},
                      WholeFileCase{"fgets",
                                    [](FILE *f) {
                                      char line[8];
                                      return locked_fgets(line, sizeof line, f) != nullptr &&
                                             std::strcmp(line, "0123456") == 0;
                                    },
                                    [](FILE *f) {
                                      char line[8];
                                      return locked_fgets(line, sizeof line, f) == nullptr;
                                    }},
                      WholeFileCase{"fputs", [](FILE *f) { return locked_fputs("ab", f) >= 0; },
                                    [](FILE *f) { return locked_fputs("ab", f) == -1; }},
                      WholeFileCase{"fprintf",
                                    [](FILE *f) { return locked_fprintf(f, "%d", 42) == 2; },
                                    [](FILE *f) { return locked_fprintf(f, "%d", 42) == -1; }},
                      WholeFileCase{"read_string",
                                    [](FILE *f) {
                                      char text[5];
                                      return std::strcmp(locked_read_string(text, 4, f), "0123") ==
                                             0;
                                    },
                                    [](FILE *f) {
                                      // Filled beforehand, so that the empty string must come from
                                      // the call. A lock failure looks the same as the end of the
                                      // file for this operation.
                                      char text[5] = "zzzz";
                                      return std::strcmp(locked_read_string(text, 4, f), "") == 0;
                                    }}),
    [](const ::testing::TestParamInfo<WholeFileCase> &param_info) {
      return param_info.param.name;
    });

TEST_F(Share, WholeFileOperationOnAnEmptyFileTakesNoLock) {
  std::string empty = host("BBS/EMPTY.TXT");
  testkit::write_file(empty, "");
  FILE *f = shared_fopen(empty.c_str(), "r+b", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  // A file of length zero has no bytes to lock, so a lock held beyond its end does not delay the
  // write.
  LockHolder holder(empty, 0, 100);
  EXPECT_GE(locked_fputs("first", f), 0);
  EXPECT_EQ(share_wait_count, 0u);
  std::fclose(f);
  EXPECT_EQ(testkit::read_file(empty), "first");
}

TEST_F(Share, ReadStringStopsAtNulAtMaximumAndAtTheEnd) {
  std::string strings = host("BBS/STRINGS.DAT");
  // The length of 19 is given because the literal contains NULs. With a maximum of 5, "three-long"
  // comes back in two parts, and neither part consumes the NUL behind it, so the next call returns
  // an empty string.
  testkit::write_file(strings, std::string("one\0three-long\0tail", 19));
  FILE *f = shared_fopen(strings.c_str(), "rb", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  char text[6];
  EXPECT_STREQ(locked_read_string(text, 5, f), "one");
  EXPECT_STREQ(locked_read_string(text, 5, f), "three");
  EXPECT_STREQ(locked_read_string(text, 5, f), "-long");
  EXPECT_STREQ(locked_read_string(text, 5, f), "");  // the NUL after "-long"
  EXPECT_STREQ(locked_read_string(text, 5, f), "tail");
  EXPECT_STREQ(locked_read_string(text, 5, f), "");
  std::fclose(f);
}

}  // namespace
