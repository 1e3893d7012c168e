// CHAT.LOG and PAGE.LOG as they stand on disk while the pager runs: each
// record in the file as soon as its event happens, whole after a kill -9,
// whole when two nodes share the file, and never carrying a control byte of
// the caller's or of the drop file's to the terminal a sysop reads it on.
#include <csignal>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::AT_NINE;
using pwtest::CLOSED;
using pwtest::DoorRun;
using pwtest::dos_text;
using pwtest::faketime;
using pwtest::OPENED;

// Raw on a terminal these set its title and clear it.
const std::string TITLE = "\x1b]2;PWN\x1b\\";
const std::string CLEAR = "\x1b[2J";

class Logs : public pwtest::Pagewave {
 protected:
  std::string chat_log() const { return door_file("CHAT.LOG"); }
  static std::string contents(const std::string &path) {
    return testkit::file_exists(path) ? testkit::read_file(path) : std::string();
  }

  // The chat with the log switched on.
  std::unique_ptr<DoorRun> chat(const std::string &config_path) {
    auto run = std::make_unique<DoorRun>(program, std::vector<std::string>{config_path},
                                         faketime(AT_NINE));
    // The clock comes after the caller's name on the screen, which a name
    // holding ESC [2J clears.
    EXPECT_TRUE(run->wait_both(20, 71, " 9:05am", " 9:05am")) << run->console->errors();
    run->sysop("\x1bl");
    EXPECT_TRUE(run->wait_sysop(1, 72, "Logging"));
    return run;
  }

  // Gives the run's console a turn (its output would otherwise fill the
  // pseudo-terminal and hold the door up).
  static void pump(DoorRun &run) {
    bool once = false;
    run.console->wait_for([&] { return std::exchange(once, true); });
  }

  // Until `done` holds, the consoles of `runs` read meanwhile; false after a
  // minute.
  static bool wait_until(const std::vector<DoorRun *> &runs, const std::function<bool()> &done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
      for (DoorRun *run : runs) pump(*run);
    }
    return done();
  }

  static void escape(DoorRun &run) {
    run.sysop("\x1b");
    EXPECT_EQ(run.console->wait_exit(), 0);
  }

  // The drop file of node 1 with another caller's name.
  void name_caller(const std::string &name) {
    const std::string path = dir / "LINE1/TRIBBS.SYS";
    std::string sys = testkit::read_file(path);
    const size_t at = sys.find("Carol Stone\r\n");
    ASSERT_NE(at, std::string::npos);
    sys.replace(at, 11, name);
    testkit::write_file(path, sys);
  }

  // The configuration of node 2: the same door header on LINE2's drop file.
  std::string node_two_config() {
    std::string cfg = testkit::read_file(config);
    const size_t at = cfg.find("LINE1");
    EXPECT_NE(at, std::string::npos);
    cfg.replace(at, 5, "LINE2");
    std::string path = dir / "CFG/PAGEWAVE2.CFG";
    testkit::write_file(path, cfg);
    return path;
  }
};

// No byte that acts on a terminal: control bytes other than the records' own
// CR LF, and DEL.
::testing::AssertionResult terminal_safe(const std::string &log) {
  for (size_t i = 0; i < log.size(); ++i) {
    const auto byte = static_cast<unsigned char>(log[i]);
    if ((byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7F) {
      return ::testing::AssertionFailure() << "byte " << int{byte} << " at " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

// --- A killed pager --------------------------------------------------------

TEST_F(Logs, AKillAfterFinishedLinesLeavesExactlyThoseRecords) {
  auto run = chat(config);
  std::string expected = OPENED;
  for (int n = 1; n <= 5; ++n) {
    const std::string text = "line " + std::to_string(n) + " of the chat";
    run->caller.send(text + "\r");
    expected += "\r\n[Carol Stone] " + text;
    // Each finished line is in the file by itself, no later event needed.
    ASSERT_TRUE(wait_until({run.get()}, [&] { return contents(chat_log()) == dos_text(expected); }))
        << n << " lines finished, the file holds:\n"
        << contents(chat_log());
  }
  run->caller.send("being typed");
  ASSERT_TRUE(run->wait_caller_screen(16, 2, "being typed"));
  run->console->signal(SIGKILL);
  EXPECT_EQ(run->console->wait_exit(), 128 + SIGKILL);
  EXPECT_EQ(contents(chat_log()), dos_text(expected)) << "the line being typed alone is lost";
}

// --- Two nodes, one file ---------------------------------------------------

TEST_F(Logs, TwoNodesLoggingAtOnceLeaveWholeRecordsOnly) {
  // Well past the 8 KB a buffered stream would write out at a time.
  constexpr int LINES = 130;
  auto one = chat(config);
  auto two = chat(node_two_config());
  const auto text = [](char node, int n) {
    std::string number = std::to_string(1000 + n).substr(1);
    return std::string(1, node) + number + " " + std::string(55, node);
  };
  const auto logged = [&](const std::string &who, char node, int n) {
    return contents(chat_log()).find("[" + who + "] " + text(node, n)) != std::string::npos;
  };
  // Both callers type at once, eight lines at a time: a burst beyond the
  // door's 1 KB receive ring would lose bytes on the line.
  for (int n = 0; n < LINES; ++n) {
    one->caller.send(text('c', n) + "\r");
    two->caller.send(text('d', n) + "\r");
    if (n % 8 != 7 && n != LINES - 1) continue;
    ASSERT_TRUE(
        wait_until({one.get(), two.get()},
                   [&] { return logged("Carol Stone", 'c', n) && logged("Dave Brooks", 'd', n); }))
        << "line " << n << " of each node in the file";
  }
  escape(*one);
  escape(*two);

  // Every line of the file is a whole record of one node, each node's chat
  // lines all there in order.
  const std::regex banner(R"(\*{37}|Log (opened|closed) at [ 1]\d:\d\d[ap]m on 03/07/2026)");
  const std::regex chat_line(R"(\[(Carol Stone|Dave Brooks)\] ([cd])(\d\d\d) ([cd]{55}))");
  const std::string log = contents(chat_log());
  int next[2] = {0, 0};
  int banners = 0;
  size_t at = 0;
  ASSERT_EQ(log.compare(0, 3, "\r\r\n"), 0);
  while (at < log.size()) {
    at += 3;
    size_t end = log.find("\r\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    std::smatch m;
    if (std::regex_match(line, banner)) {
      ++banners;
    } else {
      ASSERT_TRUE(std::regex_match(line, m, chat_line)) << "a torn record: " << line;
      const int node = m[2] == "c" ? 0 : 1;
      EXPECT_EQ(m[1].str(), node == 0 ? "Carol Stone" : "Dave Brooks") << line;
      EXPECT_EQ(line.substr(line.size() - 55), std::string(55, m[2].str()[0])) << line;
      EXPECT_EQ(std::stoi(m[3]), next[node]) << line;
      ++next[node];
    }
    at = end;
  }
  EXPECT_EQ(banners, 6) << "a separator, an opening and a closing line for each node";
  EXPECT_EQ(next[0], LINES);
  EXPECT_EQ(next[1], LINES);
}

// --- Control bytes ---------------------------------------------------------

// The caller's name as the drop file has it, and as the logs write it: the
// control bytes (ESC, BEL, DEL) gone, a code page 437 letter (0x82) kept.
const std::string DROP_NAME = "Carol" + TITLE + " St\x82one\a\x7f" + CLEAR;
const std::string LOGGED_NAME = "Carol]2;PWN\\ St\x82one[2J";

TEST_F(Logs, ControlBytesFromTheDropFileAndTheCallerReachNoChatLog) {
  name_caller(DROP_NAME);
  auto run = chat(config);
  // DEL is the caller's Backspace; escape is never a character, and the
  // clear is one key of no meaning.
  run->caller.send("hi" + TITLE + "there\x7f" + CLEAR + "!\r");
  run->caller.send("unfinished" + TITLE);
  ASSERT_TRUE(run->wait_caller_screen(12, 2, "unfinished]2;PWN\\"));
  escape(*run);
  const std::string log = contents(chat_log());
  EXPECT_TRUE(terminal_safe(log));
  EXPECT_EQ(log, dos_text(OPENED + "\r\n[" + LOGGED_NAME + "] hi]2;PWN\\ther!" + "\r\n[" +
                          LOGGED_NAME + "] unfinished]2;PWN\\" + CLOSED));
}

TEST_F(Logs, ControlBytesFromTheDropFileAndTheReasonReachNoPageLog) {
  name_caller(DROP_NAME);
  // Five times as fast: the twenty alert cycles pass in a few seconds.
  DoorRun run(program, {config, "/P:08:00,08:00"}, faketime(AT_NINE, 5));
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send("Y");
  ASSERT_TRUE(run.caller.wait_for("Reason for paging? "));
  run.caller.send("help\x7f me\r");
  EXPECT_TRUE(run.caller.wait_for("isn't availible"));
  EXPECT_EQ(run.console->wait_exit(), 0);
  const std::string log = contents(door_file("PAGE.LOG"));
  EXPECT_TRUE(terminal_safe(log));
  EXPECT_EQ(log,
            dos_text(std::string(50, '*') + "\r\n" + LOGGED_NAME +
                     " paged you at  9:05am on 03/07/2026.\r\nReason for paging...hel me\r\n"));
}

}  // namespace
