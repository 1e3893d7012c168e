// doorconsole as the sysop meets it: doors found from another login's
// environment, a takeover, small windows, a detach from the shell, a
// transfer and the door's last words; the probe door headless with
// DOOR_CONSOLE=socket, doorconsole on a pseudo-terminal read by libvterm.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

constexpr const char *DETACH = "\x1d";

class DoorconsoleClient : public DoorProbeTest {
 protected:
  testkit::TempDir runtime;  // the sysop's XDG_RUNTIME_DIR
  testkit::TempDir shared;   // DOOR_CONSOLE_TMPDIR, for /tmp

  std::vector<std::string> sysop_env() const {
    return {"XDG_RUNTIME_DIR=" + runtime.path(), "DOOR_CONSOLE_TMPDIR=" + shared.path()};
  }

  // The door as inetd or a system service starts it: no XDG_RUNTIME_DIR
  // unless `with_runtime`, in which case the sysop's own.
  void start_door(const std::string &steps, bool with_runtime = true,
                  const std::vector<std::string> &extra = {}) {
    std::vector<std::string> env = {"DOOR_CONSOLE=socket", "DOOR_CONSOLE_TMPDIR=" + shared.path(),
                                    "XDG_RUNTIME_DIR=" + (with_runtime ? runtime.path() : "")};
    env.insert(env.end(), extra.begin(), extra.end());
    write_bbs(DoorCaller{});
    start(steps, {}, "", "", true, env);
    ASSERT_TRUE(listed()) << door->errors();
  }

  bool listed() const {
    for (int i = 0; i < 500; ++i) {
      if (list().find("Carol Stone") != std::string::npos) return true;
      usleep(20000);
    }
    return false;
  }

  std::string list() const {
    testkit::RunOptions options;
    options.env = sysop_env();
    return testkit::run("doorconsole", {"list"}, options).out;
  }

  std::unique_ptr<PtyConsole> client(const std::vector<std::string> &args, int rows = 25,
                                     int columns = 80, bool errors_on_terminal = false) const {
    PtyOptions options;
    options.env = sysop_env();
    options.controlling = true;
    options.stdin_is_pty = true;
    options.stderr_is_pty = errors_on_terminal;
    options.rows = rows;
    options.columns = columns;
    return std::make_unique<PtyConsole>(testkit::bin("doorconsole"), args, options);
  }

  static int row_with(const PtyConsole &pty, const std::string &text, int rows = 25) {
    for (int row = 1; row <= rows; ++row) {
      if (pty.text(row, 1, 80).find(text) != std::string::npos) return row;
    }
    return 0;
  }

  static bool shows(PtyConsole &pty, const std::string &text, int rows = 25) {
    return pty.wait_for([&] { return row_with(pty, text, rows) != 0; });
  }

  void end_door() {
    caller.send("x");
    EXPECT_EQ(door->wait_line("KEY="), "KEY=120");
    EXPECT_EQ(door->wait_exit(), 0);
  }
};

// A door with no XDG_RUNTIME_DIR serves in the /tmp place, or in a mkdtemp
// one when somebody else holds that; the sysop's login, which has an
// XDG_RUNTIME_DIR, finds it either way.
struct PlaceCase {
  const char *name;
  bool taken;  // the per-user /tmp place is somebody else's file
};

class DoorconsolePlaces : public DoorconsoleClient,
                          public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(DoorconsolePlaces, ListAndAttachFindADoorStartedWithoutXdgRuntimeDir) {
  if (GetParam().taken) {
    testkit::write_file(shared / ("door-console-" + std::to_string(geteuid())), "not mine");
  }
  start_door("getc", false);
  EXPECT_FALSE(testkit::file_exists(runtime / "door-console"));
  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  end_door();
  EXPECT_EQ(sysop->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Places, DoorconsolePlaces,
                         ::testing::Values(PlaceCase{"tmp_place", false},
                                           PlaceCase{"mkdtemp_place", true}),
                         [](const ::testing::TestParamInfo<PlaceCase> &p) { return p.param.name; });

TEST_F(DoorconsoleClient, NothingFoundNamesThePlacesAndTheSetting) {
  testkit::RunOptions options;
  options.env = sysop_env();
  const testkit::RunResult listing = testkit::run("doorconsole", {"list"}, options);
  const testkit::RunResult attach = testkit::run("doorconsole", {"attach", "1"}, options);
  EXPECT_EQ(attach.exit_code, 1);
  const std::string uid = std::to_string(geteuid());
  for (const std::string &said : {listing.err, attach.err}) {
    EXPECT_NE(said.find("no door serves a console: looked in " + runtime.path() +
                        "/door-console, " + shared.path() + "/door-console-" + uid + " and " +
                        shared.path() + "/door-console-" + uid + ".*"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("DOOR_CONSOLE_TMPDIR"), std::string::npos) << said;
  }
}

TEST_F(DoorconsoleClient, TakeoverTellsTheDisplacedClientAndNotThatTheDoorEnded) {
  start_door("getc");
  auto first = client({"attach", "1"});
  ASSERT_TRUE(first->wait_screen(24, 2, "Carol Stone")) << first->errors();
  auto second = client({"attach", "--takeover", "1"});
  ASSERT_TRUE(second->wait_screen(24, 2, "Carol Stone")) << second->errors();
  EXPECT_EQ(first->wait_exit(), 0);
  const std::string said = first->errors();
  EXPECT_NE(said.find("node 1: taken over by another console (uid "), std::string::npos) << said;
  EXPECT_NE(said.find("; the door goes on"), std::string::npos) << said;
  EXPECT_EQ(said.find("ended"), std::string::npos) << said;
  EXPECT_FALSE(first->alt_screen());
  end_door();
  EXPECT_EQ(second->wait_exit(), 0);
  EXPECT_NE(second->errors().find("the door has ended"), std::string::npos);
}

// 80 x 24 shows the picture without its top row, the status bar at the
// bottom; a full window shows it all again.
TEST_F(DoorconsoleClient, At80x24TheStatusBarStaysInSight) {
  start_door("getc");
  auto sysop = client({"attach", "1"}, 24, 80);
  ASSERT_TRUE(sysop->wait_screen(23, 2, "Carol Stone")) << sysop->errors();
  ASSERT_TRUE(sysop->wait_screen(24, 66, "Time Left:  60"));
  EXPECT_EQ(sysop->cell(24, 66).bg, expected_cell('T', 0x70).bg);
  sysop->type(KEY_F7);
  ASSERT_TRUE(sysop->wait_screen(24, 66, "Time Left:  65"));
  sysop->resize(25, 80);
  ASSERT_TRUE(sysop->wait_screen(25, 66, "Time Left:  65"));
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone"));
  sysop->type(DETACH);
  EXPECT_EQ(sysop->wait_exit(), 0);
  end_door();
}

// Too small for the picture: the size needed, once, and nothing of the
// picture; it comes when the window grows.
TEST_F(DoorconsoleClient, TooSmallAWindowIsToldTheSizeAndRedrawnWhenItGrows) {
  start_door("getc");
  auto sysop = client({"attach", "1"}, 20, 60);
  ASSERT_TRUE(shows(*sysop, "The door's screen needs 80 x 24", 20)) << sysop->errors();
  EXPECT_EQ(row_with(*sysop, "This window is 60 x 20.", 20), 1);
  sysop->type(KEY_F7);  // the door goes on underneath
  // Nothing of the picture has come, cut or whole.
  const std::string before = sysop->console_bytes();
  EXPECT_EQ(before.find("Carol"), std::string::npos);
  EXPECT_EQ(before.find("Time Left"), std::string::npos);
  sysop->resize(25, 80);
  ASSERT_TRUE(sysop->wait_screen(25, 66, "Time Left:  65")) << sysop->errors();
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone"));
  EXPECT_EQ(row_with(*sysop, "needs 80 x 24"), 0);
  sysop->type(DETACH);
  EXPECT_EQ(sysop->wait_exit(), 0);
  end_door();
}

// A shell left red, mid-line, with its cursor hidden: the detach notice
// starts a fresh line below its output in plain colours, the cursor back.
TEST_F(DoorconsoleClient, DetachDuringTheShellLeavesACleanTerminal) {
  start_door("getc|getc", true, {"SHELL=/bin/sh", "HOME=" + dir.path(), "PROMPT=$p$g"});
  auto sysop = client({"attach", "1"}, 25, 80, true);
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone"));
  sysop->type(
      "\x1b"
      "d");  // Alt+D
  ASSERT_TRUE(shows(*sysop, "Type EXIT to return to the door....."));
  ASSERT_TRUE(shows(*sysop, ">"));
  sysop->type("printf 'ab''cd\\033[1;31mRED\\033[?25l\\033[?1h'\r");
  ASSERT_TRUE(shows(*sysop, "abcdRED"));
  const int shell_row = row_with(*sysop, "abcdRED");
  ASSERT_FALSE(sysop->cursor_visible());
  sysop->type(DETACH);
  EXPECT_EQ(sysop->wait_exit(), 0);
  ASSERT_TRUE(shows(*sysop, "node1.sock: detached"));
  const int notice = row_with(*sysop, "doorconsole: ");
  EXPECT_GT(notice, shell_row);
  EXPECT_EQ(sysop->text(notice, 1, 13), "doorconsole: ");
  EXPECT_EQ(sysop->text(shell_row, 1, 7), "abcdRED");
  EXPECT_EQ(sysop->cell(notice, 1).fg, -1) << "colours reset";
  EXPECT_TRUE(sysop->cursor_visible());
  EXPECT_FALSE(sysop->alt_screen());

  auto again = client({"attach", "1"});
  ASSERT_TRUE(shows(*again, "abcdRED"));
  again->type("EXIT\r");
  ASSERT_TRUE(again->wait_screen(24, 2, "Carol Stone"));
  again->type("k");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=107");
  end_door();
}

// While a transfer program has the caller's line the client says what runs,
// to a sysop attached before and to one who attaches meanwhile.
TEST_F(DoorconsoleClient, TransferShowsWhatRunsAndThePictureComesBack) {
  const std::string done = dir / "transfer.done";
  start_door("getc|transfer " + done + "|getc");
  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  caller.send("t");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=116");
  const std::string running =
      "doorconsole: sending GIFT.ZIP to the caller by Zmodem: the transfer is running";
  ASSERT_TRUE(shows(*sysop, running)) << sysop->errors();
  EXPECT_FALSE(sysop->alt_screen());
  auto later = client({"attach", "--read-only", "1"});
  ASSERT_TRUE(shows(*later, running)) << later->errors();
  testkit::write_file(done, "");
  EXPECT_EQ(door->wait_line("TRANSFERRED"), "TRANSFERRED");
  for (PtyConsole *pty : {sysop.get(), later.get()}) {
    ASSERT_TRUE(pty->wait_screen(24, 2, "Carol Stone"));
    EXPECT_TRUE(pty->alt_screen());
  }
  end_door();
  EXPECT_EQ(sysop->wait_exit(), 0);
  EXPECT_EQ(later->wait_exit(), 0);
}

// What the door printed last reaches the sysop decoded once, then the end.
TEST_F(DoorconsoleClient, LastWordsAreDecodedOnceAndEndWithTheDoorHasEnded) {
  start_door("banner|getc");
  auto sysop = client({"attach", "1"});
  ASSERT_TRUE(sysop->wait_screen(24, 2, "Carol Stone")) << sysop->errors();
  end_door();
  EXPECT_EQ(sysop->wait_exit(), 0);
  const std::string said = sysop->errors();
  const size_t banner = said.find("doorconsole: \u2554\u2550\u2557 BANNER \u255a\u2550\u255d");
  EXPECT_NE(banner, std::string::npos) << said;
  EXPECT_EQ(said.find("\u0393"), std::string::npos) << said;  // Γ: UTF-8 read as CP437
  const size_t ended = said.find(": the door has ended");
  EXPECT_NE(ended, std::string::npos) << said;
  EXPECT_LT(banner, ended);
}

}  // namespace
}  // namespace ptytest
