// Append-only files written record by record: the bytes stored, the sharing
// modes, and large records of two processes at once that stay whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dos_file.h"
#include "testkit/testkit.h"

namespace {

// Checks the append-only file handle by reading back what is on disk. The first two tests use one
// process: they cover text translation, closing, refused modes and the sharing rules against
// ordinary streams. The last test lets two forked processes append to one file at once, then cuts
// the result into records to see that none was split. Records go through dos_append_record and
// must be in the file before any close.
TEST(DosAppend, TextModeStoresCrLfAndBinaryIsExact) {
  testkit::TempDir dir;
  const std::string path = dir / "A.LOG";
  testkit::write_file(path, "old\r\n");
  DosAppendFile text = dos_append_open(path.c_str(), "at", DOS_SHARE_DENY_NONE);
  ASSERT_TRUE(dos_append_is_open(text));
  EXPECT_EQ(dos_append_record(text, "\r\none\n", 6), 0);
  EXPECT_EQ(testkit::read_file(path), "old\r\n\r\r\none\r\n") << "in the file without a close";
  dos_append_close(&text);
  EXPECT_FALSE(dos_append_is_open(text));
  dos_append_close(&text);  // closing twice does nothing

  DosAppendFile binary = dos_append_open(path.c_str(), "ab", DOS_SHARE_DENY_NONE);
  ASSERT_TRUE(dos_append_is_open(binary));
  // The length is given because the record holds a zero byte.
  EXPECT_EQ(dos_append_record(binary, "\n\x1a\0z", 4), 0);
  dos_append_close(&binary);
  // 17 bytes: 5 of the old line, 8 of the text record and 4 of the binary one. Each \n of the text
  // record gained a \r, even where one stood before it.
  EXPECT_EQ(testkit::read_file(path), std::string("old\r\n\r\r\none\r\n\n\x1a\0z", 17));
}

TEST(DosAppend, OnlyAppendModesAndTheSharingModeHolds) {
  testkit::TempDir dir;
  const std::string path = dir / "S.LOG";
  for (const char *mode : {"rt", "wt", "r+b", "", "x"}) {
    errno = 0;
    EXPECT_FALSE(dos_append_is_open(dos_append_open(path.c_str(), mode, DOS_SHARE_DENY_NONE)))
        << mode;
    EXPECT_EQ(errno, EINVAL) << mode;
  }
  EXPECT_FALSE(testkit::file_exists(path)) << "a refused mode creates nothing";
  // A handle that is not open refuses the record.
  EXPECT_EQ(dos_append_record(DosAppendFile{-1, true}, "x", 1), -1);

  DosAppendFile log = dos_append_open(path.c_str(), "at", DOS_SHARE_DENY_NONE);
  ASSERT_TRUE(dos_append_is_open(log));
  errno = 0;
  EXPECT_EQ(dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_ALL), nullptr);
  EXPECT_EQ(errno, EACCES) << "an appender shares the file as a deny-none stream does";
  dos_append_close(&log);
  // Works only because the appender was closed first; now the refusal is tested the other way
  // round.
  FILE *all = dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_ALL);
  ASSERT_NE(all, nullptr);
  errno = 0;
  EXPECT_FALSE(dos_append_is_open(dos_append_open(path.c_str(), "at", DOS_SHARE_DENY_NONE)));
  EXPECT_EQ(errno, EACCES);
  std::fclose(all);
}

TEST(DosAppend, LargeRecordsOfTwoProcessesStayWhole) {
  // Far beyond a pipe's atomic size and a stream's buffer.
  constexpr size_t SIZE = 200000;
  constexpr int RECORDS = 40;
  testkit::TempDir dir;
  const std::string path = dir / "BIG.LOG";
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    // Both children are started before the first wait, so their writes overlap.
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] != 0) continue;
    // Opened after the fork, so each process has an open file of its own and no shared position.
    DosAppendFile log = dos_append_open(path.c_str(), "ab", DOS_SHARE_DENY_NONE);
    const std::string record(SIZE, c == 0 ? 'a' : 'b');
    int failed = dos_append_is_open(log) ? 0 : 1;
    // Any failed record leaves a nonzero value. The child then leaves by _exit, without running
    // the test framework's or the directory's cleanup.
    for (int i = 0; i < RECORDS; ++i) failed |= dos_append_record(log, record.data(), SIZE);
    ::_exit(failed != 0 ? 1 : 0);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string bytes = testkit::read_file(path);
  ASSERT_EQ(bytes.size(), 2 * RECORDS * SIZE);
  int counted[2] = {0, 0};
  // All records have one size, so a whole record starts at each multiple of it. A block with both
  // letters means that two writes were mixed.
  for (size_t at = 0; at < bytes.size(); at += SIZE) {
    const char c = bytes[at];
    ASSERT_TRUE(c == 'a' || c == 'b');
    ASSERT_EQ(bytes.compare(at, SIZE, std::string(SIZE, c)), 0) << "a record cut at " << at;
    ++counted[c - 'a'];
  }
  EXPECT_EQ(counted[0], RECORDS);
  EXPECT_EQ(counted[1], RECORDS);
}

}  // namespace
