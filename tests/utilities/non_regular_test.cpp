// A configuration path that names a device or a pipe is refused by every
// program with its own message for a configuration file it cannot use,
// instead of being read for ever or waiting for a writer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

struct Program {
  const char *name;
  std::vector<std::string> after;  // arguments after the configuration path
  int exit_code;
  const char *message;
};

const Program PROGRAMS[] = {
    {"reliner", {"1"}, 2, "No \"NODE1MAINDIRECTORY\" in configuration file!"},
    {"quizpost", {}, 2, "No \"NODE1MAINDIRECTORY\" in configuration file"},
    {"areatally", {"1"}, 1, "Usage:   AREATALLY cfg.cfg file_area"},
    {"cakeday", {"1"}, 2, "No \"NODE1MAINDIRECTORY\" in configuration file!"},
};

TEST(NonRegularConfiguration, EveryProgramRefusesADeviceOrAPipe) {
  testkit::TempDir dir;
  std::string fifo = dir / "PIPE.CFG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {std::string("/dev/zero"), fifo}) {
    for (const Program &p : PROGRAMS) {
      // The timeout only keeps a regression from hanging the suite.
      std::vector<std::string> args = {"-s", "KILL", "60", testkit::bin(p.name), path};
      args.insert(args.end(), p.after.begin(), p.after.end());
      auto r = testkit::run("/usr/bin/timeout", args);
      EXPECT_EQ(r.exit_code, p.exit_code) << p.name << " " << path;
      std::string shown = r.out + r.err;  // a door shows its errors on the local screen
      EXPECT_NE(shown.find(p.message), std::string::npos) << p.name << " " << path << shown;
    }
  }
}

}  // namespace
