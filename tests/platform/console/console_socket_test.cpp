// The console served on a socket end to end: the probe door runs headless
// with DOOR_CONSOLE=socket, the real doorconsole attaches from a
// pseudo-terminal read by libvterm, and hostile peers poke at the socket.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

constexpr const char *DETACH = "\x1d";

class ConsoleSocketTest : public DoorProbeTest {
 protected:
  testkit::TempDir runtime;  // the sysop's XDG_RUNTIME_DIR

  std::string socket_dir() const { return runtime / "door-console"; }
  std::string node_socket() const { return socket_dir() + "/node1.sock"; }

  std::vector<std::string> env(const std::string &console = "socket") const {
    return {"XDG_RUNTIME_DIR=" + runtime.path(), "DOOR_CONSOLE=" + console};
  }

  void start_door(const std::string &steps, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> all = env();
    all.insert(all.end(), extra.begin(), extra.end());
    write_bbs(DoorCaller{});
    start(steps, {}, "", "", true, all);
    ASSERT_TRUE(wait_file(node_socket())) << door->errors();
  }

  // doorconsole on a terminal of its own.
  std::unique_ptr<PtyConsole> client(const std::vector<std::string> &args) const {
    PtyOptions options;
    options.env = env();
    options.controlling = true;
    options.stdin_is_pty = true;
    return std::make_unique<PtyConsole>(testkit::bin("doorconsole"), args, options);
  }

  std::string list() const {
    testkit::RunOptions options;
    options.env = env();
    return testkit::run("doorconsole", {"list"}, options).out;
  }

  static bool wait_file(const std::string &path, bool present = true) {
    for (int i = 0; i < 500; ++i) {
      if (testkit::file_exists(path) == present) return true;
      usleep(20000);
    }
    return false;
  }

  // The door's children that have ended and were never waited for.
  int zombie_children() const {
    int count = 0;
    DIR *d = opendir("/proc");
    if (d == nullptr) return -1;
    while (const dirent *e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::ifstream status(std::string("/proc/") + e->d_name + "/status");
      std::string line;
      bool zombie = false;
      int parent = -1;
      while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
        if (line.rfind("PPid:", 0) == 0) parent = std::atoi(line.c_str() + 5);
      }
      count += zombie && parent == pid;
    }
    closedir(d);
    return count;
  }

  int open_descriptors() const {
    int count = 0;
    DIR *d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (d == nullptr) return -1;
    while (const dirent *e = readdir(d)) count += e->d_name[0] != '.';
    closedir(d);
    return count;
  }
};

int connect_raw(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void send_raw(int fd, const std::string &bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string frame(char type, const std::string &payload) {
  std::string f = {type, static_cast<char>(payload.size() & 0xFF),
                   static_cast<char>(payload.size() >> 8)};
  return f + payload;
}

TEST_F(ConsoleSocketTest, AttachShowsTheConsoleTakesSysopKeysAndDetachesWithTheDoorRunning) {
  start_door("getc");
  struct stat st {};
  ASSERT_EQ(lstat(socket_dir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(node_socket().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  EXPECT_TRUE(sysop->alt_screen());
  ASSERT_TRUE(sysop->wait_screen(25, 66, "Time Left:  60"));
  EXPECT_EQ(sysop->cell(25, 66).bg, expected_cell('T', 0x70).bg);
  sysop->type(KEY_F7);
  ASSERT_TRUE(sysop->wait_screen(25, 66, "Time Left:  65"));
  sysop->type(KEY_HOME);
  ASSERT_TRUE(sysop->wait_screen(24, 2, "[F6] Take 5 Minutes"));
  // A window resize brings the whole picture again, though nothing changed.
  const size_t drawn = sysop->console_bytes().size();
  sysop->resize(30, 100);
  EXPECT_TRUE(sysop->wait_for([&] { return sysop->console_bytes().size() > drawn + 2000; }));
  sysop->type(DETACH);
  EXPECT_EQ(sysop->wait_exit(), 0);
  EXPECT_NE(sysop->errors().find("detached"), std::string::npos) << sysop->errors();
  EXPECT_FALSE(sysop->alt_screen());

  // Back again: the whole picture as it was left.
  auto again = client({"attach", "1"});
  ASSERT_TRUE(again->wait_screen(24, 2, "[F6] Take 5 Minutes")) << again->errors();
  EXPECT_EQ(again->text(25, 2, 19), "[F7] Give 5 Minutes");
  caller.send("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(again->wait_exit(), 0);
  EXPECT_NE(again->errors().find("the door has ended"), std::string::npos) << again->errors();
  EXPECT_FALSE(testkit::file_exists(node_socket()));
}

TEST_F(ConsoleSocketTest, SecondAttachWatchesReadOnlyAndTakeoverDetachesTheFirst) {
  start_door("getc|limit");
  auto first = client({"attach", "1"});
  ASSERT_TRUE(first->wait_screen(24, 2, "Carol Stone")) << first->errors();
  auto second = client({"attach", "1"});
  ASSERT_TRUE(second->wait_screen(24, 2, "Carol Stone")) << second->errors();
  second->type(KEY_F7);  // read-only: not a key for the door
  first->type(KEY_F6);
  ASSERT_TRUE(second->wait_screen(25, 66, "Time Left:  55"));

  const std::string listing = list();
  EXPECT_NE(listing.find("door_input_probe"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Carol Stone"), std::string::npos) << listing;
  EXPECT_NE(listing.find("(+1 watching)"), std::string::npos) << listing;

  auto third = client({"attach", "--takeover", "1"});
  ASSERT_TRUE(third->wait_screen(24, 2, "Carol Stone")) << third->errors();
  EXPECT_EQ(first->wait_exit(), 0);
  EXPECT_NE(first->errors().find("taken over"), std::string::npos) << first->errors();
  third->type(KEY_F7);
  ASSERT_TRUE(second->wait_screen(25, 66, "Time Left:  60"));
  ASSERT_TRUE(third->wait_screen(25, 66, "Time Left:  60"));
  caller.send("x");
  EXPECT_EQ(door->wait_line("LIMIT="), "LIMIT=60");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(ConsoleSocketTest, PageReachesWatchTheNotifierAndIsAnsweredFromAnAttachedClient) {
  const std::string notifier = dir / "notify.sh";
  const std::string args_file = dir / "notify.args";
  testkit::write_file(notifier, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " + args_file +
                                    ".tmp\n" + "mv " + args_file + ".tmp " + args_file + "\n");
  chmod(notifier.c_str(), 0755);
  PtyOptions watch_options;
  watch_options.env = env();
  PtyConsole watch(testkit::bin("doorconsole"), {"watch", "--bell"}, watch_options);

  const std::string reason = "help; $(touch PWNED) \"now\" `id`";
  start_door("page " + reason, {"DOOR_PAGE_NOTIFY=" + notifier});
  ASSERT_EQ(door->wait_line("PAGING"), "PAGING");
  const std::string line = watch.wait_line("");
  EXPECT_NE(line.find("node 1: page from Carol Stone: " + reason), std::string::npos) << line;

  ASSERT_TRUE(wait_file(args_file));
  EXPECT_EQ(testkit::read_file(args_file), "3\n1\nCarol Stone\n" + reason + "\n");
  EXPECT_FALSE(testkit::file_exists(dir / "PWNED"));
  EXPECT_FALSE(testkit::file_exists("PWNED"));
  EXPECT_EQ(zombie_children(), 0);

  const std::string listing = list();
  EXPECT_NE(listing.find(" yes "), std::string::npos) << listing;

  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(10, 30, "PAGING THE SYSOP")) << sysop->errors();
  sysop->type("y");
  EXPECT_EQ(door->wait_line("ANSWERED="), "ANSWERED=121");
  EXPECT_EQ(door->wait_exit(), 0);
  watch.signal(SIGTERM);
  watch.wait_exit();
}

// Whatever is at the socket's place and is not a stale socket stays as it
// was; a directory others can enter is not used at all.
struct PlaceCase {
  const char *name;
  void (*prepare)(const std::string &path, const std::string &target);
  bool named;  // DOOR_CONSOLE=socket:PATH, else the default place
  const char *message;
};

void make_file(const std::string &path, const std::string &) { testkit::write_file(path, "keep"); }
void make_symlink(const std::string &path, const std::string &target) {
  symlink(target.c_str(), path.c_str());
}
void make_dangling(const std::string &path, const std::string &) {
  symlink("/nonexistent/x", path.c_str());
}
void make_open_directory(const std::string &path, const std::string &) {
  const std::string d = path.substr(0, path.rfind('/'));
  mkdir(d.c_str(), 0755);
  chmod(d.c_str(), 0755);
}

class ConsoleSocketPlaceTest : public ConsoleSocketTest,
                               public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ConsoleSocketPlaceTest, IsRefusedAndNeverFollowed) {
  const PlaceCase &c = GetParam();
  const std::string target = dir / "target";
  testkit::write_file(target, "target");
  const std::string path = c.named ? dir / "node.sock" : socket_dir() + "/x";
  c.prepare(path, target);
  write_bbs(DoorCaller{});
  start("getc", {}, "", "", true, env(c.named ? "socket:" + path : "socket"));
  EXPECT_NE(door->errors().find(c.message), std::string::npos) << door->errors();
  caller.send("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");  // the door runs on without a console
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(testkit::read_file(target), "target");
  struct stat st {};
  if (c.named) {
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_FALSE(S_ISSOCK(st.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, ConsoleSocketPlaceTest,
                         ::testing::Values(PlaceCase{"file", make_file, true, "not a socket"},
                                           PlaceCase{"symlink", make_symlink, true, "not a socket"},
                                           PlaceCase{"dangling", make_dangling, true,
                                                     "not a socket"},
                                           PlaceCase{"open_directory", make_open_directory, false,
                                                     "not a private directory"}),
                         [](const ::testing::TestParamInfo<PlaceCase> &p) { return p.param.name; });

TEST_F(ConsoleSocketTest, StaleSocketOfAKilledDoorIsReplaced) {
  mkdir(socket_dir().c_str(), 0700);
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", node_socket().c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  close(stale);  // left behind, as by a door killed with SIGKILL
  start_door("getc");
  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  sysop->type("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  EXPECT_EQ(door->wait_exit(), 0);
}

// Peers that misbehave cost the door nothing but the keys they may send.
TEST_F(ConsoleSocketTest, HostilePeersLeaveTheDoorRunningWithNoDescriptorLeft) {
  start_door("getc|getc");
  const int before = open_descriptors();
  ASSERT_GT(before, 0);

  // Garbage, an over-long frame, keys before any hello, half a frame.
  const std::vector<std::string> garbage = {
      std::string(5000, '\xff'), frame('K', "") + std::string("\x4b\xff\xff", 3), frame('K', "q"),
      frame('H', "a") + std::string("K\x10", 2), std::string("H", 1)};
  for (const std::string &bytes : garbage) {
    const int fd = connect_raw(node_socket());
    ASSERT_GE(fd, 0);
    send_raw(fd, bytes);
    close(fd);
  }
  for (int i = 0; i < 200; ++i) {
    const int fd = connect_raw(node_socket());
    ASSERT_GE(fd, 0);
    if (i % 2 == 1) send_raw(fd, frame('H', "a"));
    close(fd);
  }
  // A real client killed while it is being drawn to.
  auto killed = client({"attach", "1"});
  ASSERT_TRUE(killed->wait_screen(24, 2, "Carol Stone"));
  killed->signal(SIGKILL);
  killed->wait_exit();

  caller.send("a");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=97");
  for (int i = 0; i < 200 && open_descriptors() != before; ++i) usleep(20000);
  EXPECT_EQ(open_descriptors(), before);

  // A flood of keys arrives as keys, nothing more.
  const int flood = connect_raw(node_socket());
  send_raw(flood, frame('H', "a"));
  std::string keys;
  for (int i = 0; i < 64; ++i) keys += frame('K', std::string(4000, 'z'));
  send_raw(flood, keys);
  EXPECT_EQ(door->wait_line("KEY="), "KEY=122");
  close(flood);
  EXPECT_EQ(door->wait_exit(), 0);
}

// Alt+D through an attached client: the shell on a pseudo-terminal bridged
// to it, waiting through a detach for the sysop to come back.
TEST_F(ConsoleSocketTest, AltDRunsTheShellThroughTheClientAndSurvivesADetach) {
  char where[4096];
  const std::string home = getcwd(where, sizeof where) != nullptr ? where : "";
  start_door("getc|getc", {"SHELL=/bin/sh", "HOME=" + dir.path(), "PROMPT=$p$g"});
  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  auto shows = [](PtyConsole &pty, const std::string &text) {
    return pty.wait_for([&] {
      for (int row = 1; row <= 25; ++row) {
        if (pty.text(row, 1, 80).find(text) != std::string::npos) return true;
      }
      return false;
    });
  };
  sysop->type(
      "\x1b"
      "d");  // Alt+D
  ASSERT_TRUE(shows(*sysop, "Type EXIT to return to the door.....")) << sysop->errors();
  EXPECT_FALSE(sysop->alt_screen());  // the terminal's own screen, for the shell
  ASSERT_TRUE(shows(*sysop, home + ">")) << "the DOS prompt";
  sysop->type("pwd\r");
  ASSERT_TRUE(sysop->wait_for([&] {
    for (int row = 1; row <= 25; ++row) {
      std::string text = sysop->text(row, 1, 80);
      text.erase(text.find_last_not_of(' ') + 1);
      if (text == home) return true;  // what pwd printed
    }
    return false;
  }));
  sysop->type(DETACH);
  EXPECT_EQ(sysop->wait_exit(), 0);

  auto again = client({"attach", "1"});
  ASSERT_TRUE(shows(*again, home + ">")) << "the shell's last output again";
  again->type("echo $((6*7))\r");
  ASSERT_TRUE(shows(*again, "42"));
  again->type("EXIT\r");
  ASSERT_TRUE(again->wait_screen(24, 2, "Carol Stone"));
  EXPECT_TRUE(again->alt_screen());
  again->type("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  caller.send("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_exit(), 0);
}

// A client that reads nothing is dropped after two seconds without holding
// up the door; a client that reads keeps the picture.
TEST_F(ConsoleSocketTest, StalledClientIsDroppedAndTheDoorGoesOn) {
  start_door("getc|churn 3000|getc");
  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  const int before = open_descriptors();
  const int stalled = connect_raw(node_socket());
  send_raw(stalled, frame('H', "v"));
  const timeval limit{20, 0};
  setsockopt(stalled, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (int i = 0; i < 500 && open_descriptors() == before; ++i) usleep(20000);
  ASSERT_EQ(open_descriptors(), before + 1);
  caller.send("x");
  ASSERT_EQ(door->wait_line("KEY="), "KEY=120");
  // The attached sysop's terminal is read all along, as a terminal reads.
  bool last = false;
  for (int i = 0; i < 12 && !last; ++i) last = sysop->wait_screen(23, 1, "LAST PICTURE");
  EXPECT_TRUE(last);
  EXPECT_EQ(door->wait_line("CHURNED"), "CHURNED");
  // The door has hung up on the stalled client: what it had queued, then the end.
  EXPECT_EQ(open_descriptors(), before);
  char sink[65536];
  ssize_t n = 0;
  while ((n = recv(stalled, sink, sizeof sink, 0)) > 0) {
  }
  EXPECT_EQ(n, 0);
  close(stalled);
  sysop->type("q");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=113");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(ConsoleSocketTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
  // A socket anybody could reach (a sysop's careless path and mode): the
  // peer check alone stands between another user and the door.
  testkit::TempDir open_place;
  chmod(open_place.path().c_str(), 0777);
  const std::string path = open_place / "node.sock";
  write_bbs(DoorCaller{});
  start("getc", {}, "", "", true, env("socket:" + path));
  ASSERT_TRUE(wait_file(path));
  chmod(path.c_str(), 0666);
  PtyOptions options;
  options.controlling = true;
  options.stdin_is_pty = true;
  PtyConsole other("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", testkit::bin("doorconsole"),
                    "attach", path},
                   options);
  EXPECT_EQ(other.wait_exit(), 1);
  EXPECT_NE(other.errors().find("refused: this console is only for uid 0 and root"),
            std::string::npos)
      << other.errors();
  caller.send("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_exit(), 0);
}

}  // namespace
}  // namespace ptytest
