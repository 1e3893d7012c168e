// DOS streams on real files: text mode, sharing modes and region locks,
// including a second real process contending for them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/dos_file.h"
#include "testkit/testkit.h"

namespace {

// Tests DOS-style streams on real files, with read_all collecting what a text stream delivers. The
// text tests compare raw bytes on disk with translated text, with CR LF pairs placed across buffer
// and read borders. The sharing and locking tests set streams of one process against each other,
// and against a forked process run by Holder, which keeps its open and its lock until the object
// is destroyed. The last tests cover renaming, file times and replacing a file through a temporary
// one beside it.
std::string read_all(FILE *f) {
  std::string s;
  int c;
  while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
  return s;
}

// Only a \r directly before \n is dropped, so "A\r\r\nB" keeps its first one, and 0x1A ends the
// text. The rows with 4095 and 8191 letters put the \r on the last byte of a 4096 or 8192 byte
// block and the \n on the first byte of the next.
TEST(DosTextMode, ReadTranslation) {
  struct Case {
    std::string raw, text;
  } cases[] = {
      {"A\r\nB", "A\nB"},
      {"A\r", "A\r"},
      {"A\rB", "A\rB"},
      {"A\r\r\nB", "A\r\nB"},
      {"A\x1a"
       "B\r\n",
       "A"},
      {"\n\n", "\n\n"},
      {std::string(4095, 'x') + "\r\nY", std::string(4095, 'x') + "\nY"},
      {std::string(8191, 'x') + "\r\nY", std::string(8191, 'x') + "\nY"},
  };
  testkit::TempDir dir;
  for (const auto &c : cases) {
    std::string path = dir / "T.TXT";
    testkit::write_file(path, c.raw);
    FILE *f = dos_fopen(path.c_str(), "rt", DOS_SHARE_DENY_NONE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), c.text) << "raw: " << c.raw.substr(0, 20);
    EXPECT_EQ(std::fgetc(f), EOF) << "stays at its end";
    std::fclose(f);
  }
}

TEST(DosTextMode, CrLfSplitAcrossSmallReads) {
  testkit::TempDir dir;
  std::string path = dir / "T.TXT";
  testkit::write_file(path, "ab\r\ncd\r\n\r\nef\rg");
  FILE *f = dos_fopen(path.c_str(), "rt", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  // Must come before the first read. Each \r now arrives without the byte after it, so the reader
  // has to remember it between calls.
  std::setvbuf(f, nullptr, _IONBF, 0);  // one byte per read call
  EXPECT_EQ(read_all(f), "ab\ncd\n\nef\rg");
  std::fclose(f);
}

// A large buffer of the program's own is filled in 64 KB reads; a CR LF
// split between two of them is still one new line.
TEST(DosTextMode, LargeBufferReadsKeepCrLfAcrossReads) {
  testkit::TempDir dir;
  std::string path = dir / "T.TXT";
  // The first \r is at offset 65535, the last byte of the first 64 KB. The second run of letters
  // ends so that its first \r is at 131071, again the last byte of a block, with "\r\n" opening
  // the next one; that first \r must survive.
  const std::string raw = std::string(65535, 'x') + "\r\n" + std::string(65534, 'y') + "\r\r\nZ";
  testkit::write_file(path, raw);
  FILE *f = dos_fopen(path.c_str(), "rt", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  // The stream uses this memory until it is closed; being static it surely lasts that long and
  // takes no stack.
  static char buffer[65536];
  std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
  EXPECT_EQ(read_all(f), std::string(65535, 'x') + "\n" + std::string(65534, 'y') + "\r\nZ");
  std::fclose(f);
}

TEST(DosTextMode, WriteStoresCrLfAndBinaryIsExact) {
  testkit::TempDir dir;
  std::string path = dir / "W.TXT";
  FILE *f = dos_fopen(path.c_str(), "wt", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  std::fputs("one\ntwo\n", f);
  std::fprintf(f, "%d\n", 3);
  std::fclose(f);
  EXPECT_EQ(testkit::read_file(path), "one\r\ntwo\r\n3\r\n");

  f = dos_fopen(path.c_str(), "at", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  std::fputs("four\n", f);
  std::fclose(f);
  EXPECT_EQ(testkit::read_file(path), "one\r\ntwo\r\n3\r\nfour\r\n");

  f = dos_fopen(path.c_str(), "ab", DOS_SHARE_DENY_NONE);
  std::fputs("\n\x1a", f);
  std::fclose(f);
  EXPECT_EQ(testkit::read_file(path), "one\r\ntwo\r\n3\r\nfour\r\n\n\x1a");
}

TEST(DosOpen, MissingFileIsEnoent) {
  testkit::TempDir dir;
  errno = 0;
  EXPECT_EQ(dos_fopen((dir / "NONE.DAT").c_str(), "rb", DOS_SHARE_DENY_NONE), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // Writing may create a file but not the directory for it.
  EXPECT_EQ(dos_fopen((dir / "NODIR/NONE.DAT").c_str(), "wb", DOS_SHARE_DENY_NONE), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(DosOpen, SharingModesWithinOneProcess) {
  testkit::TempDir dir;
  std::string path = dir / "S.DAT";
  testkit::write_file(path, "keep");
  FILE *a = dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_NONE);
  FILE *b = dos_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_WRITE);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  errno = 0;
  // The mode alone would empty the file, so the sharing check has to come before any truncation.
  EXPECT_EQ(dos_fopen(path.c_str(), "wb", DOS_SHARE_DENY_ALL), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(testkit::read_file(path), "keep") << "a refused \"w\" open truncates nothing";
  std::fclose(a);
  std::fclose(b);
  FILE *x = dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_ALL);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_NONE), nullptr);
  std::fclose(x);
}

// A second process that opens `path` and optionally locks a region, then
// reports back and holds everything until told to go.
class Holder {
 public:
  // The constructor returns only after the child has reported, so the open and the lock are
  // already in place and no delay is needed. A lock length of 0 means to open without locking.
  Holder(const std::string &path, int share, uint32_t lock_offset, uint32_t lock_length) {
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      FILE *f = dos_fopen(path.c_str(), "r+b", share);
      char ok = (f != nullptr && (lock_length == 0 || dos_lock(f, lock_offset, lock_length) == 0))
                    ? 'y'
                    : 'n';
      (void)!::write(ready[1], &ok, 1);
      // No byte is ever sent: the read returns when the parent closes its end. This needs the
      // child's own copy of that end closed first, as done above.
      char c;
      (void)!::read(go[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char ok = 0;
    // One byte, y or n, tells whether the child got its open and its lock.
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ok_ = ok == 'y';
  }
  // Closing the pipe lets the child go, and the wait makes sure that it has ended. Its open file
  // and locks are therefore gone when the destructor returns.
  ~Holder() {
    ::close(go_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool ok_ = false;
};

TEST(DosOpen, ExclusiveOpenAgainstAnotherProcess) {
  testkit::TempDir dir;
  std::string path = dir / "X.DAT";
  testkit::write_file(path, "data");
  {
    Holder other(path, DOS_SHARE_DENY_ALL, 0, 0);
    ASSERT_TRUE(other.ok());
    errno = 0;
    EXPECT_EQ(dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_NONE), nullptr);
    EXPECT_EQ(errno, EACCES);
  }
  FILE *f = dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_ALL);
  EXPECT_NE(f, nullptr) << "the other process's exit released its open";
  if (f) std::fclose(f);
  {
    // The reverse case: the other process allows sharing, and it is the new open that demands the
    // file for itself.
    Holder other(path, DOS_SHARE_DENY_NONE, 0, 0);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_ALL), nullptr);
    FILE *g = dos_fopen(path.c_str(), "rb", DOS_SHARE_DENY_NONE);
    EXPECT_NE(g, nullptr);
    if (g) std::fclose(g);
  }
}

TEST(DosLock, RegionLockAgainstAnotherProcess) {
  testkit::TempDir dir;
  std::string path = dir / "R.DAT";
  testkit::write_file(path, std::string(4096, '\0'));
  FILE *f = dos_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  {
    // The other process holds bytes 1024 to 2047.
    Holder other(path, DOS_SHARE_DENY_NONE, 1024, 1024);
    ASSERT_TRUE(other.ok());
    errno = 0;
    EXPECT_EQ(dos_lock(f, 1024, 1024), -1);
    EXPECT_EQ(errno, EACCES);
    // 2047 is the last locked byte, so a single byte of overlap is enough.
    EXPECT_EQ(dos_lock(f, 2047, 1), -1) << "any overlap conflicts";
    EXPECT_EQ(dos_lock(f, 0, 1024), 0) << "neighbouring records stay free";
    EXPECT_EQ(dos_lock(f, 2048, 1024), 0);
    EXPECT_EQ(dos_unlock(f, 0, 1024), 0);
    EXPECT_EQ(dos_unlock(f, 2048, 1024), 0);
  }
  EXPECT_EQ(dos_lock(f, 1024, 1024), 0) << "released when the holder ends";
  std::fclose(f);
}

// With classic POSIX record locks, closing any descriptor of a file drops all of the process's
// locks on it. The streams here must not behave so.
TEST(DosLock, ClosingOneStreamKeepsAnothersLocks) {
  testkit::TempDir dir;
  std::string path = dir / "L.DAT";
  testkit::write_file(path, std::string(100, '\0'));
  FILE *a = dos_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_NONE);
  FILE *b = dos_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_NONE);
  FILE *c = dos_fopen(path.c_str(), "rt", DOS_SHARE_DENY_NONE);
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(dos_lock(a, 0, 10), 0);
  // Bytes 5 to 14 overlap the locked bytes 0 to 9.
  EXPECT_EQ(dos_lock(b, 5, 10), -1) << "streams of one process contend like nodes";
  std::fclose(b);
  EXPECT_EQ(dos_lock(c, 0, 1), -1) << "a's lock survived closing b; text streams lock too";
  std::fclose(a);
  // Closing the stream that held the lock does release it.
  EXPECT_EQ(dos_lock(c, 0, 1), 0);
  std::fclose(c);
}

TEST(DosFiles, RenameRemoveAndTimes) {
  testkit::TempDir dir;
  std::string a = dir / "A.TXT", b = dir / "B.TXT";
  testkit::write_file(a, "a");
  testkit::write_file(b, "b");
  EXPECT_EQ(dos_rename(a.c_str(), b.c_str()), -1) << "DOS rename never replaces";
  EXPECT_TRUE(dos_file_exists(a.c_str()));
  EXPECT_EQ(dos_remove(b.c_str()), 0);
  EXPECT_FALSE(dos_file_exists(b.c_str()));
  EXPECT_EQ(dos_rename(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(testkit::read_file(b), "a");
  // The rename took the name away, so there is nothing left to remove.
  EXPECT_EQ(dos_remove(a.c_str()), -1);

  FILE *f = dos_fopen(b.c_str(), "r+b", DOS_SHARE_DENY_NONE);
  ASSERT_NE(f, nullptr);
  // The date packs years since 1980, month and day; the time packs hours, minutes and seconds in
  // steps of two, so 29 stands for 58 seconds. This is 31 December 1999, 23:59:58. The time word
  // is above 32767, so it also needs all 16 bits.
  DosFileTime set{static_cast<uint16_t>(((1999 - 1980) << 9) | (12 << 5) | 31),
                  static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
  ASSERT_EQ(dos_set_ftime(f, &set), 0);
  DosFileTime got{};
  ASSERT_EQ(dos_get_ftime(f, &got), 0);
  EXPECT_EQ(got.date, set.date);
  EXPECT_EQ(got.time, set.time);
  std::fclose(f);
}

TEST(DosFiles, LinkAndReplaceKeepANameInPlace) {
  testkit::TempDir dir;
  std::string old_name = dir / "M.TXT", backup = dir / "M.BTX", fresh = dir / "M.T";
  testkit::write_file(old_name, "old");
  testkit::write_file(fresh, "new");
  // The link must come first: it gives the old contents a second name, which still reaches them
  // after the replace has moved the new file over the first.
  ASSERT_EQ(dos_link(old_name.c_str(), backup.c_str()), 0);
  ASSERT_EQ(dos_replace(fresh.c_str(), old_name.c_str()), 0);
  EXPECT_EQ(dos_sync_directory_of(old_name.c_str()), 0);
  EXPECT_EQ(testkit::read_file(old_name), "new");
  EXPECT_EQ(testkit::read_file(backup), "old");
  EXPECT_FALSE(testkit::file_exists(fresh));
}

}  // namespace

namespace {

TEST(DosFiles, CreateBesideFollowsLinksAndReplaces) {
  testkit::TempDir dir;
  testkit::make_dirs(dir / "real");
  std::string real = dir / "real/FILES.LST";
  testkit::write_file(real, "old");
  std::string link = dir / "FILES.LST";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  std::string target, temp;
  FILE *f = dos_create_beside(link.c_str(), &target, &temp);
  ASSERT_NE(f, nullptr);
  // The target is the file behind the link. Replacing the link's own name would turn the link into
  // a plain file.
  EXPECT_EQ(target, real);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(temp.rfind(real + ".$$$", 0), 0u) << temp;
  std::string target2, temp2;
  FILE *g = dos_create_beside(link.c_str(), &target2, &temp2);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(temp2, temp) << "every call gets a name of its own";
  std::fclose(g);
  std::remove(temp2.c_str());
  // Set after the temporary file was created, so the mode checked at the end can only come from
  // the copy step.
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::fputs("new", f);
  EXPECT_EQ(dos_copy_access_from(target.c_str(), f), 0);
  // The data is forced to disk before the rename, so the name never moves to a file whose contents
  // are not yet stored.
  ASSERT_EQ(dos_fsync(f), 0);
  std::fclose(f);
  ASSERT_EQ(dos_replace(temp.c_str(), target.c_str()), 0);
  EXPECT_EQ(testkit::read_file(link), "new") << "the link still names the listing";
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
