// Finding DOS-named programs on the host and running them as children.
#include "platform/dos/child_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/child_wait.h"
#include "platform/dos/dos_path.h"
#include "platform/host/host.h"

extern char **environ;

namespace {

void (*before_start)() = nullptr;

bool executable_file(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A batch file (NAME.BAT) is read by the command processor, not executed:
// any regular file of that name is it, executable or not.
bool is_batch_name(const std::string &name) {
  return name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".BAT") == 0;
}

bool matching_file(const std::string &path, bool batch) {
  if (!batch) return executable_file(path);
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joined(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string without_extension(const std::string &name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// `name` in `dir` ("" is the current directory): the exact name first, then
// an entry equal to it or to its stem regardless of case, the full name
// before the stem. A relative place starts with "./", so that the path
// never reads as an option where it is a command processor's argument.
std::string find_in_directory(const std::string &dir, const std::string &name) {
  const std::string place = dir.empty()                                ? "."
                            : dir[0] == '/' || dir.rfind("./", 0) == 0 ? dir
                                                                       : "./" + dir;
  const bool batch = is_batch_name(name);
  std::string exact = joined(place, name);
  if (matching_file(exact, batch)) return exact;
  DIR *d = ::opendir(place.c_str());
  if (d == nullptr) return {};
  const std::string stem = without_extension(name);
  std::string by_name;
  std::string by_stem;
  while (const dirent *entry = ::readdir(d)) {
    const char *candidate = entry->d_name;
    const bool full = ::strcasecmp(candidate, name.c_str()) == 0;
    const bool short_name = stem != name && ::strcasecmp(candidate, stem.c_str()) == 0;
    if (!full && !short_name) continue;
    std::string path = joined(place, candidate);
    if (!matching_file(path, batch)) continue;
    std::string &slot = full ? by_name : by_stem;
    if (slot.empty() || path < slot) slot = path;
  }
  ::closedir(d);
  return by_name.empty() ? by_stem : by_name;
}

// PATH, or the system's default path when it is unset.
std::string search_list() {
  const char *path = std::getenv("PATH");
  if (path != nullptr) return path;
  char fallback[256];
  const size_t n = ::confstr(_CS_PATH, fallback, sizeof fallback);
  return n > 0 && n <= sizeof fallback ? fallback : "/bin:/usr/bin";
}

std::string search_path(const std::string &name) {
  const std::string list = search_list();
  size_t start = 0;
  for (;;) {
    const size_t colon = list.find(':', start);
    const std::string dir = list.substr(start, colon == std::string::npos ? colon : colon - start);
    std::string found = find_in_directory(dir, name);
    if (!found.empty()) return found;
    if (colon == std::string::npos) return {};
    start = colon + 1;
  }
}

bool has_directory(const std::string &name) {
  return name.find_first_of("/\\") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

std::string last_component(const std::string &name) {
  const size_t slash = name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (slash == std::string::npos && base.size() >= 2 && base[1] == ':') base.erase(0, 2);
  return base;
}

// A program named by a path or a bare name, without the COMMAND.COM rule.
std::string find_named(const std::string &dos_name) {
  if (dos_name.empty()) return {};
  if (!has_directory(dos_name)) {
    std::string here = find_in_directory("", dos_name);
    return here.empty() ? search_path(dos_name) : here;
  }
  std::string host = dos_host_path(dos_name);
  if (executable_file(host)) return host;
  return find_in_directory(dos_path_dirname(host), dos_path_basename(host));
}

// A host program named by an environment variable: a path as it stands, or
// a bare name along PATH.
std::string program_from_variable(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  return find_named(value);
}

// The environment for the child: the door's own with `extra` set over it.
std::vector<std::string> child_environment(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
    const char *equals = std::strchr(*e, '=');
    const size_t name_length = equals == nullptr ? std::strlen(*e) : size_t(equals - *e);
    bool replaced = false;
    for (const std::string &x : extra) {
      replaced = replaced || (x.size() > name_length && x[name_length] == '=' &&
                              x.compare(0, name_length, *e, name_length) == 0);
    }
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> out;
  out.reserve(strings.size() + 1);
  for (std::string &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A descriptor at 3 or above, so that handing descriptors out as 0-2 in the
// child never overwrites one still to be handed.
int high_copy(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

void close_high_copies(const int *fds) {
  for (int i = 0; i < 3; ++i) {
    if (fds[i] >= 0) ::close(fds[i]);
  }
}

// What the child needs after fork, made before it.
struct ChildStart {
  const char *path;
  char *const *argv;
  char *const *envp;
  const char *directory;  // nullptr: the door's own
  bool foreground;        // its standard input's terminal: the foreground to take
};

// In the child after fork, with every signal blocked: only
// async-signal-safe calls. The child leads a process group of its own (so
// that ending it reaches what it starts) and, with `foreground`, takes its
// standard input's terminal's foreground for that group.
[[noreturn]] void become_child(const ChildStart &start, const int *fds, int null_fd,
                               int report_fd) {
  ::setpgid(0, 0);
  for (int i = 0; i < 3; ++i) {
    const int from = fds[i] >= 0 ? fds[i] : null_fd;
    if (from < 0 || ::dup2(from, i) < 0) ::close(i);
  }
  if (start.foreground) ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  // Everything else goes: the caller's line, data files, the console.
  const bool closed =
      (report_fd == 3 || ::close_range(3, static_cast<unsigned>(report_fd) - 1, 0) == 0) &&
      ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0) == 0;
  if (!closed) {
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) {
      if (fd != report_fd) ::close(fd);
    }
  }
  if (start.directory == nullptr || ::chdir(start.directory) == 0) {
    child_signals_default();
    ::execve(start.path, start.argv, start.envp);
  }
  const int err = errno;
  ssize_t n = ::write(report_fd, &err, sizeof err);
  (void)n;
  ::_exit(127);
}

// True when the child's standard input is the program's controlling
// terminal and the program's group has its foreground: the child's group
// takes the foreground over for the run, as a shell's job does, so that it
// can read the terminal. Output alone does not need it, and the program's
// own group may still be reading there (a line relay on a terminal line).
bool hands_foreground(int stdin_fd) {
  return stdin_fd >= 0 && ::isatty(stdin_fd) != 0 && ::tcgetsid(stdin_fd) == ::getsid(0) &&
         ::tcgetpgrp(stdin_fd) == ::getpgrp();
}

// The terminal's foreground back to the program's process group.
void take_foreground(int fd) {
  if (::tcgetpgrp(fd) == ::getpgrp()) return;
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(fd, ::getpgrp());
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

int exit_code(int status) {
  if (status != -1 && WIFEXITED(status)) return WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return CHILD_NOT_STARTED;
}

bool is_bash(const std::string &shell) {
  const std::string base = last_component(shell);
  return base == "bash" || base.rfind("bash", 0) == 0;
}

// Every letter-case spelling of "exit" other than the shell's own.
std::vector<std::string> exit_spellings() {
  std::vector<std::string> names;
  for (int mask = 1; mask < 16; ++mask) {
    std::string name = "exit";
    for (int i = 0; i < 4; ++i) {
      if (mask & (1 << i)) name[static_cast<size_t>(i)] = static_cast<char>(name[i] - 'a' + 'A');
    }
    names.push_back(name);
  }
  return names;
}

std::string single_quoted(const std::string &text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// The startup file a POSIX shell reads through ENV: the sysop's own ENV file
// first, then EXIT in every case and the prompt. Removed after the run.
std::string write_env_file(const char *prompt) {
  const char *tmp = std::getenv("TMPDIR");
  std::string name =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/door-shell-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return {};
  std::string text = "# The door's shell: EXIT in any letter case ends it.\n";
  const char *own = std::getenv("ENV");
  if (own != nullptr && *own != '\0') {
    // Double quotes: the shell expands ENV's value itself ($HOME/.shrc).
    std::string quoted = "\"";
    for (const char ch : std::string(own)) {
      if (ch == '"' || ch == '\\' || ch == '`') quoted += '\\';
      quoted += ch;
    }
    quoted += '"';
    text += "[ -r " + quoted + " ] && . " + quoted + "\n";
  }
  for (const std::string &spelling : exit_spellings()) {
    text += spelling + "() { exit \"$@\"; }\n";
  }
  if (prompt != nullptr) text += "PS1=" + single_quoted(child_shell_prompt(prompt, false)) + "\n";
  const bool written = host_write_all(fd, text.data(), text.size());
  ::close(fd);
  if (!written) {
    ::unlink(name.c_str());
    return {};
  }
  return name;
}

}  // namespace

bool child_is_command_processor(const std::string &dos_name) {
  const std::string base = last_component(dos_name);
  return ::strcasecmp(base.c_str(), "COMMAND.COM") == 0 ||
         ::strcasecmp(base.c_str(), "COMMAND") == 0;
}

std::string child_shell_path() {
  std::string shell = program_from_variable("SHELL");
  if (!shell.empty()) return shell;
  return search_path("sh");
}

std::string child_comspec_path() {
  const char *comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0' || child_is_command_processor(comspec)) {
    return child_shell_path();
  }
  std::string program = find_named(comspec);
  return program.empty() ? child_shell_path() : program;
}

std::string child_find_on_path(const std::string &name) {
  return name.empty() || has_directory(name) ? std::string() : search_path(name);
}

std::string child_find_program(const std::string &dos_name) {
  if (child_is_command_processor(dos_name)) return child_shell_path();
  return find_named(dos_name);
}

std::string child_not_found_text(const std::string &dos_name) {
  if (has_directory(dos_name)) {
    return dos_name + " not found in " + dos_path_dirname(dos_host_path(dos_name));
  }
  char cwd[4096];
  const char *here = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "the current directory";
  return dos_name + " not found in " + here + " or on PATH (" + search_list() + ")";
}

int child_run(const ChildProgram &program) {
  if (program.path.empty() || program.arguments.empty()) return CHILD_NOT_STARTED;
  // The program is on its way out: nothing new is started.
  if (child_stopping()) {
    errno = EINTR;
    return CHILD_NOT_STARTED;
  }
  std::vector<std::string> args = program.arguments;
  std::vector<std::string> env = child_environment(program.environment);
  std::vector<char *> argv = pointers(args);
  std::vector<char *> envp = pointers(env);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return CHILD_NOT_STARTED;
  // A sink's pipe: the child writes it blocking, the wait reads it without.
  int messages[2] = {-1, -1};
  if (program.stderr_sink != nullptr && ::pipe2(messages, O_CLOEXEC) == 0) {
    ::fcntl(messages[0], F_SETFL, O_NONBLOCK);
  }
  const int fds[3] = {high_copy(program.stdin_fd), high_copy(program.stdout_fd),
                      high_copy(program.stderr_sink != nullptr ? messages[1] : program.stderr_fd)};
  if (messages[1] >= 0) ::close(messages[1]);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const bool foreground = hands_foreground(program.stdin_fd);
  const ChildStart start = {program.path.c_str(), argv.data(), envp.data(),
                            program.directory.empty() ? nullptr : program.directory.c_str(),
                            foreground};

  ChildKeys keys;
  child_keys_take(program.interactive, &keys);

  // The child shares the open descriptions handed to it: it gets them
  // blocking, as programs expect, and the door its own flags back after.
  int flags[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (fds[i] < 0) continue;
    flags[i] = ::fcntl(fds[i], F_GETFL);
    if (flags[i] >= 0 && (flags[i] & O_NONBLOCK)) ::fcntl(fds[i], F_SETFL, flags[i] & ~O_NONBLOCK);
  }

  // What the door sent goes out before a child may write on the same line.
  if (before_start != nullptr) before_start();
  std::fflush(nullptr);
  // No handler of the door's may run in the child before its exec.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::fork();
  const int fork_error = pid < 0 ? errno : 0;
  if (pid == 0) become_child(start, fds, null_fd, report[1]);
  // Both sides make the group, so that it stands whichever runs first.
  if (pid > 0) ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(report[1]);
  if (null_fd >= 0) ::close(null_fd);

  int result = CHILD_NOT_STARTED;
  int failure = fork_error;
  if (pid > 0) {
    int err = 0;
    const ssize_t n = host_retry([&] { return ::read(report[0], &err, sizeof err); });
    result = exit_code(child_wait(pid, program.watch, messages[0], program.stderr_sink));
    if (n > 0) {
      result = CHILD_NOT_STARTED;
      failure = err;
    }
  }
  ::close(report[0]);
  if (messages[0] >= 0) ::close(messages[0]);
  for (int i = 0; i < 3; ++i) {
    if (flags[i] >= 0) ::fcntl(fds[i], F_SETFL, flags[i]);
  }
  close_high_copies(fds);
  if (foreground) take_foreground(program.stdin_fd);
  child_keys_give_back(keys);
  // The reason a program could not start, for the caller's message.
  if (result == CHILD_NOT_STARTED && failure != 0) errno = failure;
  return result;
}

std::string child_shell_prompt(const std::string &dos_prompt, bool bash) {
  std::string out;
  for (size_t i = 0; i < dos_prompt.size(); ++i) {
    const char ch = dos_prompt[i];
    if (ch == '$' && i + 1 < dos_prompt.size()) {
      const int code = std::tolower(static_cast<unsigned char>(dos_prompt[++i]));
      if (code == '_') out += '\n';
      if (code == 'p') out += "${PWD}";
      if (code == 'g') out += '>';
      if (dos_prompt[i] == '$') out += bash ? "\\\\$" : "\\$";
      continue;
    }
    if (ch == '$') {
      out += bash ? "\\\\$" : "\\$";
    } else if (ch == '\\') {
      out += bash ? "\\\\\\\\" : "\\\\";
    } else if (ch == '`') {
      out += bash ? "\\\\`" : "\\`";
    } else if (ch == '!' && bash) {
      out += "!!";
    } else {
      out += ch;
    }
  }
  return out;
}

int child_run_shell(const std::string &shell, int terminal_fd, bool (*watch)()) {
  ChildProgram program;
  program.watch = watch;
  program.path = shell;
  program.arguments = {"COMMAND.COM"};
  program.stdin_fd = program.stdout_fd = program.stderr_fd = terminal_fd;
  program.interactive = true;
  const char *prompt = std::getenv("PROMPT");
  if (prompt != nullptr && *prompt == '\0') prompt = nullptr;
  const std::string env_file = write_env_file(prompt);
  if (!env_file.empty()) program.environment.push_back("ENV=" + env_file);
  if (is_bash(shell)) {
    for (const std::string &spelling : exit_spellings()) {
      program.environment.push_back("BASH_FUNC_" + spelling + "%%=() { exit \"$@\"; }");
    }
    if (prompt != nullptr) {
      program.environment.push_back("PROMPT_COMMAND=PS1=" +
                                    single_quoted(child_shell_prompt(prompt, true)));
    }
  }
  const int result = child_run(program);
  if (!env_file.empty()) ::unlink(env_file.c_str());
  return result;
}

void child_set_before_start(void (*hook)()) { before_start = hook; }
