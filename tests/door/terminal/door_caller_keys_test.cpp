// The caller's keys as today's terminals send them, through the real probe
// door with the caller on a socketpair: DEL is Backspace, a cursor or
// function key is one key (and no text in a line), a lone ESC is Escape
// once its wait is over, code page 437's letters come as typed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

using DoorCallerKeys = DoorProbeTest;

struct GetcCase {
  const char *name;
  std::string sent;
  std::vector<int> keys;
};

void PrintTo(const GetcCase &c, std::ostream *os) { *os << c.name; }

class CallerGetc : public DoorProbeTest, public ::testing::WithParamInterface<GetcCase> {};

TEST_P(CallerGetc, EachKeyIsOneKey) {
  const GetcCase &c = GetParam();
  write_bbs({});
  std::string steps = "getc";
  for (size_t i = 1; i < c.keys.size(); ++i) steps += "|getc";
  start(steps + "|pressed");
  caller.send(c.sent);
  for (const int key : c.keys) EXPECT_EQ(door->wait_line("KEY="), "KEY=" + std::to_string(key));
  EXPECT_EQ(door->wait_line("PRESSED="), "PRESSED=0") << "nothing of it left over";
  EXPECT_EQ(door->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CallerGetc,
    ::testing::Values(GetcCase{"del_is_backspace", "\x7f", {8}},
                      GetcCase{"arrows_plain_application_and_modified",
                               "\x1b[A\x1bOB\x1b[1;5C",
                               {328, 336, 256 + 0x74}},
                      GetcCase{"function_keys", "\x1bOP\x1b[15~\x1b[[A", {315, 319, 315}},
                      GetcCase{"home_end_insert_delete_pages",
                               "\x1b[1~\x1b[4~\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                               {327, 335, 338, 339, 329, 337}},
                      GetcCase{"a_lone_escape_after_its_wait", "\x1b", {27}},
                      GetcCase{"escape_then_a_letter", "\x1bq", {27, 'q'}},
                      GetcCase{"an_unknown_sequence_is_no_key", "\x1b[2Jz", {'z'}},
                      GetcCase{"code_page_437_letters", "\x82\x8b\xfe", {0x82, 0x8B, 0xFE}}),
    [](const auto &test) { return std::string(test.param.name); });

// door_gets through both drivers: Backspace edits whichever byte the
// terminal sends for it, cursor and function keys neither end the line nor
// become text.
class CallerGets : public DoorProbeTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CallerGets, BackspaceEditsAndCursorKeysAreNoText) {
  write_bbs({});
  start("gets 40", {}, "", "", true, {GetParam()});
  caller.send(
      "Caf\x82 \x1b[D\x1b[A\x1bOP\x1b[15~nq\x7f"
      "a\x8bve\x1b[1;5D\r");
  EXPECT_EQ(door->wait_line("LINE="), "LINE=Caf\x82 na\x8bve");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), std::string("Caf\x82 nq\b \ba\x8bve\n\r") + RESET_COLOUR);
}

INSTANTIATE_TEST_SUITE_P(Drivers, CallerGets, ::testing::Values("DOOR_FOSSIL=0", "DOOR_FOSSIL=1"));

// A UTF-8 terminal's letters reach the line as code page 437 and go back to
// it as UTF-8.
TEST_F(DoorCallerKeys, AUtf8CallersLettersAreCodePage437) {
  write_bbs({});
  start("gets 40", {}, "", "", true, {"DOOR_CHARSET=utf8"});
  caller.send(
      "Caf\u00e9 na\u00efve\x7f\x7f"
      "ve\r");
  EXPECT_EQ(door->wait_line("LINE="), "LINE=Caf\x82 na\x8bve");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes(), "Caf\u00e9 na\u00efve\b \b\b \bve\n\r" + std::string(RESET_COLOUR));
}

}  // namespace
}  // namespace ptytest
