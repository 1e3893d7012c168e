// The data library's test set-up and its process helpers.
#include "bbsdata_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "bbsdata/bbs_data.h"
#include "bbsdata/share.h"
#include "platform/dos/dos_file.h"
#include "platform/format/format_text.h"

namespace bbsdata_test {

// Gives each data library test a known library state over a temporary tree, and runs work in real
// child processes, where locks compete as they do between nodes and an exit does not end the test
// program. start_child is the base of the process helpers: run_in_child adds a pipe for output,
// and LockHolder adds one pipe to report its lock and one to end the hold. A child has its own
// copy of hook_messages, so what it records reaches the parent only through output or an exit
// code.
std::vector<std::string> hook_messages;

int capture_hook(const char *format, ...) {
  va_list args;
  va_start(args, format);
  format_text([](const char *message, size_t) { hook_messages.emplace_back(message); }, format,
              args);
  va_end(args);
  return 0;
}

void BbsTree::SetUp() {
  ::setenv("DOS_DRIVE_D", tmp.path().c_str(), 1);
  testkit::make_dirs(host("BBS/MWORK"));
  testkit::make_dirs(host("NODE1/NWORK"));
  // Must come before the settings below: the reset puts back the default handler and empties the
  // main directory.
  bbs_data_reset();
  share_detect();
  share_retry_wait_ms = 2;
  share_retry_attempts = 5;
  share_wait_count = 0;
  hook_messages.clear();
  error_hook = capture_hook;
  bbs_data_set_directory(main_directory, "D:\\BBS");
  bbs_data_set_directory(node_directory, "D:\\NODE1");
}

void BbsTree::TearDown() {
  bbs_data_reset();
  share_retry_wait_ms = 1000;
  share_retry_attempts = 60;
}

std::string BbsTree::host(const std::string &relative) const { return tmp / relative; }

int wait_child(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int start_child(const std::function<int()> &work) {
  // Text still buffered at the fork would exist in both processes and be written twice.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = work();
    // _exit does not flush stdio, so output of the work would be lost without this.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return pid;
}

int run_in_child(const std::function<int()> &work, std::string *out) {
  int pipe_fds[2] = {-1, -1};
  if (out != nullptr && ::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  int pid = start_child([&]() {
    if (out != nullptr) {
      ::close(pipe_fds[0]);
      ::dup2(pipe_fds[1], 1);
      ::close(pipe_fds[1]);
    }
    return work();
  });
  // The parent's write end has to be closed or the read loop never sees end of file. Reading comes
  // before waiting, since a child that fills the pipe could not exit.
  if (out != nullptr) {
    ::close(pipe_fds[1]);
    char buf[4096];
    ssize_t r = 0;
    while ((r = ::read(pipe_fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(r));
    ::close(pipe_fds[0]);
  }
  return wait_child(pid);
}

void LockHolder::start(const std::function<bool()> &take, int hold_ms) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
  pid_ = start_child([&]() {
    ::close(ready[0]);
    ::close(release[1]);
    char ok = take() ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) return 2;
    ::close(ready[1]);
    if (hold_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    } else {
      char c = 0;
      // Nothing is written to this pipe; read returns 0 once no process holds its write end.
      while (::read(release[0], &c, 1) > 0) {
      }
    }
    return 0;  // exiting lets go of the lock
  });
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  char ok = 0;
  // Blocks until the child has tried its lock, so the caller goes on only with the lock held. A
  // child that dies first gives r = 0.
  ssize_t r = ::read(ready[0], &ok, 1);
  ::close(ready[0]);
  if (r != 1 || ok != 'y') throw std::runtime_error("the lock holder could not take its lock");
}

LockHolder::LockHolder(const std::string &path, uint32_t offset, uint32_t length, int hold_ms) {
  start(
      [&]() {
        FILE *f = dos_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_NONE);
        return f != nullptr && dos_lock(f, offset, length) == 0;
      },
      hold_ms);
}

LockHolder LockHolder::sharing(const std::string &path, int share, int hold_ms) {
  LockHolder holder;
  holder.start([&]() { return dos_fopen(path.c_str(), "rb", share) != nullptr; }, hold_ms);
  return holder;
}

LockHolder::LockHolder(LockHolder &&other) noexcept
    : pid_(other.pid_), release_fd_(other.release_fd_) {
  // Keeps the moved-from object's destructor from closing the descriptor or waiting for the child.
  other.pid_ = -1;
  other.release_fd_ = -1;
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
  // Closing precedes waiting, because a holder without a time limit exits only after the close.
  // Resetting both fields makes a second call harmless.
  if (release_fd_ >= 0) ::close(release_fd_);
  release_fd_ = -1;
  if (pid_ > 0) wait_child(pid_);
  pid_ = -1;
}

bool other_process_can_lock(const std::string &path, uint32_t offset, uint32_t length) {
  return run_in_child([&]() {
           FILE *f = dos_fopen(path.c_str(), "r+b", DOS_SHARE_DENY_NONE);
           return (f != nullptr && dos_lock(f, offset, length) == 0) ? 0 : 1;
         }) == 0;
}

}  // namespace bbsdata_test
