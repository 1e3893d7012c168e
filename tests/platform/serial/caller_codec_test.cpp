// A telnet socket and a UTF-8 caller in front of the real probe door: what
// the caller types arrives as the door expects it, whatever the client wraps
// around it, and what the door sends arrives escaped and encoded.
#include <gtest/gtest.h>

#include <string>

#include "testkit/door_probe_fixture.h"

namespace ptytest {
namespace {

using CallerCodec = DoorProbeTest;

const std::string IAC = "\xff";

// The same through the virtual UART and through the FOSSIL service.
class CallerCodecPath : public DoorProbeTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CallerCodecPath, TelnetNegotiationAndEscapesAreTakenOutOfTheKeys) {
  write_bbs({});
  start(
      "gets 20|puts A\xff"
      "B",
      {}, "", "", true, {"DOOR_TELNET=1", GetParam()});
  // The client's answers to the BBS's offer, a window size, a doubled 0xFF
  // and Enter as CR NUL.
  caller.send(IAC + "\xfd\x01" + IAC + "\xfb\x03" + IAC + "\xfa\x1f" +
              std::string("\0\x50\0\x18", 4) + IAC + "\xf0" + "ab" + IAC + IAC + "c" +
              std::string("\r\0", 2));
  EXPECT_EQ(door->wait_line("LINE="),
            "LINE=ab\xff"
            "c");
  ASSERT_TRUE(caller.wait_for("B"));
  caller.send("x");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  // Nothing answered (those options were already agreed), the echoed 0xFF
  // and the one the door printed doubled.
  EXPECT_EQ(caller.bytes(), "ab" + IAC + IAC + "c\n\rA" + IAC + IAC + "B" + RESET_COLOUR);
}

INSTANTIATE_TEST_SUITE_P(Paths, CallerCodecPath,
                         ::testing::Values("DOOR_FOSSIL=0", "DOOR_FOSSIL=1"),
                         [](const auto &case_info) {
                           return std::string(case_info.index == 0 ? "Uart" : "Fossil");
                         });

TEST_F(CallerCodec, TelnetRefusesNewOptionsAndAnswersAreYouThere) {
  write_bbs({});
  start("getc", {}, "", "", true, {"DOOR_TELNET=1"});
  caller.send(IAC + "\xfd\x18" + IAC + "\xf6");  // DO TERMINAL-TYPE, AYT
  ASSERT_TRUE(caller.wait_for("[Yes]"));
  caller.send(IAC + "\xf4");  // Interrupt Process
  EXPECT_EQ(door->wait_line("KEY="), "KEY=3");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  EXPECT_EQ(caller.bytes().substr(0, 3), IAC + "\xfc\x18");  // WONT TERMINAL-TYPE
}

TEST_F(CallerCodec, Utf8CallerTypesGlyphsAndSeesThem) {
  write_bbs({});
  start("gets 20|puts \xc9\xcd\xbb", {}, "", "", true, {"DOOR_CHARSET=utf8"});
  // é, a box corner, the euro (no glyph), a stray continuation byte, a
  // sequence cut short, then Enter.
  caller.send("\xc3\xa9\xe2\x95\x94\xe2\x82\xac\x80\xc3z\r");
  EXPECT_EQ(door->wait_line("LINE="),
            "LINE=\x82\xc9??"
            "?z");
  ASSERT_TRUE(caller.wait_for("\xe2\x95\x97"));
  caller.send("x");
  EXPECT_EQ(door->wait_exit(), 0);
  caller.wait_closed();
  // The echo and the box in UTF-8.
  EXPECT_EQ(caller.bytes(), "\xc3\xa9\xe2\x95\x94???z\n\r\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97" +
                                std::string(RESET_COLOUR));
}

}  // namespace
}  // namespace ptytest
