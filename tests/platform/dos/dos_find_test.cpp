// The directory search for normal files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos_find.h"
#include "testkit/testkit.h"

namespace {

// Runs DOS file searches over real files in a temporary directory. find_all drives a whole search:
// dos_find_first fills the DosFind, and dos_find_next advances that same one until it returns
// false, so a pattern without a match gives an empty vector. The tests compare names in the order
// they come, then the size and packed time of one entry, then searches that fail on the first
// call.
std::vector<std::string> find_all(const std::string &pattern) {
  std::vector<std::string> names;
  DosFind find;
  for (bool ok = dos_find_first(pattern.c_str(), &find); ok; ok = dos_find_next(&find)) {
    names.push_back(find.name);
  }
  return names;
}

TEST(DosFind, NormalFilesOnlyInNameOrder) {
  testkit::TempDir dir;
  // SUBDIR and .hidden are there to be left out: no list expected below holds them.
  testkit::make_dirs(dir / "files/SUBDIR");
  testkit::write_file(dir / "files/foo.zip", "12345");
  testkit::write_file(dir / "files/BAR.ZIP", "1");
  testkit::write_file(dir / "files/README", "");
  testkit::write_file(dir / "files/.hidden", "");
  // Order is by byte value, capitals before 'f', though matching ignores case; *.* also takes
  // README, which has no dot.
  EXPECT_EQ(find_all(dir / "FILES\\*.*"),
            (std::vector<std::string>{"BAR.ZIP", "README", "foo.zip"}));
  EXPECT_EQ(find_all(dir / "files/*.ZIP"), (std::vector<std::string>{"BAR.ZIP", "foo.zip"}));
  EXPECT_EQ(find_all(dir / "files/FOO.ZIP"), (std::vector<std::string>{"foo.zip"}));
  EXPECT_EQ(find_all(dir / "files/README.*"), (std::vector<std::string>{"README"}));
  EXPECT_EQ(find_all(dir / "files/?AR.*"), (std::vector<std::string>{"BAR.ZIP"}));
}

TEST(DosFind, SizeAndDateOfEntry) {
  testkit::TempDir dir;
  std::string path = dir / "A.TXT";
  testkit::write_file(path, "12345");
  struct tm tm {};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 22;
  tm.tm_min = 15;
  // -1 leaves daylight saving to mktime, so 22:15 stays the local time.
  tm.tm_isdst = -1;
  time_t t = std::mktime(&tm);
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
  DosFind find;
  ASSERT_TRUE(dos_find_first(path.c_str(), &find));
  EXPECT_EQ(find.size, 5u);
  // Years since 1980, month and day: 21 << 9 | 3 << 5 | 7 = 10855; tm_mon 2 is month 3 here.
  EXPECT_EQ(find.write_time.date, ((2001 - 1980) << 9) | (3 << 5) | 7);
  EXPECT_EQ(find.write_time.time, (22 << 11) | (15 << 5));
  EXPECT_FALSE(dos_find_next(&find));
}

TEST(DosFind, NothingFound) {
  testkit::TempDir dir;
  DosFind find;
  EXPECT_FALSE(dos_find_first((dir / "*.*").c_str(), &find));
  EXPECT_FALSE(dos_find_first((dir / "NODIR/*.*").c_str(), &find));
}

}  // namespace
