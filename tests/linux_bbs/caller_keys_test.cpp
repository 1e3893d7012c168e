// A caller on Debian's telnet client in a tmux pane (a real pseudo-terminal,
// keys sent as the terminal sends them: Backspace as DEL, the arrows, F1 and
// the editing keys as their escape sequences) pressing them at PAGEWAVE's
// page prompt, in the reason and in the chat: the door goes on, and the
// screens and the logs hold what was meant.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linux_bbs_fixture.h"
#include "testkit/testkit.h"

namespace {

using bbstest::answer_page;
using bbstest::ANYTIME;
using bbstest::Child;
using bbstest::LinuxBbsPagewave;
using bbstest::TmuxPane;

// Keys that mean nothing to the caller's side, by their tmux names.
const std::vector<std::string> CURSOR_KEYS = {"Up", "Left", "F1", "F5", "Home", "IC", "C-Right"};

void press(const TmuxPane &pane, const std::vector<std::string> &keys) {
  for (const std::string &key : keys) pane.key(key);
}

// No escape sequence of those keys came through as text.
bool no_key_text(const std::string &screen) {
  for (const char *text : {"[A", "[D", "OP", "[15~", "[1~", "[2~", "[1;5C"}) {
    if (screen.find(text) != std::string::npos) return false;
  }
  return true;
}

TEST_F(LinuxBbsPagewave, TelnetCallersKeysAtThePagePromptAndTheReason) {
  const std::string config = write_node_config("DOOR32", "");
  std::unique_ptr<Child> listener;
  const std::string port =
      start_listener(&listener, "door32", fast_clock(), {program, config, ANYTIME});
  ASSERT_FALSE(port.empty());
  TmuxPane pane(dir, "telnet 127.0.0.1 " + port);
  ASSERT_TRUE(pane.wait_for("Page the sysop (Y/n)")) << pane.screen();
  press(pane, {"Down", "F1"});  // no answer: the prompt waits on
  ASSERT_TRUE(answer_page(pane, "Y")) << pane.screen();
  pane.type("I need helq");
  pane.key("BSpace");
  pane.type("p");
  press(pane, CURSOR_KEYS);
  pane.type(" now");
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Paging the sysop for you, Carol")) << pane.screen();
  ASSERT_TRUE(pane.wait_for("Returning you to Sample TriBBS")) << pane.screen();
  EXPECT_EQ(listener->wait_exit(), 0);
  const std::string screen = pane.screen();
  EXPECT_NE(screen.find("Reason for paging? I need help now"), std::string::npos) << screen;
  EXPECT_TRUE(no_key_text(screen)) << screen;
  const std::string log = page_log();
  EXPECT_NE(log.find("Reason for paging...I need help now\r\r\n"), std::string::npos) << log;
}

TEST_F(LinuxBbsPagewave, Utf8TelnetCallersKeysAndLettersInTheChat) {
  const std::string config = write_node_config("TRIBBS", "");
  std::string tty;
  const auto console = open_console(&tty);
  ASSERT_FALSE(tty.empty());
  std::unique_ptr<Child> listener;
  const std::string port = start_listener(
      &listener, "stdio",
      {"DOOR_COM1=stdio", "DOOR_TELNET=server", "DOOR_CHARSET=utf8", "DOOR_CONSOLE=" + tty},
      {program, config, ANYTIME});
  ASSERT_FALSE(port.empty());
  TmuxPane pane(dir, "telnet 127.0.0.1 " + port);
  ASSERT_TRUE(answer_page(pane, "y")) << pane.screen();
  pane.type("Caf\u00e9?");
  press(pane, CURSOR_KEYS);
  pane.key("Enter");
  ASSERT_TRUE(pane.wait_for("Paging the sysop for you, Carol")) << pane.screen();
  console->type(" ");
  ASSERT_TRUE(pane.wait_for("Chat time")) << pane.screen();
  ASSERT_TRUE(console->wait_for("Chat time")) << console->screen();
  console->key("M-l");  // the log on
  ASSERT_TRUE(console->wait_for("Logging")) << console->screen();
  pane.type("Caf\u00e9 na\u00efvq");
  pane.key("BSpace");
  pane.type("e");
  press(pane, CURSOR_KEYS);
  pane.type("!");
  for (const TmuxPane *screen : {&pane, console.get()}) {
    EXPECT_TRUE(screen->wait_for("\u2502Caf\u00e9 na\u00efve! ")) << screen->screen();
    EXPECT_TRUE(no_key_text(screen->screen())) << screen->screen();
  }
  pane.key("Enter");
  console->key("Escape");
  EXPECT_TRUE(pane.wait_for("Returning you to Sample TriBBS")) << pane.screen();
  EXPECT_EQ(listener->wait_exit(), 0);
  const std::string log = testkit::read_file(dir / "PAGEWAVE/CHAT.LOG");
  EXPECT_NE(log.find("\r\r\n[Carol Stone] Caf\x82 na\x8bve!\r\r\n"), std::string::npos) << log;
  EXPECT_TRUE(no_key_text(log)) << log;
}

}  // namespace
