// Test helpers: temporary directories, file access and running binaries.
#include "testkit/testkit.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs programs for tests and looks after the files around them. A call to run finds the program
// through bin, starts it on three pipes, lets pump exchange the data until both outputs close, and
// then collects the exit status through reap. Reaping also deletes the files under /dev/shm that
// carry the child's process number. Most failures to set something up are thrown as runtime
// errors.
extern char **environ;

namespace testkit {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, hence the writable,
  // zero-terminated copy below.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/suite-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing; a directory that can't be removed
  // stays behind silently.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void write_file(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool file_exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void make_dirs(const std::string &path) { std::filesystem::create_directories(path); }

std::string bin(const std::string &program) {
  if (!program.empty() && program[0] == '/') return program;
  // The programs are in build/bin; the tests' own helper programs beside the
  // test executables.
  std::string program_path = std::string(SUITE_BIN_DIR) + "/" + program;
  if (file_exists(program_path)) return program_path;
  std::string helper_path = std::string(SUITE_TEST_BIN_DIR) + "/" + program;
  // When neither place has the program, the build/bin path is returned, so the error from run
  // names that one.
  return file_exists(helper_path) ? helper_path : program_path;
}

namespace {

// Moves the input to the child and both outputs back without deadlocking.
void pump(int in_fd, const std::string &input, int out_fd, int err_fd, RunResult *result) {
  size_t sent = 0;
  // With nothing to send, the pipe is closed at once so that the child reads end of file instead
  // of waiting.
  if (input.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  // The loop ends when both outputs are closed, not when the child exits: a process that inherited
  // an output keeps it going.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    // The array is refilled each round with just the open descriptors, so positions shift; -1
    // marks one that is not polled.
    int idx_in = -1, idx_out = -1, idx_err = -1;
    if (in_fd >= 0) {
      idx_in = n;
      fds[n++] = {in_fd, POLLOUT, 0};
    }
    if (out_fd >= 0) {
      idx_out = n;
      fds[n++] = {out_fd, POLLIN, 0};
    }
    if (err_fd >= 0) {
      idx_err = n;
      fds[n++] = {err_fd, POLLIN, 0};
    }
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    if (idx_in >= 0 && fds[idx_in].revents != 0) {
      ssize_t w = ::write(in_fd, input.data() + sent, input.size() - sent);
      if (w > 0) sent += static_cast<size_t>(w);
      // A failed write, such as EPIPE from a child that stopped reading, drops the rest of the
      // input, but the outputs are still collected.
      if (w < 0 || sent == input.size()) {
        ::close(in_fd);
        in_fd = -1;
      }
    }
    // Any event counts, not just POLLIN: a hang-up without data must reach read, whose 0 closes
    // the descriptor.
    if (idx_out >= 0 && fds[idx_out].revents != 0) {
      ssize_t r = ::read(out_fd, buf, sizeof buf);
      if (r > 0)
        result->out.append(buf, static_cast<size_t>(r));
      else {
        ::close(out_fd);
        out_fd = -1;
      }
    }
    if (idx_err >= 0 && fds[idx_err].revents != 0) {
      ssize_t r = ::read(err_fd, buf, sizeof buf);
      if (r > 0)
        result->err.append(buf, static_cast<size_t>(r));
      else {
        ::close(err_fd);
        err_fd = -1;
      }
    }
  }
  // A child can close both outputs before taking all its input. Closing here gives it end of file
  // before run waits for it.
  if (in_fd >= 0) ::close(in_fd);
}

}  // namespace

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const RunOptions &options) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not kill the test
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Without close-on-exec the child would keep its own copy of the input's write end and never see
  // end of file. The dup2 actions below clear the flag on 0, 1 and 2.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");

  std::string path = bin(program);
  std::vector<std::string> argv_s{path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  // These pointers refer into argv_s, which must stay unchanged until the spawn; envp depends on
  // env_s likewise.
  std::vector<char *> argv;
  argv.reserve(argv_s.size() + 1);
  for (auto &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  for (char **e = environ; *e; ++e) env_s.emplace_back(*e);
  // An extra entry replaces the inherited one of the same name: getenv takes
  // the first, so a duplicate would be ignored.
  for (const auto &e : options.env) {
    // The name keeps its '=', so "HOME=/x" replaces "HOME=..." but leaves "HOMEDIR=..." alone.
    // Entries must contain an '='.
    std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env_s,
                  [&](const std::string &x) { return x.compare(0, name.size(), name) == 0; });
    env_s.push_back(e);
  }
  std::vector<char *> envp;
  envp.reserve(env_s.size() + 1);
  for (auto &e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.cwd.c_str());

  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));
  }
  RunResult result;
  // The child's pipe ends had to be closed above, or the outputs would never reach end of file
  // here.
  pump(in_pipe[1], options.input, out_pipe[0], err_pipe[0], &result);
  int status = 0;
  while (reap(pid, &status) < 0 && errno == EINTR) {
  }
  // Exit status 3 gives 3, and death by SIGKILL (9) gives 137.
  if (WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.exit_code = 128 + WTERMSIG(status);
  return result;
}

namespace {

void faketime_unlink(long pid) {
  const std::string n = std::to_string(pid);
  ::unlink(("/dev/shm/faketime_shm_" + n).c_str());
  ::unlink(("/dev/shm/sem.faketime_sem_" + n).c_str());
}

}  // namespace

pid_t reap(pid_t pid, int *status, int options) {
  int raw = 0;
  const pid_t r = ::waitpid(pid, &raw, options);
  // A stopped child, or a WNOHANG call that returns 0, leaves the files alone because the process
  // still exists.
  if (r > 0 && (WIFEXITED(raw) || WIFSIGNALED(raw))) faketime_unlink(r);
  if (status) *status = raw;
  return r;
}

void faketime_forget_dead() {
  std::error_code ec;
  // With the error code, a directory that can't be opened simply gives an empty loop.
  for (const auto &entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
    const std::string name = entry.path().filename().string();
    for (const char *prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
      if (!name.starts_with(prefix)) continue;
      // A name without digits after the prefix gives 0 and is skipped below; kill with 0 would
      // address the whole process group.
      const long pid = std::strtol(name.c_str() + std::strlen(prefix), nullptr, 10);
      // Signal 0 only probes. EPERM means the process exists under another user, so just ESRCH
      // frees the files.
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        faketime_unlink(pid);
    }
  }
}

}  // namespace testkit
