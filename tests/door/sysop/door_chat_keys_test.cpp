// The caller's keys in the built-in chat (F10), as today's terminals send
// them: DEL is Backspace, cursor and function keys type nothing, code page
// 437's letters are typed; the probe door with the caller on a socketpair
// and the console on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

constexpr const char *KEY_F10 = "\x1b[21~";
constexpr const char *CYAN = "\x1b[0;1;36;40m";

// Backspace as DEL, an arrow, F1, F5, Ctrl+Right, then a letter of code page
// 437: "ab", Backspace, "c", the keys, "\x82".
const std::string TYPED =
    "ab\x7f"
    "c\x1b[A\x1bOP\x1b[15~\x1b[1;5C\x82";

using DoorChatKeys = DoorProbeTest;

TEST_F(DoorChatKeys, SplitChatCallerPane) {
  write_bbs({});
  start("puts > |getc");
  ASSERT_TRUE(caller.wait_for("> "));
  door->type(KEY_F10);
  ASSERT_TRUE(door->wait_screen(11, 33, "[ Chat Mode ]"));
  ASSERT_TRUE(caller.wait_for(" Chat Mode \x1b[0;1;33;40m]\x1b[1;1H\x1b[0;1;37;40m"));
  const size_t start = caller.bytes().size();
  caller.send(TYPED + "d");
  ASSERT_TRUE(door->wait_for([this] { return door->text(12, 1, 4) == "ac\u00e9d"; }))
      << door->text(12, 1, 20);
  ASSERT_TRUE(
      caller.wait_for("\x82"
                      "d"));
  EXPECT_EQ(caller.bytes().substr(start), std::string(CYAN) +
                                              "\x1b[12;1Hab\b \bc\x82"
                                              "d");
  EXPECT_EQ(door->text(13, 1, 10), std::string(10, ' '));
  door->type("\x1b");
  ASSERT_TRUE(door->wait_for([this] { return door->text(1, 1, 3) == ">  "; }));
  caller.send("Q");  // the door goes on after the chat
  EXPECT_EQ(door->wait_line("KEY="), "KEY=81");
  EXPECT_EQ(door->wait_exit(), 0);
}

TEST_F(DoorChatKeys, LineChatForAPlainCaller) {
  DoorCaller plain;
  plain.ansi = false;
  write_bbs(plain);
  start("puts > |getc");
  ASSERT_TRUE(caller.wait_for("> "));
  door->type(KEY_F10);
  const std::string entered = "\n\rChat mode entered..........\n\r";
  ASSERT_TRUE(caller.wait_for(entered));
  caller.send(TYPED + "d");
  ASSERT_TRUE(
      caller.wait_for("\x82"
                      "d"));
  door->type("\x1b");
  ASSERT_TRUE(caller.wait_for("Chat mode ended"));
  const std::string all = caller.bytes();
  const size_t from = all.find(entered) + entered.size();
  EXPECT_EQ(all.substr(from, all.find("\n\rChat mode ended") - from),
            "ab\b \bc\x82"
            "d");
  caller.send("Q");
  EXPECT_EQ(door->wait_line("KEY="), "KEY=81");
  EXPECT_EQ(door->wait_exit(), 0);
}

}  // namespace
}  // namespace ptytest
