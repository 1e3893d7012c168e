// file_copy on real files: contents in whole and partial blocks, the
// source's date and time on the copy, and quiet failures.
#include "bbsdata/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/share.h"
#include "testkit/testkit.h"

namespace {

long long mtime_of(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

class FileCopy : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    bbs_data_reset();
    share_detect();
  }
  testkit::TempDir dir;
};

TEST_P(FileCopy, CopiesTheBytesAndTheDateAndTime) {
  const std::string source = dir / "SOURCE.ZIP";
  const std::string bytes = pattern(GetParam());
  testkit::write_file(source, bytes);
  // An even number of seconds: DOS stamps hold two-second steps.
  const utimbuf times{946728000, 946728000};  // 2000-01-01 12:00 UTC
  ASSERT_EQ(utime(source.c_str(), &times), 0);
  testkit::write_file(dir / "COPY.ZIP", "old contents, longer than nothing");

  file_copy(source.c_str(), (dir / "COPY.ZIP").c_str());
  EXPECT_EQ(testkit::read_file(dir / "COPY.ZIP"), bytes);
  EXPECT_EQ(mtime_of(dir / "COPY.ZIP"), mtime_of(source));
  EXPECT_EQ(testkit::read_file(source), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileCopy,
                         ::testing::Values(0, 1, 16383, 16384, 16385, 3 * 16384 + 77),
                         [](const ::testing::TestParamInfo<size_t> &i) {
                           return "bytes" + std::to_string(i.param);
                         });

TEST(FileCopyFailures, EndQuietlyAndLoseNothing) {
  testkit::TempDir dir;
  bbs_data_reset();
  share_detect();
  file_copy((dir / "MISSING.ZIP").c_str(), (dir / "COPY.ZIP").c_str());
  EXPECT_FALSE(testkit::file_exists(dir / "COPY.ZIP"));

  const std::string source = dir / "KEEP.ZIP";
  testkit::write_file(source, pattern(20000));
  file_copy(source.c_str(), (dir / "NO/SUCH/DIR/COPY.ZIP").c_str());
  // A copy onto the file itself would empty it; it is left alone.
  file_copy(source.c_str(), (dir / "keep.zip").c_str());
  EXPECT_EQ(testkit::read_file(source), pattern(20000));
}

}  // namespace
