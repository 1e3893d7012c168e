// The sysop's console against what comes from outside: a caller's name with
// terminal controls in it reaches the sysop's terminal only as glyphs, also
// outside the picture (the door's kept standard output, doorconsole's
// lines); a socket place in the shared directory that somebody made first
// is passed over for a private one, by the door and by doorconsole alike;
// watchers can never take the sysop's last console place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console/console_frame.h"
#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

// Sets the window title and clears the screen of a terminal that takes it raw.
const std::string HOSTILE_NAME = "C\x1b]2;PWN\x1b\\ x\x1b[2J";
// What the sysop is to see instead: ESC as its code page 437 arrow.
const std::string ARROW = "\xe2\x86\x90";
const std::string HOSTILE_SHOWN = "C" + ARROW + "]2;PWN" + ARROW + "\\ x" + ARROW + "[2J";

std::string user_place_name() { return "door-console-" + std::to_string(geteuid()); }

// The whole screen, row after row, so that a line the terminal wrapped reads on.
std::string screen_text(const PtyConsole &pty) {
  std::string all;
  for (int row = 1; row <= 25; ++row) all += pty.text(row, 1, 80);
  return all;
}

bool shows(const PtyConsole &pty, const std::string &text) {
  return screen_text(pty).find(text) != std::string::npos;
}

bool wait_file(const std::string &path, bool present = true) {
  for (int i = 0; i < 500; ++i) {
    if (testkit::file_exists(path) == present) return true;
    usleep(20000);
  }
  return false;
}

sockaddr_un address_of(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  return address;
}

// A socket that listens at `path`, as a trap another user would set.
int listen_trap(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(path);
  if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool trap_was_entered(int fd) {
  const int peer = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (peer >= 0) close(peer);
  return peer >= 0;
}

// A client that speaks the console's frames itself, never reading unless asked.
struct RawClient {
  int fd = -1;
  explicit RawClient(const std::string &path, uint8_t mode) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = address_of(path);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
      send_frame(CONSOLE_FRAME_HELLO, console_frame_hello_encode(mode));
    }
  }
  ~RawClient() { close(fd); }
  RawClient(const RawClient &) = delete;
  RawClient &operator=(const RawClient &) = delete;

  void send_frame(uint8_t type, const std::string &payload) const {
    std::string out;
    console_frame_append(out, type, payload);
    const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    (void)n;
  }
  // What the door has sent so far, waiting up to 10 s for `want` in it.
  std::string read_until(const std::string &want) const {
    std::string got;
    const timeval limit{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    for (int i = 0; i < 100 && got.find(want) == std::string::npos; ++i) {
      char buffer[65536];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n == 0) break;
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
};

class ConsoleHardeningTest : public DoorProbeTest {
 protected:
  testkit::TempDir runtime;  // the sysop's XDG_RUNTIME_DIR
  testkit::TempDir shared;   // stands for /tmp

  std::string shared_place() const { return shared / user_place_name(); }

  // The console's environment; `with_runtime` false leaves XDG_RUNTIME_DIR unset.
  std::vector<std::string> env(bool with_runtime = true) const {
    return {"XDG_RUNTIME_DIR=" + (with_runtime ? runtime.path() : std::string()),
            "DOOR_CONSOLE_TMPDIR=" + shared.path(), "DOOR_CONSOLE=socket"};
  }

  std::unique_ptr<PtyConsole> client(const std::vector<std::string> &args,
                                     bool with_runtime = true) const {
    PtyOptions options;
    options.env = env(with_runtime);
    options.controlling = true;
    options.stdin_is_pty = true;
    options.stderr_is_pty = true;  // what it tells the sysop lands on the terminal too
    return std::make_unique<PtyConsole>(testkit::bin("doorconsole"), args, options);
  }

  testkit::RunResult list(bool with_runtime = true) const {
    testkit::RunOptions options;
    options.env = env(with_runtime);
    return testkit::run("doorconsole", {"list"}, options);
  }

  // The places mkdtemp made for doors in the shared directory.
  std::vector<std::string> made_places() const {
    std::vector<std::string> found;
    DIR *d = opendir(shared.path().c_str());
    while (const dirent *e = d != nullptr ? readdir(d) : nullptr) {
      const std::string name = e->d_name;
      if (name.starts_with(user_place_name() + ".") && !name.ends_with(".trap"))
        found.push_back(shared / name);
    }
    if (d != nullptr) closedir(d);
    return found;
  }
};

// --- Text from outside on the sysop's terminal --------------------------------

// The name goes to the doors' standard output, is kept while the console is
// up and shown again when it closes: on the terminal console's own screen,
// through doorconsole for a socket console, on standard error without one.
enum class Kept { terminal, socket, none };

const char *kept_name(Kept k) {
  return k == Kept::terminal ? "terminal" : k == Kept::socket ? "socket" : "none";
}
void PrintTo(Kept k, std::ostream *os) { *os << kept_name(k); }

class KeptOutputTest : public ConsoleHardeningTest, public ::testing::WithParamInterface<Kept> {};

TEST_P(KeptOutputTest, ShowsAHostileNameAsGlyphsWhenTheConsoleCloses) {
  DoorCaller who;
  who.name = HOSTILE_NAME;
  write_bbs(who);
  std::unique_ptr<PtyConsole> sysop;
  if (GetParam() == Kept::terminal) {
    start("stdout|getc");  // the console is the door's own pseudo-terminal
    ASSERT_TRUE(door->wait_for([&] { return shows(*door, "NAME=C"); }));
  } else if (GetParam() == Kept::socket) {
    start("stdout|getc", {}, "", "", true, env());
    ASSERT_TRUE(wait_file(runtime / "door-console/node1.sock")) << door->errors();
    sysop = client({"attach", "1"});
    ASSERT_TRUE(sysop->wait_for([&] { return shows(*sysop, "NAME=C"); }));
  } else {
    start("stdout|getc", {}, "", "", true, {"DOOR_CONSOLE=none"});
  }
  caller.send("x");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
  EXPECT_EQ(door->wait_exit(), 0);

  if (GetParam() == Kept::none) {
    // Standard error may be the sysop's terminal or a log: no control byte
    // of the name reaches it, the line end stays.
    EXPECT_EQ(door->errors().find('\x1b'), std::string::npos) << door->errors();
    EXPECT_NE(door->errors().find("NAME=" + HOSTILE_SHOWN + "\n"), std::string::npos)
        << door->errors();
    return;
  }
  PtyConsole &screen = sysop != nullptr ? *sysop : *door;
  if (sysop != nullptr) {
    EXPECT_EQ(sysop->wait_exit(), 0);
  }
  EXPECT_FALSE(screen.alt_screen());
  EXPECT_EQ(screen.title(), "") << "the name set the terminal's title";
  const std::string text = screen_text(screen);
  const size_t name = text.find("NAME=" + HOSTILE_SHOWN);
  EXPECT_NE(name, std::string::npos)
      << "the terminal's own screen was cleared, or the name is not there:\n"
      << text;
  if (sysop != nullptr) {
    // The name's line has ended: doorconsole's next line starts on the next row.
    int name_row = 0;
    for (int row = 1; row <= 25 && name_row == 0; ++row) {
      if (screen.text(row, 1, 18) == "doorconsole: NAME=") name_row = row;
    }
    ASSERT_GT(name_row, 0) << text;
    EXPECT_EQ(screen.text(name_row + 1, 1, 14), "doorconsole: /") << text;
    EXPECT_NE(text.find("the door ended"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Consoles, KeptOutputTest,
                         ::testing::Values(Kept::terminal, Kept::socket, Kept::none),
                         [](const ::testing::TestParamInfo<Kept> &p) {
                           return kept_name(p.param);
                         });

TEST_F(ConsoleHardeningTest, ListAndWatchShowTheCallersTextsAsGlyphs) {
  DoorCaller who;
  who.name = HOSTILE_NAME;
  write_bbs(who);
  PtyOptions watch_options;
  watch_options.env = env();
  PtyConsole watch(testkit::bin("doorconsole"), {"watch"}, watch_options);
  start("page help\x1b]2;PWN\x07", {}, "", "", true, env());
  ASSERT_EQ(door->wait_line("PAGING"), "PAGING");

  const std::string line = watch.wait_line("");
  EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  EXPECT_EQ(line.find('\x07'), std::string::npos) << line;
  EXPECT_NE(line.find("page from " + HOSTILE_SHOWN + ": help" + ARROW + "]2;PWN\xe2\x80\xa2"),
            std::string::npos)
      << line;
  const testkit::RunResult listing = list();
  EXPECT_EQ(listing.out.find('\x1b'), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find(HOSTILE_SHOWN), std::string::npos) << listing.out;

  const RawClient sysop(runtime / "door-console/node1.sock", CONSOLE_MODE_ATTACH);
  sysop.send_frame(CONSOLE_FRAME_KEYS, "y");
  EXPECT_EQ(door->wait_line("ANSWERED="), "ANSWERED=121");
  EXPECT_EQ(door->wait_exit(), 0);
  watch.signal(SIGTERM);
  watch.wait_exit();
}

// --- The socket's place --------------------------------------------------------

struct Places {
  std::string shared_place;   // SHARED/door-console-UID
  std::string runtime_place;  // RUNTIME/door-console
  std::string shared;         // the shared directory itself
};

struct PlaceCase {
  const char *name;
  bool runtime;  // XDG_RUNTIME_DIR is set
  void (*prepare)(const Places &places, std::vector<int> *traps);
  bool needs_root;
  const char *passed;  // the place that will not do: "shared" or "runtime"
  // Where the door is to serve: "temporary" (a mkdtemp place), "shared" or "runtime".
  const char *served;
};

void make_file(const Places &p, std::vector<int> *) { testkit::write_file(p.shared_place, "trap"); }

void make_symlink(const Places &p, std::vector<int> *) {
  const std::string target = p.shared + "/target";
  mkdir(target.c_str(), 0700);
  const int made = symlink(target.c_str(), p.shared_place.c_str());
  ASSERT_EQ(made, 0);
}

// Directories others can enter, with a door of sorts listening in each.
void make_open_directories(const Places &p, std::vector<int> *traps) {
  for (const std::string &d : {p.shared_place, p.shared_place + ".trap"}) {
    mkdir(d.c_str(), 0777);
    chmod(d.c_str(), 0777);
    traps->push_back(listen_trap(d + "/node1.sock"));
  }
}

// A private directory, but somebody else's.
void make_foreign_directory(const Places &p, std::vector<int> *traps) {
  mkdir(p.shared_place.c_str(), 0700);
  traps->push_back(listen_trap(p.shared_place + "/node1.sock"));
  const int given = chown(p.shared_place.c_str(), 65534, 65534);
  ASSERT_EQ(given, 0);
}

void make_open_runtime_place(const Places &p, std::vector<int> *) {
  mkdir(p.runtime_place.c_str(), 0755);
  chmod(p.runtime_place.c_str(), 0755);
}

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class ConsolePlaceTest : public ConsoleHardeningTest,
                         public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ConsolePlaceTest, IsPassedOverAndTheDoorIsFoundWhereItServesInstead) {
  const PlaceCase &c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  const Places places{shared_place(), runtime / "door-console", shared.path()};
  std::vector<int> traps;
  c.prepare(places, &traps);
  const std::string passed =
      std::string(c.passed) == "runtime" ? places.runtime_place : places.shared_place;
  struct stat before {};
  lstat(passed.c_str(), &before);

  write_bbs(DoorCaller{});
  start("getc", {}, "", "", true, env(c.runtime));
  const std::string served = c.served;
  std::string place = served == "runtime" ? places.runtime_place : places.shared_place;
  if (served == "temporary") {
    ASSERT_EQ(made_places().size(), 1u) << door->errors();
    place = made_places()[0];
  }
  ASSERT_TRUE(wait_file(place + "/node1.sock")) << door->errors();
  struct stat st {};
  ASSERT_EQ(lstat(place.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (served == "runtime") {
    EXPECT_EQ(door->errors().find("DOOR_CONSOLE"), std::string::npos) << door->errors();
  } else {
    // The door's line tells the sysop what it passed over and where it went.
    EXPECT_NE(
        door->errors().find("DOOR_CONSOLE: " + passed + " is not a private directory of this user"),
        std::string::npos)
        << door->errors();
    EXPECT_NE(door->errors().find("; the console is served in " + place + " instead"),
              std::string::npos)
        << door->errors();
  }

  const testkit::RunResult listing = list(c.runtime);
  EXPECT_NE(listing.out.find("Carol Stone"), std::string::npos) << listing.out << listing.err;
  EXPECT_NE(listing.err.find(passed + " is not a private directory of this user"),
            std::string::npos)
      << listing.err;
  auto sysop = client({"attach", "1"}, c.runtime);
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone"));
  sysop->type("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  EXPECT_EQ(door->wait_exit(), 0);
  EXPECT_EQ(sysop->wait_exit(), 0);

  for (const int trap : traps) {
    EXPECT_GE(trap, 0);
    EXPECT_FALSE(trap_was_entered(trap)) << "a client went into a place it cannot trust";
    close(trap);
  }
  struct stat after {};
  ASSERT_EQ(lstat(passed.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  if (served == "temporary") {
    EXPECT_TRUE(wait_file(place, false)) << "the door's own place goes with it";
  }
  if (std::string(c.name) == "file") {
    EXPECT_EQ(testkit::read_file(passed), "trap");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ConsolePlaceTest,
    ::testing::Values(
        PlaceCase{"file", false, make_file, false, "shared", "temporary"},
        PlaceCase{"symlink", false, make_symlink, false, "shared", "temporary"},
        PlaceCase{"open_directory", false, make_open_directories, false, "shared", "temporary"},
        PlaceCase{"foreign_directory", false, make_foreign_directory, true, "shared", "temporary"},
        // With XDG_RUNTIME_DIR the shared place is not needed at all...
        PlaceCase{"shared_taken_runtime_set", true, make_open_directories, false, "shared",
                  "runtime"},
        // ...and a runtime place that will not do falls back to it.
        PlaceCase{"runtime_open", true, make_open_runtime_place, false, "runtime", "shared"}),
    [](const ::testing::TestParamInfo<PlaceCase> &p) { return p.param.name; });

// --- Console places --------------------------------------------------------------

TEST_F(ConsoleHardeningTest, WatchersFillingThePlacesLeaveTheSysopTheKeyboard) {
  write_bbs(DoorCaller{});
  start("getc|getc", {}, "", "", true, env());
  const std::string path = runtime / "door-console/node1.sock";
  ASSERT_TRUE(wait_file(path));
  std::vector<std::unique_ptr<RawClient>> watchers;
  for (int i = 0; i < 15; ++i) {
    watchers.push_back(
        std::make_unique<RawClient>(path, i % 2 == 0 ? CONSOLE_MODE_VIEW : CONSOLE_MODE_PAGES));
    // A viewer is drawn to once it is served; one listening for pages is
    // told of nothing, so its place is taken once the next viewer is drawn.
    if (i % 2 == 0) {
      ASSERT_NE(watchers.back()->read_until("\x1b[2J").find("\x1b[2J"), std::string::npos);
    }
  }
  // One watcher more of either kind is refused.
  const RawClient pages(path, CONSOLE_MODE_PAGES);
  EXPECT_NE(pages.read_until("kept for the keyboard").find("refused"), std::string::npos);
  auto viewer = client({"attach", "--read-only", "1"});
  EXPECT_EQ(viewer->wait_exit(), 1);
  EXPECT_TRUE(shows(*viewer, "the last console place is kept for the keyboard"));

  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone"));
  sysop->type("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  // Every place is taken now; a takeover still has the place of the one it detaches.
  auto other = client({"attach", "1"});
  EXPECT_EQ(other->wait_exit(), 1);
  EXPECT_TRUE(shows(*other, "refused: no place left (--takeover takes the keyboard)"));
  auto takeover = client({"attach", "--takeover", "1"});
  ASSERT_TRUE(takeover->wait_screen(24, 2, "Carol Stone"));
  EXPECT_EQ(sysop->wait_exit(), 0);
  EXPECT_TRUE(shows(*sysop, "taken over"));
  takeover->type("q");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=113");
  EXPECT_EQ(door->wait_exit(), 0);
}

}  // namespace
}  // namespace ptytest
