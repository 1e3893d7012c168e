// Alt+Z's scripts as a sysop copies them: SEND.BAT and RECEIVE.BAT without
// their execute bit still run (the command processor reads them), from a
// directory whose name holds blanks and shell syntax that must stay a name,
// and a script that cannot be read is named with the reason.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pagewave_transfer_fixture.h"

namespace {

using pwtest::Transfers;
using testkit::read_file;
using testkit::write_file;

// Where the scripts are put: a name a shell would take apart if it ever
// saw it in a command string.
const char *const ODD_DIR = "scripts dir;touch PWNED;$(touch PWNED2)";

class Scripts : public Transfers {
 protected:
  std::string scripts() const { return dir / ODD_DIR; }
  // The sample scripts copied as plain files (mode 0644) into scripts().
  void copy_samples() const {
    testkit::make_dirs(scripts());
    for (const char *name : {"SEND.BAT", "RECEIVE.BAT"}) {
      const std::string to = scripts() + "/" + name;
      write_file(to, read_file(door_file(name)));
      ASSERT_EQ(::chmod(to.c_str(), 0644), 0);
    }
  }
  // PATH: the scripts, then only what they run.
  std::string script_path() const {
    return scripts() + ":" + path_of("bin", {"sh", "sz", "rz", "mktemp", "dirname", "ln", "rm"});
  }
  bool pwned() const {
    for (const std::string &at : {std::string(std::filesystem::current_path()), dir.path()}) {
      if (testkit::file_exists(at + "/PWNED") || testkit::file_exists(at + "/PWNED2")) return true;
    }
    return false;
  }
};

TEST_F(Scripts, AltZRunsScriptsThatAreNotExecutable) {
  copy_samples();
  struct stat st {};
  ASSERT_EQ(::stat((scripts() + "/SEND.BAT").c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 0111, 0u);
  start(script_path());
  alt_z_both_ways((1u << 18) + 3);
  EXPECT_FALSE(pwned());
}

TEST_F(Scripts, AScriptThatCannotBeReadIsNamedWithTheReason) {
  testkit::make_dirs(scripts());
  const std::string script = scripts() + "/SEND.BAT";
  if (::geteuid() == 0) {
    // Root reads any file but one the kernel itself keeps write-only.
    ASSERT_EQ(::symlink("/proc/sys/vm/drop_caches", script.c_str()), 0);
  } else {
    write_file(script, "exec sz -b -- \"$F\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0), 0);
  }
  ASSERT_NE(::access(script.c_str(), R_OK), 0);
  start(script_path());
  write_file(door_file("gift.bin"), "gift");
  const size_t from = run->caller.bytes().size();
  ASSERT_TRUE(dialogue("\x1bz", 'S', door_file("gift.bin"), 0));
  ASSERT_TRUE(caller_sees(from, "SEND.BAT: Permission denied"));
  EXPECT_TRUE(sysop_sees("SEND.BAT: Permission denied"));
  back_to_chat(from, "SEND.BAT: Permission denied");
  EXPECT_EQ(run->caller.bytes().find("Transfer completed!", from), std::string::npos);
  finish_chat();
  EXPECT_EQ(log().find(" file ["), std::string::npos) << log();
  EXPECT_FALSE(pwned());
}

}  // namespace
