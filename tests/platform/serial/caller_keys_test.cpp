// The caller key decoder, case by case: each stream read at one moment as
// the door reads it (every byte pushed, then the keys taken), whole and in
// two parts cut at every byte; then the clock's part in lone and unfinished
// sequences.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console/bios_key_names.h"
#include "platform/serial/caller_keys.h"

namespace {

using Keys = std::vector<int>;

// Pushes what fits and takes keys until `bytes` are all in and no key comes.
void feed(CallerKeys *k, const std::string &bytes, uint64_t now, Keys *out) {
  size_t at = 0;
  for (;;) {
    // A byte pushed without room is lost, so pushing stops at a full hold and goes on once
    // caller_key_next has freed some of it.
    while (at < bytes.size() && caller_key_room(k)) {
      caller_key_push(k, static_cast<uint8_t>(bytes[at++]), now);
    }
    const int key = caller_key_next(k, now);
    // No key does not end the loop while bytes are left: giving up an overlong sequence returns
    // CALLER_KEY_NONE but makes room for the next pushes.
    if (key != CALLER_KEY_NONE) {
      out->push_back(key);
    } else if (at == bytes.size()) {
      return;
    }
  }
}

// The keys of `bytes` read at t = 1000 in the given parts, then the clock
// let run until nothing is held.
Keys read_parts(const std::vector<std::string> &parts) {
  CallerKeys k{};
  Keys out;
  for (const std::string &part : parts) feed(&k, part, 1000, &out);
  // -1 means nothing is held. Otherwise the empty feed moves the clock to exactly the end of the
  // wait, where a lone escape comes out as a key and an unfinished sequence is dropped.
  const int wait = caller_key_wait_ms(&k, 1000);
  if (wait >= 0) feed(&k, "", 1000 + static_cast<uint64_t>(wait), &out);
  EXPECT_EQ(caller_key_wait_ms(&k, 1000 + CALLER_KEY_WAIT_MS), -1) << "nothing left held";
  return out;
}

// One stream and the keys it must give. bytes is a std::string so that a case can hold a NUL, as
// controls_as_they_are does by giving its length, 4.
struct KeyCase {
  const char *name;
  std::string bytes;
  Keys keys;
};

// GoogleTest finds this by argument type and prints the name instead of the struct's raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

class CallerKeyStreams : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CallerKeyStreams, WholeAndCutAtEveryByte) {
  const KeyCase &c = GetParam();
  EXPECT_EQ(read_parts({c.bytes}), c.keys);
  for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
    // Both parts are read at t = 1000, so no wait runs out between them and the cut must not show:
    // ESC [ A is tried as ESC, then [ A, and as ESC [, then A.
    EXPECT_EQ(read_parts({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.keys) << "cut " << cut;
  }
}

constexpr int ESC = KEY_ESCAPE;
constexpr int BS = KEY_BACKSPACE;
constexpr int CTRL_UP = bios_extended_key(0x8D);
constexpr int SHIFT_TAB = bios_extended_key(0x0F);

// 43 bytes: the first 32 are given up, the rest is text.
const std::string LONG_PARAMETERS = "\x1b[" + std::string(40, '1') + "A";
// The 32 bytes given up are ESC, [ and 30 of the 40 ones; ten ones and the A are left.
const Keys LONG_REST = {'1', '1', '1', '1', '1', '1', '1', '1', '1', '1', 'A'};

// A lone ESC ends as a key, but an unfinished or unknown sequence gives none, not even its ESC. A
// control byte inside a sequence drops what came before and still counts itself: ESC [ 1 CR gives
// just 13.
INSTANTIATE_TEST_SUITE_P(
    Keys, CallerKeyStreams,
    ::testing::Values(
        KeyCase{"text", "Hi!", {'H', 'i', '!'}},
        KeyCase{"del_is_backspace",
                "ab\x7f"
                "c",
                {'a', 'b', BS, 'c'}},
        KeyCase{"bs_is_backspace", "a\b", {'a', BS}},
        KeyCase{"code_page_437_letters_as_they_are",
                "Caf\x82 na\x8bve \xab\xc9\xff",
                {'C', 'a', 'f', 0x82, ' ', 'n', 'a', 0x8B, 'v', 'e', ' ', 0xAB, 0xC9, 0xFF}},
        KeyCase{"controls_as_they_are", std::string("\r\t\0\x03", 4), {13, 9, 0, 3}},
        KeyCase{"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {KEY_UP, KEY_DOWN, KEY_RIGHT, KEY_LEFT}},
        KeyCase{"application_arrows", "\x1bOA\x1bOD", {KEY_UP, KEY_LEFT}},
        KeyCase{"function_keys_ss3_vt_and_linux",
                "\x1bOP\x1bOS\x1b[11~\x1b[15~\x1b[21~\x1b[24~\x1b[[A",
                {KEY_F1, KEY_F4, KEY_F1, KEY_F5, KEY_F10, KEY_F12, KEY_F1}},
        KeyCase{"editing_keys",
                "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1b[H\x1b[F\x1bOH",
                {KEY_HOME, KEY_INSERT, KEY_DELETE, KEY_END, KEY_PAGE_UP, KEY_PAGE_DOWN, KEY_HOME,
                 KEY_END, KEY_HOME}},
        KeyCase{"modifier_parameters", "\x1b[1;5A\x1b[Z", {CTRL_UP, SHIFT_TAB}},
        KeyCase{"keypad_enter", "\x1bOM", {13}},
        KeyCase{"keys_between_text", "a\x1b[Db", {'a', KEY_LEFT, 'b'}},
        KeyCase{"escape_then_a_letter", "\x1bx", {ESC, 'x'}},
        KeyCase{"escape_then_a_key", "\x1b\x1b[A", {ESC, KEY_UP}},
        KeyCase{"lone_escape_at_the_end", "ab\x1b", {'a', 'b', ESC}},
        KeyCase{"unknown_sequences_are_no_key", "a\x1b[2J\x1b[?1h\x1b[99~\x1bOzb", {'a', 'b'}},
        KeyCase{"a_control_cuts_a_sequence", "\x1b[1\r", {13}},
        KeyCase{"unfinished_ss3_is_no_key", "\x1bO", {}},
        KeyCase{"unfinished_at_the_end", "x\x1b[1;5", {'x'}},
        KeyCase{"an_overlong_sequence_is_given_up", LONG_PARAMETERS, LONG_REST}));

// --- The clock -------------------------------------------------------------

TEST(CallerKeyClock, ALoneEscapeIsEscapeOnceItsWaitIsOver) {
  CallerKeys k{};
  EXPECT_EQ(caller_key_wait_ms(&k, 1000), -1);
  caller_key_push(&k, 0x1B, 1000);
  EXPECT_EQ(caller_key_next(&k, 1000), CALLER_KEY_NONE);
  // The value returned is the time still to wait, so it shrinks as the clock moves: the full wait
  // here, 1 a millisecond before the end. The escape is due at the end itself, not one later.
  EXPECT_EQ(caller_key_wait_ms(&k, 1000), static_cast<int>(CALLER_KEY_WAIT_MS));
  EXPECT_EQ(caller_key_next(&k, 1000 + CALLER_KEY_WAIT_MS - 1), CALLER_KEY_NONE);
  EXPECT_EQ(caller_key_wait_ms(&k, 1000 + CALLER_KEY_WAIT_MS - 1), 1);
  EXPECT_EQ(caller_key_next(&k, 1000 + CALLER_KEY_WAIT_MS), KEY_ESCAPE);
  EXPECT_EQ(caller_key_wait_ms(&k, 1000 + CALLER_KEY_WAIT_MS), -1);
}

// Each byte within the wait of the one before: one key, however long it all takes.
TEST(CallerKeyClock, TheWaitRunsFromTheLastByte) {
  CallerKeys k{};
  // Ten milliseconds short of the wait, so each byte comes in time. The six bytes before the '~'
  // take six steps in all, and each push must start the wait afresh.
  const uint64_t step = CALLER_KEY_WAIT_MS - 10;
  uint64_t now = 1000;
  for (const char c : std::string("\x1b[15;2")) {
    caller_key_push(&k, static_cast<uint8_t>(c), now);
    EXPECT_EQ(caller_key_next(&k, now), CALLER_KEY_NONE);
    now += step;
    // One millisecond before the next byte the sequence must still be held, neither given up nor
    // turned into keys.
    EXPECT_EQ(caller_key_next(&k, now - 1), CALLER_KEY_NONE);
  }
  // The final byte completes the sequence, so the key is there at once with no wait.
  caller_key_push(&k, '~', now);
  EXPECT_EQ(caller_key_next(&k, now), bios_extended_key(0x58));  // Shift+F5
}

TEST(CallerKeyClock, AfterTheWaitTheNextBytesStandOnTheirOwn) {
  CallerKeys k{};
  caller_key_push(&k, 0x1B, 1000);
  EXPECT_EQ(caller_key_next(&k, 1000 + CALLER_KEY_WAIT_MS), KEY_ESCAPE);
  // The escape has already been handed out, so these two are plain text and not the rest of an Up
  // arrow.
  caller_key_push(&k, '[', 1200);
  caller_key_push(&k, 'A', 1200);
  EXPECT_EQ(caller_key_next(&k, 1200), '[');
  EXPECT_EQ(caller_key_next(&k, 1200), 'A');
}

TEST(CallerKeyClock, AnUnfinishedSequenceIsGivenUpWhole) {
  CallerKeys k{};
  for (const char c : std::string("\x1b[1;")) caller_key_push(&k, static_cast<uint8_t>(c), 1000);
  EXPECT_EQ(caller_key_next(&k, 1000), CALLER_KEY_NONE);
  // The wait is over, yet neither an ESC nor the held "[1;" comes out as text; only a lone ESC
  // turns into a key.
  EXPECT_EQ(caller_key_next(&k, 1000 + CALLER_KEY_WAIT_MS), CALLER_KEY_NONE);
  EXPECT_EQ(caller_key_wait_ms(&k, 1000 + CALLER_KEY_WAIT_MS), -1) << "nothing held";
}

TEST(CallerKeyClock, HeldBytesAreBoundedAndAFullHoldNeedsNoClock) {
  CallerKeys k{};
  size_t pushed = 0;
  caller_key_push(&k, 0x1B, 1000);
  caller_key_push(&k, '[', 1000);
  // Starts at 2 for the ESC and [ already in. No key is taken meanwhile, so pushed ends as the
  // number of bytes held.
  for (pushed = 2; caller_key_room(&k); ++pushed) caller_key_push(&k, '1', 1000);
  EXPECT_EQ(pushed, CALLER_KEY_HELD);
  caller_key_push(&k, 'A', 1000);  // no room: lost
  // 0, not -1: bytes are held, but there is nothing to wait for. The next call drops them at the
  // same moment, which makes room again.
  EXPECT_EQ(caller_key_wait_ms(&k, 1000), 0);
  EXPECT_EQ(caller_key_next(&k, 1000), CALLER_KEY_NONE);
  EXPECT_TRUE(caller_key_room(&k));
  EXPECT_EQ(caller_key_wait_ms(&k, 1000), -1);
}

TEST(CallerKeyClock, ClearForgetsWhatIsHeld) {
  CallerKeys k{};
  caller_key_push(&k, 'a', 1000);
  caller_key_push(&k, 0x1B, 1000);
  // Drops both kinds of held byte: the 'a', ready to be taken, and the escape still waiting for
  // its time.
  caller_key_clear(&k);
  EXPECT_EQ(caller_key_next(&k, 5000), CALLER_KEY_NONE);
  EXPECT_EQ(caller_key_wait_ms(&k, 5000), -1);
}

}  // namespace
