// The Linux BBS tests' tmux panes, children and sample BBS.
#include "linux_bbs_fixture.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace bbstest {

namespace {

// Collects the command's standard output up to its end. The exit status is dropped, and a pipe
// that cannot be opened gives an empty string.
std::string output_of(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

constexpr uint32_t USER_SIZE = 1024;
constexpr uint32_t BIRTHDAY_AT = 355;
// Counted from 1, so her record starts at (2 - 1) * 1024 and her birthday at byte 1379 of the
// file.
constexpr uint32_t CAROL = 2;  // the sample's caller on node 1

}  // namespace

std::string quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes: close them, add an escaped one, open
      // them again. it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string joined(const std::vector<std::string> &words) {
  std::string out;
  for (const auto &w : words) {
    if (!out.empty()) out += ' ';
    out += quoted(w);
  }
  return out;
}

TmuxPane::TmuxPane(const testkit::TempDir &dir, const std::string &command,
                   const std::string &name) {
  // The socket is named after the pane, so a caller's pane and a console in the same directory get
  // separate servers.
  socket_ = dir / (name + ".sock");
  // Keeping the pane after its command ends lets a test still read the last screen. Without the
  // status line all 25 rows belong to the pane.
  testkit::write_file(dir / "tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
  // The whole command is quoted as one word for our shell; tmux passes it to a shell again, so
  // redirections and semicolons in it work.
  run("-f " + quoted(dir / "tmux.conf") + " new-session -d -x 80 -y 25 " + quoted(command));
}

std::vector<std::string> TmuxPane::rows(bool styled) const {
  const std::string all = run(styled ? "capture-pane -p -J -e" : "capture-pane -p -J");
  std::vector<std::string> out;
  // Blank rows stay in the list as empty strings, which keeps positions in step with the screen.
  // Since -J joins wrapped lines, a line that wraps counts as one row.
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
    out.push_back(all.substr(at, end - at));
  }
  return out;
}

// Rows count from 1; a number outside the capture gives an empty string.
std::string TmuxPane::row(int n) const {
  const auto all = rows();
  return n >= 1 && static_cast<size_t>(n) <= all.size() ? all[static_cast<size_t>(n) - 1] : "";
}

bool TmuxPane::wait_for(const std::string &text) const {
  for (int i = 0; i < 300; ++i) {
    // Looks before sleeping, so text already on the screen costs no delay.
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The arguments go to the shell as they are, so callers quote what needs it. Error output is
// merged in, so a tmux failure shows up in the screen text a test prints.
std::string TmuxPane::run(const std::string &args) const {
  return output_of("LC_ALL=C.UTF-8 tmux -u -S " + quoted(socket_) + " " + args + " 2>&1");
}

Child::Child(const std::vector<std::string> &argv) {
  pid_ = fork();
  if (pid_ == 0) {
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search is made, so the first word must be a path. If the exec fails, _exit ends the
    // copy with 127 without running the test program's own exit handlers.
    execv(args[0], args.data());
    _exit(127);
  }
}

// Polls without blocking, 3000 times 10 ms. The status is kept, so a second call returns it at
// once and the destructor knows the child has been reaped.
int Child::wait_exit() {
  for (int i = 0; i < 3000 && status_ < 0; ++i) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      // Death by a signal is reported as the shell does it: SIGKILL (9) gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

void LinuxBbs::SetUp() {
  const auto made = testkit::run("mkbbs", {"--nodes=2", "--users=4", dir.path()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  // Carol's birthday is today, so the door greets her.
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%m/%d/61", std::localtime(&now));
  std::string users = testkit::read_file(dir / "MWORK/USERS.DAT");
  // The date is exactly 8 characters, such as 03/07/61, and replaces 8, so the file keeps its
  // length and later records their offsets.
  users.replace((CAROL - 1) * USER_SIZE + BIRTHDAY_AT, 8, today);
  testkit::write_file(dir / "MWORK/USERS.DAT", users);
}

// The five header lines come first and the keywords are appended untouched, so each keyword must
// bring its own newline.
std::string LinuxBbs::write_node_config(const std::string &type, const std::string &keywords) {
  std::string path = dir / "NODE1.CFG";
  testkit::write_file(path, type + "\n" + dir / "LINE1" + "\nSample TriBBS\nSysop\n0\n" + keywords);
  return path;
}

std::string LinuxBbs::write_config(const std::string &type, const std::string &greeting) {
  testkit::write_file(dir / "GREET.ANS", greeting);
  return write_node_config(type, "NODE=1\nNODE1MAINDIRECTORY=" + dir.path() +
                                     "\nCAKEDAYFILE=" + dir / "GREET.ANS" + "\n");
}

std::string LinuxBbs::start_listener(std::unique_ptr<Child> *listener, const std::string &mode,
                                     const std::vector<std::string> &env,
                                     const std::vector<std::string> &door) {
  std::vector<std::string> argv{testkit::bin("door_listener"),
                                dir / "port",
                                mode,
                                dir / "LINE1",
                                "/usr/bin/env",
                                "DOOR_CONSOLE=none"};
  // These follow DOOR_CONSOLE=none because env lets the last assignment of a name win. The door
  // comes after them, as the first word without an equals sign is the program to run.
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), door.begin(), door.end());
  *listener = std::make_unique<Child>(argv);
  // The port file is the sign that the listener is ready, awaited for about 10 seconds. One left
  // by an earlier listener in the same directory would end the wait at once.
  for (int i = 0; i < 1000 && !testkit::file_exists(dir / "port"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string port = testkit::read_file(dir / "port");
  while (!port.empty() && port.back() == '\n') port.pop_back();
  return port;
}

std::unique_ptr<TmuxPane> LinuxBbs::open_console(std::string *tty) {
  // The sleep takes the shell's place and holds the terminal open without reading it, leaving the
  // keys to the door.
  auto console = std::make_unique<TmuxPane>(
      dir, "tty > " + quoted(dir / "console.tty") + "; exec sleep 600", "console");
  // Its device name, once the pane's shell has written all of it.
  tty->clear();
  // The redirection creates the file before tty writes to it, so existence is not enough; the
  // closing newline marks a complete name.
  for (int i = 0; i < 1000 && (tty->empty() || tty->back() != '\n'); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (testkit::file_exists(dir / "console.tty")) *tty = testkit::read_file(dir / "console.tty");
  }
  if (!tty->empty() && tty->back() == '\n') {
    tty->pop_back();
  } else {
    // A partial name is thrown away, so callers need only test for an empty string.
    tty->clear();
  }
  return console;
}

void LinuxBbsPagewave::SetUp() {
  // The sample BBS has to exist first, since the link is made inside its PAGEWAVE directory.
  LinuxBbs::SetUp();
  program = dir / "PAGEWAVE/pagewave";
  ASSERT_EQ(symlink(testkit::bin("pagewave").c_str(), program.c_str()), 0);
}

// These settings are passed to env in front of the door, so the listener keeps real time. The
// preloaded library comes ahead of the AddressSanitizer runtime, whose link order check would
// otherwise stop a sanitized door.
std::vector<std::string> LinuxBbsPagewave::fast_clock() {
  return {std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME=@2026-03-07 09:05:00 x5",
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// Waits for the prompt before typing, and sends the answer without Enter. False means either
// prompt failed to appear in time.
bool answer_page(const TmuxPane &pane, const std::string &answer) {
  if (!pane.wait_for("Page the sysop (Y/n)")) return false;
  pane.type(answer);
  return pane.wait_for("Reason for paging? ");
}

}  // namespace bbstest
