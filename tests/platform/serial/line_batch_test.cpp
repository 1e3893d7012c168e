// The door's gathered output reaches the caller with nothing more from the
// door: each key of a line echoed while the caller types, and a burst put
// just before a long computation that neither waits nor touches the line,
// through the UART and through the FOSSIL.
#include <ostream>
#include <string>

#include "testkit/door_probe_fixture.h"
#include "testkit/param_name.h"

namespace ptytest {
namespace {

struct Mode {
  const char *name;
  const char *fossil;  // DOOR_FOSSIL
};

void PrintTo(const Mode &m, std::ostream *os) { *os << m.name; }

const Mode MODES[] = {{"Uart", "0"}, {"Fossil", "1"}};

class LineEcho : public DoorProbeTest, public ::testing::WithParamInterface<Mode> {};

// Each key is typed once the one before is on the caller's screen: an echo
// that waited for anything more from the caller would hold the line for ever.
TEST_P(LineEcho, EveryKeyIsEchoedBeforeTheNextIsTyped) {
  write_bbs(DoorCaller{});
  start("gets 20", {}, "", "", true, {std::string("DOOR_FOSSIL=") + GetParam().fossil});
  const std::string word = "birthday";
  for (size_t i = 0; i < word.size(); ++i) {
    caller.send(word.substr(i, 1));
    ASSERT_TRUE(caller.wait_for(word.substr(0, i + 1))) << "key " << i;
  }
  caller.send("\r");
  EXPECT_EQ(door->wait_line("LINE="), "LINE=" + word);
  EXPECT_EQ(door->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, LineEcho, ::testing::ValuesIn(MODES), testkit::PrintedName());

struct Burst {
  const char *name;
  const char *fossil;
  size_t size;  // bytes before the burst's last words
};

void PrintTo(const Burst &b, std::ostream *os) { *os << b.name; }

class LineBurst : public DoorProbeTest, public ::testing::WithParamInterface<Burst> {};

// The door computes until the test has seen the whole burst on the caller's
// side (or has given up on it after 10 seconds), so the burst can only have
// come while the door was busy.
TEST_P(LineBurst, ABurstBeforeALongComputationReachesTheCaller) {
  const Burst &b = GetParam();
  write_bbs(DoorCaller{});
  std::string burst;
  for (int i = 0; burst.size() < b.size; ++i) burst += std::to_string(i) + " candles ";
  burst += "Make a wish.";
  const std::string done = dir / "DONE";
  start("puts " + burst + "|busy " + done + "|puts Cake is served.", {}, "", "", true,
        {std::string("DOOR_FOSSIL=") + b.fossil});
  const bool seen = caller.wait_for("Make a wish.");
  testkit::write_file(done, "");
  EXPECT_TRUE(seen);
  EXPECT_EQ(caller.bytes().find("Cake is served."), std::string::npos) << "the door was done";
  EXPECT_EQ(door->wait_line("COMPUTED"), "COMPUTED");
  EXPECT_TRUE(caller.wait_for("Cake is served."));
  EXPECT_EQ(door->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Bursts, LineBurst,
                         ::testing::Values(Burst{"UartPrompt", "0", 0},
                                           Burst{"UartLargerThanHalfTheRing", "0", 40000},
                                           Burst{"FossilPrompt", "1", 0},
                                           Burst{"FossilLargerThanHalfTheRing", "1", 40000}),
                         testkit::PrintedName());

}  // namespace
}  // namespace ptytest
