// The sysop's pop-up windows in the chat: the colour picker (Alt+C) and the
// help window (F1, Home) cell for cell on the console, their keys, and the
// chat screen exactly as it was once they close; the caller sees nothing.
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using ptytest::Cell;
using ptytest::expected_cell;

const char *const PICKER_ROWS[] = {
    "┌┤Sysop Colors├──────────────────────────────────────────────────┐",
    "│                                                                │",
    "│   Fore Color:   0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 │",
    "│<Left/Right keys>                       ┌──────────────────────┐│",
    "│   Back Color:   0  1  2  3  4  5  6  7 │                      ││",
    "│ <Up/Down keys>                         └──────────────────────┘│",
    "│                                                                │",
    "├┤User Colors├───────────────────────────────────────────────────┤",
    "│                                                                │",
    "│   Fore Color:   0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 │",
    "│  <F1/F2 keys>                          ┌──────────────────────┐│",
    "│   Back Color:   0  1  2  3  4  5  6  7 │                      ││",
    "│  <F3/F4 keys>                          └──────────────────────┘│",
    "│                                                                │",
    "└───────────────┤Hit ESCAPE to return to chat mode├──────────────┘",
};

// The picker's attributes, one letter a cell: g 0x78, W 0x7F, k 0x70,
// y 0x7E, r 0x74, b 0x79, m 0x75, c 0x1B, K 0x0F, R 0x4F.
const char *const PICKER_ATTRIBUTES[] = {
    "ggccccccccccccgggggggggggggggggggggggggggggggggggggggggggggggggggW",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggW",
    "ggggyyyyyWWWWWWWWWkWWkWWkWWkWWkWWkWWkWWkWWkWWkWkkWkkWkkWkkWkkWkkWW",
    "gWyyyyWyyyyyyWWWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggggggggggggWW",
    "ggggrrrrrWWWWWWWWWkWWkWWkWWkWWkWWkWWkWWkWgKKKKKKKKKKKKKKKKKKKKKKWW",
    "ggWrrWrrrrrWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgWWWWWWWWWWWWWWWWWWWWWWWW",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggW",
    "gWcccccccccccWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggW",
    "ggggbbbbbWWWWWWWWWkWWkWWkWWkWWkWWkWWkWWkWWkWWkWkkWkkWkkWkkWkkWkkWW",
    "gggWbbWbbbWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggggggggggggWW",
    "ggggmmmmmWWWWWWWWWkWWkWWkWWkWWkWWkWWkWWkWgKKKKKKKKKKKKKKKKKKKKKKWW",
    "gggWmmWmmmWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgWWWWWWWWWWWWWWWWWWWWWWWW",
    "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggW",
    "gWWWWWWWWWWWWWWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWWWWWWWWWWWWWWW",
};

uint8_t picker_attribute(char code) {
  switch (code) {
    case 'g':
      return 0x78;
    case 'W':
      return 0x7F;
    case 'k':
      return 0x70;
    case 'y':
      return 0x7E;
    case 'r':
      return 0x74;
    case 'b':
      return 0x79;
    case 'm':
      return 0x75;
    case 'c':
      return 0x1B;
    case 'K':
      return 0x0F;
    default:
      return 0x4F;
  }
}

const char *const HELP_TEXT[] = {
    "        Keys         Action                  ",
    " -----------------  ------------------------ ",
    "                                             ",
    "       ALT+C        Change the sysop and/or  ",
    "                    user text colors.        ",
    "                                             ",
    "       ALT+D        Drop to DOS.             ",
    "                                             ",
    "       ALT+H        Hangs up the phone.      ",
    "                                             ",
    "       ALT+L        Toggles the chat log ON  ",
    "                    and OFF.                 ",
    "                                             ",
    "       ALT+T        Transfers a file via     ",
    "                    TriBBS's TTPROT.EXE.     ",
    "                                             ",
    "       ALT+Z        Transfer a file via      ",
    "                    SEND.BAT or RECEIVE.BAT. ",
    "                                             ",
    "        ESC         Exits the program.       ",
    "                                             ",
};

// The code points of a UTF-8 row.
std::vector<uint32_t> code_points(const std::string &text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else {
      out.push_back((b & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                    (static_cast<unsigned char>(text[i + 2]) & 0x3Fu));
      i += 3;
    }
  }
  return out;
}

bool same(const Cell &a, const Cell &b) {
  return a.ch == b.ch && a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

// What a colour value's marker or a plain number looks like: "%3d".
struct Place {
  int row;
  int column;
  std::string text;
  uint8_t attribute;
};

class Windows : public pwtest::Pagewave {
 protected:
  std::unique_ptr<pwtest::DoorRun> run;
  std::vector<Cell> before;

  void start(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args{config};
    args.insert(args.end(), extra.begin(), extra.end());
    run = std::make_unique<pwtest::DoorRun>(program, args, pwtest::faketime("2026-03-07 09:05:00"));
    ASSERT_TRUE(run->wait_chat()) << run->console->errors();
    run->sysop("sysop text");
    run->caller.send("caller text");
    ASSERT_TRUE(run->wait_sysop(11, 2, "caller text"));
    ASSERT_TRUE(run->wait_sysop(2, 2, "sysop text"));
  }
  std::vector<Cell> screen() const {
    std::vector<Cell> cells;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) cells.push_back(run->console->cell(row, column));
    }
    return cells;
  }
  // The whole console as before the window, but for the running counters.
  bool restored() const {
    const std::vector<Cell> now = screen();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (row == 20 && (column == 27 || column == 28 || column == 42 || column == 43)) continue;
        if (row == 20 && column >= 71) continue;
        const size_t i = static_cast<size_t>((row - 1) * 80 + column - 1);
        if (!same(now[i], before[i])) return false;
      }
    }
    return true;
  }
  // Cells of the window that differ from the expected ones ("row,column").
  std::string mismatches(int top, int left, const std::vector<std::vector<Cell>> &want) const {
    std::string out;
    for (size_t r = 0; r < want.size(); ++r) {
      for (size_t c = 0; c < want[r].size(); ++c) {
        const Cell got = run->console->cell(top + static_cast<int>(r), left + static_cast<int>(c));
        if (!same(got, want[r][c]))
          out += std::to_string(top + r) + "," + std::to_string(left + c) + " ";
      }
    }
    return out;
  }
  std::vector<std::vector<Cell>> picker(const std::vector<Place> &over) const {
    std::vector<std::vector<Cell>> want;
    for (int r = 0; r < 15; ++r) {
      const auto points = code_points(PICKER_ROWS[r]);
      std::vector<Cell> row;
      row.reserve(66);
      for (int c = 0; c < 66; ++c)
        row.push_back(expected_cell(points[c], picker_attribute(PICKER_ATTRIBUTES[r][c])));
      want.push_back(row);
    }
    for (const Place &p : over) {
      for (size_t i = 0; i < p.text.size(); ++i) {
        want[p.row - 5][p.column - 7 + i] =
            expected_cell(static_cast<unsigned char>(p.text[i]), p.attribute);
      }
    }
    return want;
  }
  bool picker_shows(const std::vector<Place> &over) const {
    return run->console->wait_for([&] { return mismatches(5, 7, picker(over)).empty(); });
  }
};

Place marker(int row, int value, uint8_t attribute = 0xCF) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", value);
  return {row, value * 3 + 23, text, attribute};
}

Place sample(int row, int fg, int bg) {
  return {row, 49, "abcdefghijklmnopqrstuv", static_cast<uint8_t>(bg * 16 + fg)};
}

TEST_F(Windows, ColourPickerCellForCellAndEscapeRestoresTheChat) {
  start();
  before = screen();
  run->sysop(
      "\x1b"
      "c");
  // The defaults: sysop 10 on 0, caller 13 on 0.
  const std::vector<Place> defaults = {marker(7, 10), marker(9, 0),     marker(14, 13),
                                       marker(16, 0), sample(9, 10, 0), sample(16, 13, 0)};
  ASSERT_TRUE(picker_shows(defaults)) << mismatches(5, 7, picker(defaults));
  EXPECT_FALSE(run->console->cursor_visible());
  // Plain keys do nothing and reach no pane; the chat loop stands still.
  // What the chat sent before the key (a clock tick) may still be on its way.
  run->caller.pump(700);
  const size_t caller_bytes = run->caller.bytes().size();
  run->sysop("x\r");
  run->caller.pump(1500);
  EXPECT_TRUE(picker_shows(defaults));
  EXPECT_EQ(run->caller.bytes().size(), caller_bytes) << "the caller sees nothing of it";
  run->sysop("\x1b");
  EXPECT_TRUE(run->console->wait_for([&] { return restored(); }));
  EXPECT_TRUE(run->console->cursor_visible());
  run->sysop("!");
  EXPECT_TRUE(run->wait_both(2, 2, "sysop text!", "sysop text!"));
}

TEST_F(Windows, ColourKeysWrapAndTheNewColoursTypeOnBothScreens) {
  // Caller 20 on 9 (out of range), sysop 15 on 7.
  start({"/C:20,9,15,7"});
  run->sysop(
      "\x1b"
      "c");
  // Out-of-range values have no marker; the sample takes the byte as it comes.
  ASSERT_TRUE(picker_shows({marker(7, 15), marker(9, 7), sample(9, 15, 7), sample(16, 20, 9)}))
      << mismatches(5, 7,
                    picker({marker(7, 15), marker(9, 7), sample(9, 15, 7), sample(16, 20, 9)}));
  struct Step {
    const char *key;
    int sysop_fg, sysop_bg, caller_fg, caller_bg;
  };
  const Step steps[] = {
      {"\x1b[C", 0, 7, 20, 9},   // Right on 15 wraps to 0
      {"\x1b[D", 15, 7, 20, 9},  // Left on 0 wraps to 15
      {"\x1b[A", 15, 0, 20, 9},  // Up on 7 wraps to 0
      {"\x1b[B", 15, 7, 20, 9},  // Down on 0 wraps to 7
      {"\x1bOP", 15, 7, 19, 9},  // F1 on 20 goes down by one
      {"\x1bOQ", 15, 7, 0, 9},   // F2 on 19 (above 15) wraps to 0
      {"\x1bOP", 15, 7, 15, 9},  // F1 on 0 wraps to 15
      {"\x1bOR", 15, 7, 15, 8},  // F3 on 9 goes down by one
      {"\x1bOS", 15, 7, 15, 0},  // F4 on 8 wraps to 0
      {"\x1bOR", 15, 7, 15, 7},  // F3 on 0 wraps to 7
      {"\x1bOS", 15, 7, 15, 0},  // F4 on 7 wraps to 0
      {"\x1bOS", 15, 7, 15, 1},
  };
  int old_sysop_fg = 15;
  for (const Step &s : steps) {
    SCOPED_TRACE(std::string(s.key + 1) + " gives " + std::to_string(s.sysop_fg) + "/" +
                 std::to_string(s.sysop_bg) + " " + std::to_string(s.caller_fg) + "/" +
                 std::to_string(s.caller_bg));
    run->sysop(s.key);
    std::vector<Place> over;
    // A marker that moves leaves its number in the image's number colour.
    if (s.sysop_fg != old_sysop_fg) over.push_back(marker(7, old_sysop_fg, 0x70));
    over.push_back(marker(7, s.sysop_fg));
    over.push_back(marker(9, s.sysop_bg));
    if (s.caller_fg <= 15) over.push_back(marker(14, s.caller_fg));
    if (s.caller_bg <= 7) over.push_back(marker(16, s.caller_bg));
    over.push_back(sample(9, s.sysop_fg, s.sysop_bg));
    over.push_back(sample(16, s.caller_fg, s.caller_bg));
    // Earlier moves left numbers in 0x70 elsewhere too: compare the live places only.
    EXPECT_TRUE(run->console->wait_for([&] {
      for (const Place &p : over) {
        for (size_t i = 0; i < p.text.size(); ++i) {
          const Cell want = expected_cell(static_cast<unsigned char>(p.text[i]), p.attribute);
          if (!same(run->console->cell(p.row, p.column + static_cast<int>(i)), want)) return false;
        }
      }
      return true;
    }));
    old_sysop_fg = s.sysop_fg;
  }
  const size_t sent_before = run->caller.bytes().size();
  run->sysop("\x1b");
  run->caller.pump(300);  // a lone ESC, not Alt+S
  run->sysop("S");
  run->caller.send("C");
  // Sysop 15 on 7, caller 15 on 1, on both screens.
  ASSERT_TRUE(run->wait_both(2, 12, "S", "S"));
  ASSERT_TRUE(run->wait_both(11, 13, "C", "C"));
  EXPECT_TRUE(same(run->console->cell(2, 12), expected_cell('S', 0x7F)));
  EXPECT_TRUE(same(run->console->cell(11, 13), expected_cell('C', 0x1F)));
  // The caller's terminal is told the same colours before each key.
  const std::string after = run->caller.bytes().substr(sent_before);
  const size_t sysop_colour = after.find("\x1b[0;1;37;47m");
  const size_t caller_colour = after.find("\x1b[0;1;37;44m");
  ASSERT_NE(sysop_colour, std::string::npos);
  ASSERT_NE(caller_colour, std::string::npos);
  EXPECT_NE(after.find('S', sysop_colour), std::string::npos);
  EXPECT_NE(after.find('C', caller_colour), std::string::npos);
}

TEST_F(Windows, HelpWindowOnF1AndHomeCellForCellUntilAnyKey) {
  start();
  before = screen();
  std::vector<std::vector<Cell>> want;
  const auto edge = [](const char *half) {
    std::vector<Cell> row{expected_cell(0x2588, 0x1F)};
    for (int i = 0; i < 45; ++i) row.push_back(expected_cell(code_points(half)[0], 0x1F));
    row.push_back(expected_cell(0x2588, 0x1F));
    return row;
  };
  want.push_back(edge("▀"));
  for (const char *text : HELP_TEXT) {
    std::vector<Cell> row{expected_cell(0x2588, 0x1F)};
    for (int i = 0; i < 45; ++i)
      row.push_back(expected_cell(static_cast<unsigned char>(text[i]), 0x1F));
    row.push_back(expected_cell(0x2588, 0x1F));
    want.push_back(row);
  }
  want.push_back(edge("▄"));
  // F1, then Home; each closed by a key that goes nowhere else (F2, then "q").
  for (const auto &[open, close] : {std::pair{"\x1bOP", "\x1bOQ"}, std::pair{"\x1b[H", "q"}}) {
    SCOPED_TRACE(open + 1);
    run->sysop(open);
    ASSERT_TRUE(run->console->wait_for([&] { return mismatches(1, 17, want).empty(); }))
        << mismatches(1, 17, want);
    run->caller.pump(700);  // the chat's last bytes before the key
    const size_t caller_bytes = run->caller.bytes().size();
    run->caller.pump(1500);
    EXPECT_EQ(run->caller.bytes().size(), caller_bytes) << "the caller sees nothing of it";
    run->sysop(close);
    run->caller.pump(300);
    EXPECT_TRUE(run->console->wait_for([&] { return restored(); }));
  }
  run->sysop("!");
  EXPECT_TRUE(run->wait_both(2, 2, "sysop text!", "sysop text!"));
}

}  // namespace
