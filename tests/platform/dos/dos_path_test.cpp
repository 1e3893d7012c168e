// The path resolver on real directories: drives, separators and letter case.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos_path.h"
#include "testkit/testkit.h"

namespace {

// Resolves DOS paths with dos_host_path against a small mixed-case tree. SetUp builds the tree and
// points DOS_DRIVE_D at it, so D: paths land in the temporary directory, while Q: has no variable;
// TearDown removes the D setting, since the environment outlives the test. The plain TEST at the
// end needs no tree, as it only splits strings.
class DosPath : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::make_dirs(dir_ / "Bbs/MWork");
    // The two names differ only in case, which takes a case-sensitive host file system; otherwise
    // they would be one file.
    testkit::write_file(dir_ / "Bbs/MWork/users.dat", "");
    testkit::write_file(dir_ / "Bbs/MWork/USERS.dat", "");
    ::setenv("DOS_DRIVE_D", dir_.path().c_str(), 1);
    ::unsetenv("DOS_DRIVE_Q");
  }
  void TearDown() override { ::unsetenv("DOS_DRIVE_D"); }
  testkit::TempDir dir_;
};

TEST_F(DosPath, DriveLetterAndEitherSeparator) {
  EXPECT_EQ(dos_host_path("D:\\BBS\\MWORK\\"), dir_ / "Bbs/MWork");
  EXPECT_EQ(dos_host_path("d:/bbs/mwork/users.dat"), dir_ / "Bbs/MWork/users.dat");
  // Neither file is spelled USERS.DAT; of the two that fold to it, USERS.dat is expected. The
  // doubled separator counts as one.
  EXPECT_EQ(dos_host_path("D:\\BBS/MWORK\\\\USERS.DAT"), dir_ / "Bbs/MWork/USERS.dat");
}

TEST_F(DosPath, ExactMatchWinsOverCaseFold) {
  EXPECT_EQ(dos_host_path("D:\\Bbs\\MWork\\USERS.dat"), dir_ / "Bbs/MWork/USERS.dat");
  EXPECT_EQ(dos_host_path("D:\\Bbs\\MWork\\users.dat"), dir_ / "Bbs/MWork/users.dat");
}

TEST_F(DosPath, NewNamesKeepTheirCase) {
  EXPECT_EQ(dos_host_path("D:\\BBS\\MWORK\\M0001.HDR"), dir_ / "Bbs/MWork/M0001.HDR");
  // BBS takes its case from the disk; from NEWDIR on nothing exists, so the rest stays as typed.
  EXPECT_EQ(dos_host_path("D:\\BBS\\NEWDIR\\X.TXT"), dir_ / "Bbs/NEWDIR/X.TXT");
}

TEST_F(DosPath, UnsetDriveIsHostRoot) {
  EXPECT_EQ(dos_host_path("Q:\\TMP"), "/tmp");
  EXPECT_EQ(dos_host_path("\\tmp"), "/tmp");
}

TEST_F(DosPath, HostPathsPassThrough) {
  std::string upper = dir_.path() + "/BBS/MWORK/USERS.DAT";
  EXPECT_EQ(dos_host_path(dir_ / "Bbs/MWork/users.dat"), dir_ / "Bbs/MWork/users.dat");
  // A host path is folded too where no exact name exists, and its trailing separator is dropped.
  EXPECT_EQ(dos_host_path(dir_.path() + "/bbs/"), dir_ / "Bbs");
}

TEST(DosPathParts, DirnameAndBasename) {
  EXPECT_EQ(dos_path_dirname("/a/b/c"), "/a/b");
  // The root keeps its slash as a parent, and a bare name has "." as its directory.
  EXPECT_EQ(dos_path_dirname("/c"), "/");
  EXPECT_EQ(dos_path_dirname("c"), ".");
  EXPECT_EQ(dos_path_basename("/a/b/c"), "c");
}

}  // namespace
