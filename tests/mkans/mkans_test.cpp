// mkans writes PAGEWAVE.ANS from the chat's layout: the shipped screen is
// what it writes, byte for byte, and a write that fails leaves what was there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// Runs mkans against throwaway folders and checks its exit code, its messages and the bytes it
// writes. SHIPPED, the screen kept in the source tree, is the reference for both ways of running
// it: with a path, and with no argument, when the screen goes to standard output.
const std::string SHIPPED = std::string(SUITE_SOURCE_DIR) + "/pagewave/PAGEWAVE.ANS";

TEST(Mkans, WritesTheShippedChatScreen) {
  testkit::TempDir dir;
  const std::string path = dir / "PAGEWAVE.ANS";
  // Old text is put there first, so the run has to replace a file and not merely create one.
  testkit::write_file(path, "an older screen");
  const testkit::RunResult to_file = testkit::run("mkans", {path});
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  EXPECT_TRUE(testkit::read_file(path) == testkit::read_file(SHIPPED))
      << "pagewave/PAGEWAVE.ANS is not what mkans writes: build/bin/mkans pagewave/PAGEWAVE.ANS";
  // The mask keeps the nine permission bits, and they must come to 0644.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);

  const testkit::RunResult to_stdout = testkit::run("mkans", {});
  ASSERT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  EXPECT_TRUE(to_stdout.out == testkit::read_file(SHIPPED));
}

TEST(Mkans, AFailedWriteSaysWhyAndLeavesTheFolderAsItWas) {
  testkit::TempDir dir;
  const std::string folder = dir / "PAGEWAVE.ANS";  // a directory where the file should go
  testkit::make_dirs(folder);
  testkit::write_file(folder + "/kept", "x");
  const testkit::RunResult r = testkit::run("mkans", {folder});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mkans: cannot write " + folder), std::string::npos) << r.err;
  EXPECT_EQ(testkit::read_file(folder + "/kept"), "x");
  // The one entry allowed is the PAGEWAVE.ANS directory itself, so a second one is a leftover.
  int entries = 0;
  for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "a temporary file was left beside the target";

  // Here the parent folders do not exist, so the system's own error text must reach the message.
  const testkit::RunResult missing = testkit::run("mkans", {dir / "no/such/folder/X.ANS"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

}  // namespace
