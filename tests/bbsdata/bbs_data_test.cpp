// The library start: system record, counts and user files left open; its
// failure on a missing system file; the message text files.
#include "bbsdata/bbs_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/system_record.h"
#include "bbsdata_fixture.h"

using bbsdata_test::BbsTree;
using bbsdata_test::hook_messages;

namespace {

using LibraryStart = BbsTree;

// Checks the library's start, its reset and its message text files through the process-wide record
// file objects and counts, on the tree that BbsTree builds before each test. The tests write and
// read files by host path but hand the library paths on drive D:, so the drive mapping is
// exercised along with the contents. The default error handler ends its process, so the failing
// start runs in a forked child whose output and exit code the parent judges. Other failures land
// in hook_messages.
TEST_F(LibraryStart, LoadsTheSystemRecordCountsAndOpensTheUserFiles) {
  sysdat1_create_default();
  // 3172 bytes: 3172 / 1024 gives 3 whole records, and the 100 bytes left over must not count as a
  // conference.
  testkit::write_file(host("BBS/MWORK/MCONF.DAT"), std::string(3 * 1024 + 100, '\0'));
  testkit::write_file(host("BBS/MWORK/FAREA.DAT"), std::string(2 * 4096, '\0'));
  // SetUp has already run share_detect, so the flag is cleared to show that bbs_data_open does the
  // detection itself.
  share_loaded = 0;
  bbs_data_open();
  EXPECT_EQ(share_loaded, 1);
  EXPECT_TRUE(hook_messages.empty());
  EXPECT_EQ(field_text(sysdat1_file.record, system_record::bbs_name), "Unnamed BBS");
  EXPECT_EQ(sysdat1_file.is_open, 0);
  EXPECT_EQ(mconf_file.is_open, 0);
  EXPECT_EQ(farea_file.is_open, 0);
  EXPECT_EQ(conference_count, 3);
  EXPECT_EQ(file_area_count, 2);
  for (RecordFile *file : {&users_file, &users_spm_file, &users_spf_file, &users_idx, &alias_idx}) {
    EXPECT_NE(file->is_open, 0) << file->path;
  }
  EXPECT_STREQ(alias_idx.path, "D:\\BBS\\MWORK\\ALIAS.IDX");
  bbs_data_close_all();
  for (RecordFile *file : record_files) EXPECT_EQ(file->is_open, 0) << file->path;
}

TEST_F(LibraryStart, MissingSystemFileEndsTheProgramWithExitCodeOne) {
  std::string out;
  int code = bbsdata_test::run_in_child(
      []() {
        // Set inside the child only, so that the parent keeps capture_hook.
        error_hook = default_error_handler;
        bbs_data_open();
        return 0;
      },
      &out);
  EXPECT_EQ(code, 1);
  // A mistyped main directory: named, and nothing created in it.
  EXPECT_EQ(out.rfind("No SYSDAT1.DAT in the main directory D:\\BBS\nHost file ", 0), 0u) << out;
  EXPECT_TRUE(out.ends_with("SYSDAT1.DAT: No such file or directory\n")) << out;
  EXPECT_FALSE(file_exists("D:\\BBS\\SYSDAT1.DAT"));
}

TEST_F(LibraryStart, ResetClosesEverythingAndRestoresTheDefaults) {
  ASSERT_NE(sysdat1_open(), 0);
  hold_lock = 1;
  conference_count = 4;
  bbs_data_reset();
  EXPECT_EQ(sysdat1_file.is_open, 0);
  EXPECT_EQ(hold_lock, 0);
  EXPECT_EQ(conference_count, 0);
  EXPECT_STREQ(main_directory, "");
  EXPECT_EQ(error_hook, &default_error_handler);
}

TEST_F(LibraryStart, MessageTextFileIsCreatedOrOpenedForUpdate) {
  FILE *text = msg_text_open(12, "TXT");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::fputs("hello", text), 1);
  std::fclose(text);
  EXPECT_EQ(testkit::read_file(host("BBS/MWORK/M0012.TXT")), "hello");
  text = msg_text_open(12, "TXT");  // an existing file keeps its contents
  ASSERT_NE(text, nullptr);
  // Without the seek, writing at the start would replace "hello" with " again".
  std::fseek(text, 0, SEEK_END);
  std::fputs(" again", text);
  std::fclose(text);
  EXPECT_EQ(testkit::read_file(host("BBS/MWORK/M0012.TXT")), "hello again");
  EXPECT_TRUE(hook_messages.empty());
}

TEST_F(LibraryStart, MessageTextFileThatCannotBeOpenedGoesThroughTheHook) {
  // Setting a directory only stores its text; that it does not exist shows first at the open.
  ASSERT_TRUE(bbs_data_set_directory(main_directory, "D:\\NOWHERE"));
  EXPECT_EQ(msg_text_open(3, "TXT"), nullptr);
  ASSERT_EQ(hook_messages.size(), 1u);
  EXPECT_EQ(hook_messages[0], "Unable to open: D:\\NOWHERE\\MWORK\\M0003.TXT");
}

}  // namespace
