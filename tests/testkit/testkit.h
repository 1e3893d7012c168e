// Test helpers: a temporary directory per test, whole-file reads and writes,
// and running the suite's real binaries with their output captured.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

void write_file(const std::string &path, std::string_view bytes);
std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
void make_dirs(const std::string &path);

struct RunResult {
  int exit_code = -1;  // the exit status, or 128 + signal number
  std::string out;     // standard output
  std::string err;     // standard error
};

struct RunOptions {
  std::string cwd;               // empty: the test's own directory
  std::vector<std::string> env;  // extra NAME=value entries
  std::string input;             // fed to standard input
};

// Runs build/bin/<program> (or an absolute path) with the given arguments.
RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options = {});

// Path of a program in build/bin, or of a test helper program.
std::string bin(const std::string &program);

// waitpid() for a child of the test's own. A child that has ended also loses
// what libfaketime left under its process number in /dev/shm: the library
// removes it only at a normal exit, and a later process given the same
// number (pid numbers wrap quickly on a busy machine) could not start.
pid_t reap(pid_t pid, int *status, int options = 0);
// The same clean-up for every process number that no process has now, for a
// test whose processes are not its own children (those strace runs).
void faketime_forget_dead();

}  // namespace testkit
