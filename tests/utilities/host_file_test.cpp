// The line that follows a message about a file, as every program prints it
// through the real binaries: the host file and the system's reason, a word
// on the drive letter when no DOS_DRIVE_X maps it, and the doors' start-up
// errors naming the file as the sysop wrote it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

struct Program {
  const char *name;
  const char *config;              // in the sample's CFG directory
  std::vector<std::string> after;  // arguments after the configuration path
  const char *host_file;           // the file the message is about, from the board's root
};

const Program PROGRAMS[] = {
    {"reliner", "RELINER.CFG", {"1"}, "/MWORK/M0001.TXT"},
    {"areatally", "AREATALLY.CFG", {"1"}, "/SYSDAT1.DAT"},
    {"quizpost", "QUIZPOST.CFG", {}, "/SYSDAT1.DAT"},
    {"cakeday", "CAKEDAY.CFG", {}, "/SYSDAT1.DAT"},
    {"pagewave", "PAGEWAVE.CFG", {}, "/LINE1/TRIBBS.SYS"},
};

testkit::RunResult run(const Program &p, const std::string &config,
                       const std::vector<std::string> &env = {}) {
  // The timeout only keeps a regression from hanging the suite.
  std::vector<std::string> args = {"-s", "KILL", "60", testkit::bin(p.name), config};
  args.insert(args.end(), p.after.begin(), p.after.end());
  testkit::RunOptions options;
  options.env = env;
  options.env.emplace_back("DOOR_CONSOLE=none");
  return testkit::run("/usr/bin/timeout", args, options);
}

// A sample board on drive Q: (its configurations say Q:\...), run without
// DOS_DRIVE_Q as a sysop who forgot it would: every program names the host
// file it looked for and the variable that would have mapped the drive.
TEST(HostFileLine, AnUnmappedDriveLetterNamesTheVariableToSet) {
  if (std::getenv("DOS_DRIVE_Q") != nullptr) GTEST_SKIP() << "DOS_DRIVE_Q is set";
  testkit::TempDir dir;
  const auto made = testkit::run("mkbbs", {"--now=now", "--drive=Q", dir.path()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  for (const Program &p : PROGRAMS) {
    const auto r = run(p, dir / (std::string("CFG/") + p.config));
    EXPECT_NE(r.exit_code, 0) << p.name;
    const std::string line = std::string("\nHost file ") + p.host_file +
                             ": No such file or directory (drive Q: is not mapped: set "
                             "DOS_DRIVE_Q)\n";
    EXPECT_NE((r.out + r.err).find(line), std::string::npos) << p.name << ":\n" << r.out << r.err;
  }
  // Mapped to a directory that lacks the file: the reason alone.
  testkit::TempDir empty;
  const auto r = run(PROGRAMS[0], dir / "CFG/RELINER.CFG", {"DOS_DRIVE_Q=" + empty.path()});
  EXPECT_NE(r.out.find("\nHost file " + empty.path() +
                       "/MWORK/M0001.TXT: No such file or "
                       "directory\n"),
            std::string::npos)
      << r.out;
}

// The doors name a missing drop file by the directory their configuration
// gives (a host path in lower case here) and the drop file's name, then the
// host file and the reason; a configuration file that cannot be opened by
// the name on the command line.
TEST(HostFileLine, TheDoorsNameTheFileAsTheSysopWroteIt) {
  testkit::TempDir dir;
  // The caller on node 1 has his birthday today, so CAKEDAY starts the door.
  const auto made = testkit::run("mkbbs", {"--now=now", dir.path()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string missing = dir / "nodes/node1";
  for (const Program &p : {PROGRAMS[3], PROGRAMS[4]}) {
    const std::string config = dir / (std::string("CFG/") + p.config);
    std::string text = testkit::read_file(config);
    const size_t line2 = text.find("\r\n") + 2;
    text.replace(line2, text.find("\r\n", line2) - line2, missing);
    testkit::write_file(config, text);
    const auto r = run(p, config);
    EXPECT_EQ(r.exit_code, 1) << p.name;
    const std::string file = missing + "/TRIBBS.SYS";
    EXPECT_NE(r.err.find("\u25A0 ERROR: " + file + " not found!\a\a\nHost file " + file +
                         ": No such file or directory\n"),
              std::string::npos)
        << p.name << ":\n"
        << r.err;
  }
  const std::string config = dir / "cfg/node9.cfg";
  const auto r = run(PROGRAMS[4], config);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("\u25A0 ERROR: Unable to open file: " + config + "!\a\a\nHost file " +
                       dir.path() + "/CFG/node9.cfg: No such file or directory\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
