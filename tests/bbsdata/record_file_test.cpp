// Record files: creation of missing files, counts, checks, the stored path,
// records that cannot exist, and transfers that wait out other processes.
#include "bbsdata/record_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata_fixture.h"
#include "support/conference_record.h"

using bbsdata_test::BbsTree;
using bbsdata_test::hook_messages;
using bbsdata_test::LockHolder;

namespace {

using RecordFiles = BbsTree;

// Exercises the record file layer through its open, count, check, read, write and close calls, and
// judges it by the bytes on disk and by hook_messages. Each family has one global RecordFile whose
// record buffer carries the data: a read fills it and a write sends it out, at positions counted
// from 1. The transfers' results are not used here, so a failure is seen as a message and an
// unchanged buffer or file. Lock and creation races run in real processes, and the Family cases
// repeat one set of steps for each kind of file.
const char CORRUPTED_SYSDAT1[] = "Possibly Corrupted Data File: D:\\BBS\\SYSDAT1.DAT";
const char CORRUPTED_MCONF[] = "Possibly Corrupted Data File: D:\\BBS\\MWORK\\MCONF.DAT";

// Fills record i with the digit i, so a transfer at the wrong position shows as a wrong byte:
// records(2, 1024) is 1024 times '1' and then 1024 times '2'. Counts above 9 would run past the
// digits.
std::string records(int count, uint32_t size) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += std::string(size, static_cast<char>('0' + i));
  return bytes;
}

TEST_F(RecordFiles, MissingFileIsCreatedEmptyThenReportedAsPossiblyCorrupted) {
  ASSERT_NE(sysdat1_open(), 0);
  EXPECT_TRUE(testkit::file_exists(host("BBS/SYSDAT1.DAT")));
  EXPECT_EQ(testkit::read_file(host("BBS/SYSDAT1.DAT")), "");
  // Creating the file is no error, so a caller that needs a record learns of its absence from the
  // check, not from the open.
  EXPECT_EQ(sysdat1_count(), 0u);
  EXPECT_TRUE(hook_messages.empty());
  sysdat1_check(1);
  ASSERT_EQ(hook_messages.size(), 1u);
  EXPECT_EQ(hook_messages[0], CORRUPTED_SYSDAT1);
}

TEST_F(RecordFiles, PartialRecordIsNotCountedNorRead) {
  // 2560 bytes: 2560 / 1024 gives 2 records with 512 bytes over.
  testkit::write_file(host("BBS/MWORK/MCONF.DAT"), records(2, 1024) + std::string(512, '3'));
  ASSERT_NE(mconf_open(), 0);
  EXPECT_EQ(mconf_count(), 2u);
  mconf_check(2);
  EXPECT_TRUE(hook_messages.empty());
  mconf_check(3);
  mconf_read(3);  // half a record: it can never be read, so no endless retry
  // The check and the read of record 3 report once each, which makes two messages.
  ASSERT_EQ(hook_messages.size(), 2u);
  EXPECT_EQ(hook_messages[1], CORRUPTED_MCONF);
  mconf_read(2);
  EXPECT_EQ(mconf_file.record[0], '2');
  // The last byte is checked as well as the first, so a transfer cut short would show.
  EXPECT_EQ(mconf_file.record[1023], '2');
}

TEST_F(RecordFiles, ClosedFileCountsNothingAndTransfersNothing) {
  // Marks the buffer, so that a read touching it in spite of the closed file would be noticed.
  mconf_file.record[0] = 'k';
  EXPECT_EQ(mconf_count(), 0u);
  mconf_check(5);
  mconf_read(1);
  mconf_write(1);
  mconf_close();
  EXPECT_TRUE(hook_messages.empty());
  EXPECT_EQ(mconf_file.record[0], 'k');
  // A write to a closed file must not create it either.
  EXPECT_FALSE(testkit::file_exists(host("BBS/MWORK/MCONF.DAT")));
}

TEST_F(RecordFiles, StoredPathIsUpperCaseAndFindsLowerCaseFiles) {
  ASSERT_TRUE(bbs_data_set_directory(main_directory, "d:\\bbs"));
  testkit::write_file(host("BBS/MWORK/mconf.dat"), records(1, 1024));
  ASSERT_NE(mconf_open(), 0);
  EXPECT_STREQ(mconf_file.path, "D:\\BBS\\MWORK\\MCONF.DAT");
  EXPECT_EQ(mconf_count(), 1u);
  // On a case-sensitive host, an upper-case file here would mean that the open had made a second,
  // empty one beside the existing file.
  EXPECT_FALSE(testkit::file_exists(host("BBS/MWORK/MCONF.DAT")));
  ASSERT_NE(sysdat1_open(), 0);
  EXPECT_STREQ(sysdat1_file.path, "D:\\BBS\\SYSDAT1.DAT");
  EXPECT_TRUE(testkit::file_exists(host("BBS/SYSDAT1.DAT")));
}

TEST_F(RecordFiles, WritesLandAtTheirRecordAndReadBack) {
  ASSERT_NE(mconf_open(), 0);
  std::memset(mconf_file.record, 'c', MCONF_RECORD_SIZE);
  mconf_write(3);  // beyond the end: the file grows, earlier records zero
  std::memset(mconf_file.record, 'a', MCONF_RECORD_SIZE);
  mconf_write(1);
  // Record 3 starts at (3 - 1) * 1024 = 2048. The later write of record 1 must neither shorten the
  // file nor disturb that record.
  EXPECT_EQ(testkit::read_file(host("BBS/MWORK/MCONF.DAT")),
            std::string(1024, 'a') + std::string(1024, '\0') + std::string(1024, 'c'));
  mconf_read(3);
  EXPECT_EQ(mconf_file.record[500], 'c');
  mconf_read(2);
  EXPECT_EQ(mconf_file.record[500], '\0');
  EXPECT_TRUE(hook_messages.empty());
}

// The name becomes part of the test's name, where googletest takes only letters, digits and
// underscores.
struct ImpossibleCase {
  const char *name;
  std::function<void()> transfer;
};

// BbsTree already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ImpossibleRecord : public BbsTree, public ::testing::WithParamInterface<ImpossibleCase> {};

TEST_P(ImpossibleRecord, IsReportedOnceAndChangesNothing) {
  std::string bytes = records(2, 1024);
  testkit::write_file(host("BBS/MWORK/MCONF.DAT"), bytes);
  ASSERT_NE(mconf_open(), 0);
  GetParam().transfer();
  // A single message also shows that the transfer gives up at once, since waiting and trying again
  // cannot make the record exist.
  ASSERT_EQ(hook_messages.size(), 1u);
  EXPECT_EQ(hook_messages[0], CORRUPTED_MCONF);
  EXPECT_EQ(testkit::read_file(host("BBS/MWORK/MCONF.DAT")), bytes);
  // Matters for the held read, which sets the hold and then fails: the hold has to end with the
  // failure.
  EXPECT_EQ(hold_lock, 0);
}

// The file has two records, so 3 and 9 lie beyond its end, and 0 has no place because positions
// start at 1. Record 0x400000 starts at 4294966272, which still fits 32 bits, but ends at 4194304
// * 1024 = 4294967296, which does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImpossibleRecord,
    ::testing::Values(ImpossibleCase{"ReadZero", []() { mconf_read(0); }},
                      ImpossibleCase{"WriteZero", []() { mconf_write(0); }},
                      ImpossibleCase{"ReadBeyondTheEnd", []() { mconf_read(3); }},
                      ImpossibleCase{"HeldReadBeyondTheEnd",
                                     []() {
                                       hold_lock = 1;
                                       mconf_read(9);
                                     }},
                      ImpossibleCase{"WriteBeyondFourGigabytes", []() { mconf_write(0x400000); }}),
    [](const ::testing::TestParamInfo<ImpossibleCase> &param_info) {
      return param_info.param.name;
    });

TEST_F(RecordFiles, UnopenableFileGoesThroughTheHookAndStaysClosed) {
  ASSERT_TRUE(bbs_data_set_directory(main_directory, "D:\\NOWHERE"));
  EXPECT_EQ(sysdat1_open(), 0);  // the hook's result
  ASSERT_EQ(hook_messages.size(), 1u);
  EXPECT_EQ(hook_messages[0], "Unable to open: D:\\NOWHERE\\SYSDAT1.DAT");
  EXPECT_EQ(sysdat1_file.is_open, 0);
  // The failed open left the file closed, so this read does nothing and adds no second message.
  sysdat1_read(1);
  EXPECT_EQ(hook_messages.size(), 1u);
}

TEST_F(RecordFiles, PathLongerThanEightyCharactersIsNotCut) {
  std::string directory = "D:\\BBS\\" + std::string(66, 'L');  // 73 characters
  ASSERT_TRUE(bbs_data_set_directory(main_directory, directory.c_str()));
  testkit::make_dirs(host("BBS/" + std::string(66, 'L')));
  EXPECT_EQ(sysdat1_open(), 0);  // 73 + 12 = 85: too long
  ASSERT_EQ(hook_messages.size(), 1u);
  // The directory exists, so the length alone stops the open, and the message still gives the
  // whole path rather than a cut one.
  EXPECT_EQ(hook_messages[0], "Unable to open: " + directory + "\\SYSDAT1.DAT");
  EXPECT_EQ(sysdat1_file.is_open, 0);
  // Leaves "D:\BBS\" (7 characters) and 61 of the L's, hence the 61 in the directory made below.
  directory.resize(68);  // 68 + 12 = 80 fits
  ASSERT_TRUE(bbs_data_set_directory(main_directory, directory.c_str()));
  testkit::make_dirs(host("BBS/" + std::string(61, 'L')));
  EXPECT_NE(sysdat1_open(), 0);
  EXPECT_EQ(hook_messages.size(), 1u);
}

// Works on a local buffer and needs no tree. A text of 80 characters is the longest taken; one of
// 81 is refused and leaves the old setting whole instead of storing a shortened path.
TEST(DirectorySetting, RefusesTextsThatDoNotFit) {
  char setting[BBS_DIRECTORY_SIZE] = "C:\\BBS";
  EXPECT_FALSE(bbs_data_set_directory(setting, std::string(81, 'x').c_str()));
  EXPECT_STREQ(setting, "C:\\BBS");
  EXPECT_TRUE(bbs_data_set_directory(setting, std::string(80, 'x').c_str()));
  EXPECT_EQ(std::strlen(setting), 80u);
}

TEST_F(RecordFiles, ExistingFileKeptFromUpdateIsNotTruncated) {
  std::string path = host("BBS/SYSDAT1.DAT");
  std::string bytes = records(1, 4096);
  testkit::write_file(path, bytes);
  {
    // Denies other opens until the block ends. The destructor waits for the child to exit, so the
    // file can be read again afterwards.
    LockHolder holder = LockHolder::sharing(path, DOS_SHARE_DENY_ALL);
    EXPECT_EQ(sysdat1_open(), 0);
  }
  ASSERT_EQ(hook_messages.size(), 1u);
  EXPECT_EQ(hook_messages[0], "Unable to open: D:\\BBS\\SYSDAT1.DAT");
  // Opening creates missing files, but a file that exists and merely refuses the update open must
  // not be created anew, as that would empty it.
  EXPECT_EQ(testkit::read_file(path), bytes);
}

TEST_F(RecordFiles, ReadWaitsOutALockHeldPastTheRetryPeriod) {
  std::string path = host("BBS/MWORK/MCONF.DAT");
  testkit::write_file(path, records(3, 1024));
  ASSERT_NE(mconf_open(), 0);
  // Three tries 5 ms apart take about 15 ms, far less than the 300 ms hold below, so the read has
  // to go through many retry periods.
  share_retry_attempts = 3;
  share_retry_wait_ms = 5;
  // Bytes 2024 to 2033 lie inside record 2, which covers 1024 to 2047; overlapping a part is
  // enough to hold up the whole transfer.
  LockHolder holder(path, 1024 + 1000, 10, 300);  // part of record 2, for 300 ms
  mconf_read(2);
  EXPECT_EQ(mconf_file.record[0], '2');
  EXPECT_GT(share_wait_count, 1u * share_retry_attempts);  // past one retry period
  // Running out of tries is not an error here: the read starts another period and reports nothing.
  EXPECT_TRUE(hook_messages.empty());
  EXPECT_NE(mconf_file.is_open, 0);
}

TEST_F(RecordFiles, WriteWaitsOutALockHeldPastTheRetryPeriod) {
  std::string path = host("BBS/MWORK/MCONF.DAT");
  testkit::write_file(path, records(3, 1024));
  ASSERT_NE(mconf_open(), 0);
  share_retry_attempts = 3;
  share_retry_wait_ms = 5;
  // Offset 2048 is the first byte of record 3.
  LockHolder holder(path, 2048, 1, 300);
  std::memset(mconf_file.record, 'w', MCONF_RECORD_SIZE);
  mconf_write(3);
  EXPECT_GT(share_wait_count, 1u * share_retry_attempts);
  // The lock has already gone when the write returns; this collects the holder's process.
  holder.release();
  EXPECT_EQ(testkit::read_file(path), records(2, 1024) + std::string(1024, 'w'));
}

TEST_F(RecordFiles, HeldReadModifyWritesFromManyProcessesLoseNoUpdate) {
  std::string path = host("BBS/MWORK/MCONF.DAT");
  testkit::write_file(path, std::string(2 * 1024, '\0'));
  constexpr int WORKERS = 4;
  constexpr int ROUNDS = 150;
  std::vector<int> pids;
  pids.reserve(WORKERS);
  for (int w = 0; w < WORKERS; ++w) {
    pids.push_back(bbsdata_test::start_child([]() {
      share_retry_wait_ms = 1;
      share_retry_attempts = 60;
      if (mconf_open() == 0) return 3;
      for (int i = 0; i < ROUNDS; ++i) {
        // With the hold set, the read keeps its lock until the write of the same record, so no
        // other worker can read the old number in between. Without it, two workers could both read
        // 41 and both write 42, losing one update. It is set anew for each round.
        hold_lock = 1;
        mconf_read(2);
        int32_t n = field_i32(mconf_file.record, conference_record::last_message_number);
        field_set_i32(mconf_file.record, conference_record::last_message_number, n + 1);
        mconf_write(2);
      }
      mconf_close();
      // Separate codes tell a failed open, 3, from messages recorded during the rounds, 4.
      return bbsdata_test::hook_messages.empty() ? 0 : 4;
    }));
  }
  for (int pid : pids) EXPECT_EQ(bbsdata_test::wait_child(pid), 0);
  ASSERT_NE(mconf_open(), 0);
  mconf_read(2);
  // Each round adds one, so 4 workers with 150 rounds must end at exactly 600.
  EXPECT_EQ(field_i32(mconf_file.record, conference_record::last_message_number), WORKERS * ROUNDS);
}

TEST_F(RecordFiles, ProcessesCreatingOneFileAtOnceKeepEachOthersRecords) {
  constexpr int WORKERS = 8;
  int start_gate[2];
  ASSERT_EQ(::pipe(start_gate), 0);
  std::vector<int> pids;
  pids.reserve(WORKERS);
  for (int w = 1; w <= WORKERS; ++w) {
    pids.push_back(bbsdata_test::start_child([w, start_gate]() {
      ::close(start_gate[1]);
      char c = 0;
      // Holds the workers until the parent has closed the last write end, so that they try to
      // create the file at nearly the same moment.
      while (::read(start_gate[0], &c, 1) > 0) {
      }
      if (mconf_open() == 0) return 3;
      // Gives the same digit as records() for position w, so the finished file can be compared
      // whole whatever the order of the writes. Worker 8 may well come first, at offset 7168. An
      // open that emptied a file just made by another worker would wipe that worker's record.
      std::memset(mconf_file.record, '0' + w, MCONF_RECORD_SIZE);
      mconf_write(static_cast<uint32_t>(w));
      mconf_close();
      return 0;
    }));
  }
  ::close(start_gate[0]);
  ::close(start_gate[1]);
  for (int pid : pids) EXPECT_EQ(bbsdata_test::wait_child(pid), 0);
  EXPECT_EQ(testkit::read_file(host("BBS/MWORK/MCONF.DAT")), records(WORKERS, 1024));
}

TEST_F(RecordFiles, DefaultHandlerPrintsTheMessageAndEndsWithExitCodeOne) {
  std::string out;
  int code = bbsdata_test::run_in_child(
      []() {
        error_hook = default_error_handler;
        sysdat1_open();
        sysdat1_check(1);
        // Reached only if the handler returns, so exit code 0 would show that it did not end the
        // process.
        return 0;
      },
      &out);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, CORRUPTED_SYSDAT1);  // unchanged, no newline added
}

// Every family: its object, place and record size.
struct FamilyCase {
  const char *name;
  // A std::function, so that an open that takes an argument, such as index_open(0), can be wrapped
  // in a lambda beside the plain functions.
  std::function<int()> open;
  // The library's own global object, so the checks see what the open stored in it.
  RecordFile *file;
  const char *path;       // as stored
  const char *host_path;  // below the temp dir
  uint32_t record_size;
};

class Family : public BbsTree, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(Family, OpensItsFileWithItsRecordSize) {
  const FamilyCase &c = GetParam();
  ASSERT_NE(c.open(), 0);
  EXPECT_STREQ(c.file->path, c.path);
  EXPECT_EQ(c.file->record_size, c.record_size);
  std::memset(c.file->record, 0x5A, c.record_size);
  // Writing record 2 first makes the record size visible on disk: for 13-byte records the file
  // must hold 13 zeros and then 13 bytes of 0x5A. A wrong size would move the second record or
  // change the length.
  record_write(*c.file, 2);
  EXPECT_EQ(record_count(*c.file), 2u);
  record_close(*c.file);
  EXPECT_EQ(testkit::read_file(host(c.host_path)),
            std::string(c.record_size, '\0') + std::string(c.record_size, 0x5A));
}

// Besides the sizes, the cases fix how paths are built: some files belong to the node directory
// and others to the main one, a message area number is padded to four digits (7 gives M0007.HDR),
// and a given name is stored in upper case (chat.dat gives CHAT.DAT).
INSTANTIATE_TEST_SUITE_P(
    Files, Family,
    ::testing::Values(FamilyCase{"sysdat1", sysdat1_open, &sysdat1_file, "D:\\BBS\\SYSDAT1.DAT",
                                 "BBS/SYSDAT1.DAT", 4096},
                      FamilyCase{"sysdat2", sysdat2_open, &sysdat2_file, "D:\\NODE1\\SYSDAT2.DAT",
                                 "NODE1/SYSDAT2.DAT", 256},
                      FamilyCase{"node", node_open, &node_file, "D:\\NODE1\\NODE.DAT",
                                 "NODE1/NODE.DAT", 4096},
                      FamilyCase{"users", users_open, &users_file, "D:\\BBS\\MWORK\\USERS.DAT",
                                 "BBS/MWORK/USERS.DAT", 1024},
                      FamilyCase{"users_idx", []() { return index_open(0); }, &users_idx,
                                 "D:\\BBS\\MWORK\\USERS.IDX", "BBS/MWORK/USERS.IDX", 65},
                      FamilyCase{"alias_idx", []() { return index_open(1); }, &alias_idx,
                                 "D:\\BBS\\MWORK\\ALIAS.IDX", "BBS/MWORK/ALIAS.IDX", 65},
                      FamilyCase{"users_spm", users_spm_open, &users_spm_file,
                                 "D:\\BBS\\MWORK\\USERS.SPM", "BBS/MWORK/USERS.SPM", 13},
                      FamilyCase{"users_spf", users_spf_open, &users_spf_file,
                                 "D:\\BBS\\MWORK\\USERS.SPF", "BBS/MWORK/USERS.SPF", 1},
                      FamilyCase{"mconf", mconf_open, &mconf_file, "D:\\BBS\\MWORK\\MCONF.DAT",
                                 "BBS/MWORK/MCONF.DAT", 1024},
                      FamilyCase{"network", network_open, &network_file,
                                 "D:\\BBS\\MWORK\\NETWORK.DAT", "BBS/MWORK/NETWORK.DAT", 256},
                      FamilyCase{"msg_hdr", []() { return msg_hdr_open(7); }, &msg_hdr_file,
                                 "D:\\BBS\\MWORK\\M0007.HDR", "BBS/MWORK/M0007.HDR", 1024},
                      FamilyCase{"farea", farea_open, &farea_file, "D:\\BBS\\MWORK\\FAREA.DAT",
                                 "BBS/MWORK/FAREA.DAT", 4096},
                      FamilyCase{"doors_tmp", doors_tmp_open, &doors_tmp_file,
                                 "D:\\NODE1\\NWORK\\DOORS.TMP", "NODE1/NWORK/DOORS.TMP", 42},
                      FamilyCase{"whoson", whoson_open, &whoson_file, "D:\\BBS\\MWORK\\WHOSON.DAT",
                                 "BBS/MWORK/WHOSON.DAT", 4096},
                      FamilyCase{"nwork", []() { return nwork_open("chat.dat"); }, &nwork_file,
                                 "D:\\NODE1\\NWORK\\CHAT.DAT", "NODE1/NWORK/CHAT.DAT", 256}),
    [](const ::testing::TestParamInfo<FamilyCase> &param_info) { return param_info.param.name; });

TEST_F(RecordFiles, IndexSelectorOtherThanZeroOrOneOpensNothing) {
  // A wrong selector gives 0 without a message, unlike a file that cannot be opened, so the result
  // alone tells the caller.
  EXPECT_EQ(index_open(2), 0);
  EXPECT_EQ(index_open(-1), 0);
  EXPECT_EQ(users_idx.is_open, 0);
  EXPECT_EQ(alias_idx.is_open, 0);
  EXPECT_FALSE(testkit::file_exists(host("BBS/MWORK/USERS.IDX")));
  EXPECT_TRUE(hook_messages.empty());
}

TEST_F(RecordFiles, OpeningAnOpenFileReopensIt) {
  ASSERT_NE(mconf_open(), 0);
  std::memset(mconf_file.record, 'r', MCONF_RECORD_SIZE);
  mconf_write(1);
  ASSERT_NE(mconf_open(), 0);
  // The record written before the second open is still counted, so reopening neither empties the
  // file nor loses the write.
  EXPECT_EQ(mconf_count(), 1u);
  mconf_close();
  // Closing a closed file does nothing, so callers need not test is_open first.
  mconf_close();
  EXPECT_EQ(mconf_file.is_open, 0);
}

}  // namespace
