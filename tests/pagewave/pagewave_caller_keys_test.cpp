// The caller's keys as today's terminals send them, at the page prompt, in
// the reason and in the chat: DEL is Backspace, cursor and function keys
// are ignored (they neither end the door nor become text), and a UTF-8
// caller's letters reach the pane, the reason and the logs as code page 437.
#include <ostream>
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::AT_NINE;
using pwtest::CLOSED;
using pwtest::DoorRun;
using pwtest::dos_text;
using pwtest::faketime;
using pwtest::OPENED;
using pwtest::Pagewave;

// Cursor, function and editing keys in the forms xterm, PuTTY, tmux and the
// Linux console send.
const std::string KEYS = "\x1b[A\x1b[D\x1bOP\x1b[15~\x1b[1;5C\x1b[2~\x1b[[B";

struct TypedCase {
  const char *name;
  const char *charset;  // DOOR_CHARSET
  std::string typed;    // after the keys of the line are all sent
  std::string echoed;   // what the caller gets back for it
  std::string logged;   // the text as the log holds it
  std::string shown;    // on the sysop's screen (UTF-8)
};

void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.name; }

const TypedCase TYPED_CASES[] = {
    {"cp437_backspace_as_del", "cp437", "I need helq\x7fp" + KEYS + " now", "I need helq\b \bp now",
     "I need help now", "I need help now"},
    {"utf8_letters", "utf8", "Caf\u00e9 na\u00efve\x7f\x7f" + KEYS + "ve \u00bd",
     "Caf\u00e9 na\u00efve\b \b\b \bve \u00bd", "Caf\x82 na\x8bve \xab",
     "Caf\u00e9 na\u00efve \u00bd"},
};

class CallerKeys : public Pagewave, public ::testing::WithParamInterface<TypedCase> {
 protected:
  std::vector<std::string> env(int speed) const {
    std::vector<std::string> e = faketime(AT_NINE, speed);
    e.push_back(std::string("DOOR_CHARSET=") + GetParam().charset);
    return e;
  }
};

TEST_P(CallerKeys, PagePromptAndReason) {
  const TypedCase &c = GetParam();
  // Five times as fast: the twenty alert cycles pass in a few seconds.
  DoorRun run(program, {config, "/P:08:00,08:00"}, env(5));
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send(KEYS + "y");  // the keys answer nothing; y does
  const std::string field = "\x1b[0m\x1b[u\x1b[0;1;33;44m";
  ASSERT_TRUE(run.caller.wait_for(field));
  run.caller.send(c.typed + "\r");
  ASSERT_TRUE(run.caller.wait_for("Paging the sysop for you, ")) << "the door goes on";
  EXPECT_TRUE(run.caller.wait_for("Returning you to "));
  EXPECT_EQ(run.console->wait_exit(), 0);
  const std::string sent = run.caller.bytes();
  const size_t from = sent.find(field) + field.size();
  EXPECT_EQ(sent.substr(from, sent.find("\x1b[0;1;37;40m\n\r\n\rPaging", from) - from), c.echoed);
  EXPECT_EQ(testkit::read_file(door_file("PAGE.LOG")),
            dos_text(std::string(50, '*') +
                     "\r\nCarol Stone paged you at  9:05am on 03/07/2026.\r\n"
                     "Reason for paging..." +
                     c.logged + "\r\n"));
}

TEST_P(CallerKeys, ChatPaneAndLog) {
  const TypedCase &c = GetParam();
  DoorRun run(program, {config}, env(1));
  ASSERT_TRUE(run.wait_chat()) << run.console->errors();
  run.sysop("\x1bl");
  ASSERT_TRUE(run.wait_sysop(1, 72, "Logging"));
  run.caller.send(c.typed + KEYS + "!\r" + KEYS + "x");
  EXPECT_TRUE(run.wait_sysop(11, 2, c.shown + "!")) << run.sysop_row(11);
  EXPECT_TRUE(run.wait_sysop(12, 2, "x ")) << run.sysop_row(12);
  run.sysop("\x1b");
  EXPECT_TRUE(run.caller.wait_for("Returning you to "));
  EXPECT_EQ(run.console->wait_exit(), 0);
  EXPECT_EQ(
      testkit::read_file(door_file("CHAT.LOG")),
      dos_text(OPENED + "\r\n[Carol Stone] " + c.logged + "!" + "\r\n[Carol Stone] x" + CLOSED));
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerKeys, ::testing::ValuesIn(TYPED_CASES),
                         [](const auto &test) { return std::string(test.param.name); });

// A lone ESC keeps its meaning: at the reason it ends the door at once, once
// its wait is over and nothing followed it.
TEST_F(Pagewave, ALoneEscapeAtTheReasonStillEndsTheDoor) {
  DoorRun run(program, {config, "/P:08:00,08:00"}, {});
  ASSERT_TRUE(run.caller.wait_for("Page the sysop (")) << run.console->errors();
  run.caller.send("y");
  ASSERT_TRUE(run.caller.wait_for("Reason for paging? "));
  run.caller.send("ab\x1b[Dc\x1b");
  EXPECT_EQ(run.console->wait_exit(), 0);
  run.caller.wait_closed();
  const std::string sent = run.caller.bytes();
  EXPECT_NE(sent.find("abc"), std::string::npos);
  EXPECT_EQ(sent.find("Returning you to"), std::string::npos) << "no farewell";
}

}  // namespace
