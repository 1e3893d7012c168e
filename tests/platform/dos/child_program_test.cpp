// Child programs: finding DOS-named programs, what a child inherits, the
// shell's EXIT and prompt.
#include "platform/dos/child_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/serial/host_line.h"
#include "testkit/testkit.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value removes the variable for the test. Only the pointer to the name is kept, so the
  // name must outlive the object; string literals do.
  ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    // The old value is copied before setenv or unsetenv runs, since either may invalidate the text
    // getenv returned.
    if (had_) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Objects for the same variable may be nested: they are destroyed in reverse order, so the
  // outermost restores the original value last.
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  const char *name_;
  std::string old_;
  // Tells a variable that was not set from one that was set to an empty string.
  bool had_ = false;
};

// Changes the current directory for one scope. It goes back through an open descriptor, so the old
// path need not be known.
class ScopedCwd {
 public:
  // The initializer opens the old directory before the body leaves it.
  explicit ScopedCwd(const std::string &dir) : old_(::open(".", O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(::chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() {
    EXPECT_EQ(::fchdir(old_), 0);
    ::close(old_);
  }
  ScopedCwd(const ScopedCwd &) = delete;
  ScopedCwd &operator=(const ScopedCwd &) = delete;

 private:
  int old_;
};

// The explicit chmod gives the file exactly this mode, whatever the process's umask is.
void write_program(const std::string &path, const std::string &script, mode_t mode = 0755) {
  testkit::write_file(path, "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), mode);
}

// Runs `script` under /bin/sh with its standard output on a pipe; returns
// the result and what it printed.
std::string run_script(const std::string &script, int *result,
                       const std::vector<std::string> &environment = {}) {
  // The pipe is read only after child_run has returned, so a script must print less than the pipe
  // holds, or it would block and never end.
  int out[2];
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  ChildProgram program;
  program.path = "/bin/sh";
  program.arguments = {"sh", "-c", script};
  program.environment = environment;
  program.stdout_fd = out[1];
  *result = child_run(program);
  ::close(out[1]);
  // The write end kept here is closed by now; while it was open, the read loop would never see the
  // end of the data.
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(out[0]);
  return text;
}

// Names differ in case on purpose, because DOS names match in any case. Send.bat and send lie side
// by side to show which is preferred, and the files with mode 0644 show where the execute bit
// counts.
TEST(ChildProgram, FindsDosNamesInCurrentDirectoryThenAlongPath) {
  testkit::TempDir dir;
  testkit::make_dirs(dir / "bin");
  testkit::make_dirs(dir / "other");
  testkit::make_dirs(dir / "here");
  testkit::make_dirs(dir / "bin/DIRPROG");
  write_program(dir / "bin/ttprot", "");
  write_program(dir / "bin/Send.bat", "");
  write_program(dir / "bin/send", "");
  write_program(dir / "bin/RECEIVE.BAT", "", 0644);
  write_program(dir / "bin/NOEXEC.EXE", "", 0644);
  write_program(dir / "other/receive", "");
  write_program(dir / "other/ttprot.exe", "");
  write_program(dir / "here/TTPROT.EXE", "");
  // The bin directory comes first. RECEIVE still ends up in the other directory, as bin holds that
  // name only with an extension.
  const std::string path = dir / "bin" + ":" + dir / "other";
  ScopedEnv env_path("PATH", path.c_str());
  // Maps the DOS drive X: to a host directory, for the rows with a DOS path.
  ScopedEnv drive("DOS_DRIVE_X", (dir / "other").c_str());

  struct Case {
    const char *cwd;
    const char *name;
    std::string found;
  } cases[] = {
      {"other", "TTPROT.EXE", "./ttprot.exe"},  // current directory first
      {"here", "ttprot.exe", "./TTPROT.EXE"},
      {"bin", "Ttprot.Exe", "./ttprot"},                 // without the extension
      {"here", "SEND.BAT", dir / "bin/Send.bat"},        // the full name before the stem
      {"here", "RECEIVE.BAT", dir / "bin/RECEIVE.BAT"},  // a batch file needs no execute bit
      {"here", "RECEIVE", dir / "other/receive"},        // any other name does
      {"here", "NOEXEC.EXE", ""},
      {"here", "DIRPROG", ""},  // a directory is no program
      {"here", "MISSING.EXE", ""},
      {"here", "X:\\TTPROT.EXE", dir / "other/ttprot.exe"},  // a DOS path: that directory only
      {"here", "X:\\SEND.BAT", ""},
  };
  for (const Case &c : cases) {
    // Ends with each turn of the loop, so every row starts from the same directory.
    ScopedCwd cwd(dir / c.cwd);
    EXPECT_EQ(child_find_program(c.name), c.found) << c.name << " from " << c.cwd;
  }
}

TEST(ChildProgram, CommandProcessorIsTheHostShell) {
  testkit::TempDir dir;
  write_program(dir / "mysh", "");
  write_program(dir / "sh", "");
  write_program(dir / "cmd", "");
  // PATH holds nothing but the test's directory, so sh and cmd can only be the programs written
  // above.
  ScopedEnv env_path("PATH", dir.path().c_str());
  {
    ScopedEnv shell("SHELL", (dir / "mysh").c_str());
    EXPECT_EQ(child_find_program("COMMAND.COM"), dir / "mysh");
    // Directory, case and the absent extension make no difference to the command processor's name.
    EXPECT_EQ(child_find_program("c:\\dos\\command"), dir / "mysh");
    ScopedEnv comspec("COMSPEC", "C:\\COMMAND.COM");
    EXPECT_EQ(child_comspec_path(), dir / "mysh");
  }
  {
    // A SHELL that does not exist falls back to sh along PATH.
    ScopedEnv shell("SHELL", "/nonexistent/shell");
    EXPECT_EQ(child_shell_path(), dir / "sh");
    ScopedEnv comspec("COMSPEC", "CMD");
    EXPECT_EQ(child_comspec_path(), dir / "cmd");
    // Hides the value CMD until the block ends; a COMSPEC that cannot be found leads to the shell,
    // here sh.
    ScopedEnv gone("COMSPEC", "/nonexistent/cmd");
    EXPECT_EQ(child_comspec_path(), dir / "sh");
  }
  ScopedEnv shell("SHELL", nullptr);
  EXPECT_EQ(child_shell_path(), dir / "sh");
  ::unlink((dir / "sh").c_str());
  // With SHELL unset and sh removed there is nothing to fall back on, and the answer is an empty
  // path.
  EXPECT_EQ(child_shell_path(), "");
}

TEST(ChildProgram, ResultsAndStartFailure) {
  int result = 0;
  run_script("exit 3", &result);
  EXPECT_EQ(result, 3);
  // The shell kills itself. Death by a signal is reported as 128 plus its number, so 137 here.
  run_script("kill -KILL $$", &result);
  EXPECT_EQ(result, 128 + 9);
  // The door ignores SIGPIPE for its line; a child gets the default back.
  run_script("kill -PIPE $$; echo still here", &result);
  // If the signal were still ignored in the child, the echo would run and the result would be 0.
  EXPECT_EQ(result, 128 + 13);

  ChildProgram missing;
  missing.path = "/nonexistent/program";
  missing.arguments = {"PROGRAM.EXE"};
  EXPECT_EQ(child_run(missing), CHILD_NOT_STARTED);
  testkit::TempDir dir;
  write_program(dir / "plain", "", 0644);
  missing.path = dir / "plain";
  EXPECT_EQ(child_run(missing), CHILD_NOT_STARTED);
}

TEST(ChildProgram, ArgumentsAreNeverParsedAndEnvironmentIsAdded) {
  int result = 0;
  ScopedEnv kept("DOOR_TEST_KEPT", "kept");
  ScopedEnv replaced("F", "old");
  // printf repeats its format for each of the five arguments. $1 is empty because no argument
  // follows the script, and the semicolon in F stays plain text.
  const std::string text =
      run_script("printf '%s|' \"$0\" \"$1\" \"$F\" \"$DOOR_TEST_KEPT\" \"$P\"", &result,
                 {"F=my file; rm -rf /", "P=1"});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, "sh||my file; rm -rf /|kept|1|");
}

TEST(ChildProgram, ChildHasOnlyTheDescriptorsHandedToIt) {
  testkit::TempDir dir;
  testkit::write_file(dir / "USERS.DAT", "data");
  FILE *data = dos_fopen((dir / "USERS.DAT").c_str(), "r+b", DOS_SHARE_DENY_NONE);
  ASSERT_NE(data, nullptr);
  const int leaky = ::open((dir / "USERS.DAT").c_str(), O_RDONLY);  // opened without O_CLOEXEC
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string line_name = "fd:" + std::to_string(pair[0]);
  HostLine *line = host_line_open(line_name.c_str(), "COM1");
  const std::string device_name = "/dev/ptmx";
  HostLine *device = host_line_open(device_name.c_str(), "COM2");
  ASSERT_TRUE(host_line_alive(line));

  int result = 0;
  // Looks up descriptors 0 to 64 of the shell itself. The closing true gives exit code 0 even when
  // the last number tested is not open.
  const std::string fds = run_script(
      "for n in $(seq 0 64); do [ -e /proc/$$/fd/$n ] && printf '%s ' $n; done; true", &result);
  EXPECT_EQ(result, 0);
  // 0 is /dev/null, 1 the pipe, 2 /dev/null: nothing else.
  EXPECT_EQ(fds, "0 1 2 ");

  // The line handed over on purpose: the child talks to the caller.
  ChildProgram transfer;
  transfer.path = "/bin/sh";
  transfer.arguments = {"sh", "-c", "read word; echo got $word"};
  transfer.stdin_fd = host_line_read_fd(line);
  transfer.stdout_fd = host_line_write_fd(line);
  // Written before the child starts; the socket holds the word until the child reads it.
  ASSERT_EQ(::write(pair[1], "zmodem\n", 7), 7);
  EXPECT_EQ(child_run(transfer), 0);
  char reply[32] = {};
  // "got zmodem" and its newline are 11 bytes. The read leaves the last byte of the zeroed array
  // alone, so the text stays terminated.
  EXPECT_EQ(::read(pair[1], reply, sizeof reply - 1), 11);
  EXPECT_STREQ(reply, "got zmodem\n");

  host_line_close(device);
  host_line_close(line);
  ::close(pair[0]);
  ::close(pair[1]);
  ::close(leaky);
  std::fclose(data);
}

// The door's terminal is non-blocking for its own reads; a child gets it
// blocking, and the door gets its flags back.
TEST(ChildProgram, HandedDescriptorsAreBlockingInTheChild) {
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC | O_NONBLOCK), 0);
  ChildProgram program;
  program.path = "/bin/sh";
  // Prints the flags of the shell's own standard output as the kernel reports them.
  program.arguments = {"sh", "-c", "sed -n 's/^flags:[[:space:]]*//p' /proc/$$/fdinfo/1"};
  program.stdout_fd = out[1];
  EXPECT_EQ(child_run(program), 0);
  // The flag belongs to the open file, which parent and child share, so a change made for the
  // child would show here unless it was undone.
  EXPECT_NE(::fcntl(out[1], F_GETFL) & O_NONBLOCK, 0);
  ::close(out[1]);
  char text[64] = {};
  ASSERT_GT(::read(out[0], text, sizeof text - 1), 0);
  ::close(out[0]);
  // The kernel writes these flags in octal, hence base 8.
  EXPECT_EQ(std::strtol(text, nullptr, 8) & O_NONBLOCK, 0) << text;
}

// $_ becomes a new line, $p the directory and $g the > sign; an unknown code such as $x
// disappears. bash decodes backslashes in a prompt before it expands the text, so its form carries
// two where the other has one.
TEST(ChildProgram, PromptInShellLanguage) {
  struct Case {
    const char *dos;
    const char *posix;
    const char *bash;
  } cases[] = {
      {"Type EXIT to return to PAGEWAVE$_$p$g", "Type EXIT to return to PAGEWAVE\n${PWD}>",
       "Type EXIT to return to PAGEWAVE\n${PWD}>"},
      {"$P$G", "${PWD}>", "${PWD}>"},
      {"cost $$5 $x!", "cost \\$5 !", "cost \\\\$5 !!"},
      {"`id` $", "\\`id\\` \\$", "\\\\`id\\\\` \\\\$"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(child_shell_prompt(c.dos, false), c.posix) << c.dos;
    EXPECT_EQ(child_shell_prompt(c.dos, true), c.bash) << c.dos;
  }
}

// The shell on a pseudo-terminal: what it printed until it ended.
std::string run_shell_on_pty(const std::string &shell, const std::string &typed, int *result) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  EXPECT_EQ(::grantpt(master), 0);
  EXPECT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(slave, 0);
  // Typed ahead: the terminal keeps the input until the shell reads it.
  EXPECT_EQ(::write(master, typed.data(), typed.size()), ssize_t(typed.size()));
  *result = child_run_shell(shell, slave);
  std::string text;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  // The slave side is still open here, so a plain read would block once the output is used up. A
  // poll with no wait ends the loop instead.
  while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  ::close(slave);
  ::close(master);
  return text;
}

TEST(ChildProgram, ShellEndsWithExitInAnyCaseAndShowsTheDosPrompt) {
  testkit::TempDir dir;
  ScopedCwd cwd(dir.path());
  ScopedEnv prompt("PROMPT", "Type EXIT to return$_$p$g");
  ScopedEnv home("HOME", dir.path().c_str());  // no sysop's startup files
  // A directory of its own for temporary files: removing it at the end succeeds only if it is
  // empty.
  testkit::make_dirs(dir / "tmp");
  ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
  for (const char *shell : {"/bin/dash", "/bin/bash"}) {
    if (::access(shell, X_OK) != 0) continue;
    int result = -1;
    const std::string text = run_shell_on_pty(shell, "echo $((6*7))\neXiT 5\n", &result);
    EXPECT_EQ(result, 5) << shell << ": " << text;
    // The terminal echoes the typed line, but that holds no 42; the number can only come from the
    // command having run.
    EXPECT_NE(text.find("42"), std::string::npos) << shell << ": " << text;
    // The terminal turns each new line into CR LF on output, hence the \r in the expected text.
    EXPECT_NE(text.find("Type EXIT to return\r\n" + dir.path() + ">"), std::string::npos)
        << shell << ": " << text;
  }
  // The startup file written for the run is gone again.
  EXPECT_EQ(::rmdir((dir / "tmp").c_str()), 0);
}

}  // namespace
