// The colour picker: its image, the value markers, the samples and the key
// table of the eight keys that change a value.
#include "pagewave/colour_setup.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/screen/cursor.h"
#include "door/screen/screen.h"
#include "door/terminal/door_input.h"
#include "pagewave/chat_pane.h"
#include "pagewave/pager_settings.h"
#include "pagewave/window_image.h"
#include "platform/console/bios_key_names.h"

namespace {

constexpr int PICKER_TOP = 5;
constexpr int PICKER_LEFT = 7;
constexpr int PICKER_BOTTOM = 19;
constexpr int PICKER_RIGHT = 72;
constexpr size_t PICKER_WIDTH = PICKER_RIGHT - PICKER_LEFT + 1;    // 66
constexpr size_t PICKER_HEIGHT = PICKER_BOTTOM - PICKER_TOP + 1;   // 15
constexpr size_t PICKER_BYTES = PICKER_WIDTH * PICKER_HEIGHT * 2;  // 1980

constexpr std::string_view PICKER_ROWS[] = {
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
static_assert(std::size(PICKER_ROWS) == PICKER_HEIGHT);

struct AttributeRun {
  uint8_t row;
  uint8_t first;
  uint8_t last;
  uint8_t attribute;
};

// Row by row, in window columns; later runs of a row override earlier ones.
constexpr AttributeRun PICKER_RUNS[] = {
    {1, 1, 2, 0x78},    {1, 3, 14, 0x1B},   {1, 15, 65, 0x78},  {1, 66, 66, 0x7F},
    {2, 1, 65, 0x78},   {2, 66, 66, 0x7F},  {7, 1, 65, 0x78},   {7, 66, 66, 0x7F},
    {9, 1, 65, 0x78},   {9, 66, 66, 0x7F},  {14, 1, 65, 0x78},  {14, 66, 66, 0x7F},
    {3, 1, 4, 0x78},    {3, 5, 9, 0x7E},    {3, 10, 66, 0x7F},  //
    {4, 1, 1, 0x78},    {4, 2, 2, 0x7F},    {4, 3, 6, 0x7E},    {4, 7, 7, 0x7F},
    {4, 8, 13, 0x7E},   {4, 14, 41, 0x7F},  {4, 42, 64, 0x78},  {4, 65, 66, 0x7F},
    {5, 1, 4, 0x78},    {5, 5, 9, 0x74},    {5, 10, 41, 0x7F},  {5, 42, 42, 0x78},
    {5, 43, 64, 0x0F},  {5, 65, 66, 0x7F},  //
    {6, 1, 2, 0x78},    {6, 3, 3, 0x7F},    {6, 4, 5, 0x74},    {6, 6, 6, 0x7F},
    {6, 7, 11, 0x74},   {6, 12, 41, 0x7F},  {6, 42, 42, 0x78},  {6, 43, 66, 0x7F},
    {8, 1, 1, 0x78},    {8, 2, 2, 0x7F},    {8, 3, 13, 0x1B},   {8, 14, 66, 0x7F},
    {10, 1, 4, 0x78},   {10, 5, 9, 0x79},   {10, 10, 66, 0x7F},  //
    {11, 1, 3, 0x78},   {11, 4, 4, 0x7F},   {11, 5, 6, 0x79},   {11, 7, 7, 0x7F},
    {11, 8, 10, 0x79},  {11, 11, 41, 0x7F}, {11, 42, 64, 0x78}, {11, 65, 66, 0x7F},
    {12, 1, 4, 0x78},   {12, 5, 9, 0x75},   {12, 10, 41, 0x7F}, {12, 42, 42, 0x78},
    {12, 43, 64, 0x0F}, {12, 65, 66, 0x7F},  //
    {13, 1, 3, 0x78},   {13, 4, 4, 0x7F},   {13, 5, 6, 0x75},   {13, 7, 7, 0x7F},
    {13, 8, 10, 0x75},  {13, 11, 41, 0x7F}, {13, 42, 42, 0x78}, {13, 43, 66, 0x7F},
    {15, 1, 1, 0x78},   {15, 2, 17, 0x7F},  {15, 18, 50, 0x4F}, {15, 51, 66, 0x7F},
};

constexpr uint8_t NUMBER_ATTRIBUTE = 0x70;  // the digits of the colour numbers
constexpr uint8_t MARKER_ATTRIBUTE = 0xCF;  // blinking bright white on red

constexpr std::array<uint8_t, PICKER_BYTES> build_picker_image() {
  std::array<uint8_t, PICKER_BYTES> image{};
  for (size_t row = 0; row < PICKER_HEIGHT; ++row) {
    window_image::put_row<PICKER_WIDTH>(image, row, PICKER_ROWS[row]);
  }
  for (const AttributeRun &run : PICKER_RUNS) {
    window_image::set_run<PICKER_WIDTH>(image, run.row, run.first, run.last, run.attribute);
  }
  // The colour numbers' digits on the four number rows.
  for (const size_t row : {3, 5, 10, 12}) {
    for (size_t column = 10; column <= PICKER_WIDTH; ++column) {
      const uint8_t ch = image[((row - 1) * PICKER_WIDTH + column - 1) * 2];
      if (ch >= '0' && ch <= '9') {
        window_image::set_run<PICKER_WIDTH>(image, row, column, column, NUMBER_ATTRIBUTE);
      }
    }
  }
  return image;
}

constexpr std::array<uint8_t, PICKER_BYTES> PICKER_IMAGE = build_picker_image();

// One of the four values: its screen row, its range and where it lives.
struct PickerValue {
  int row;
  int count;  // 16 foregrounds or 8 backgrounds
  int16_t *value;
};

// A value's marker: "%3d" over the image's number for that value. A value
// outside its range (possible from the command line) has no place in the
// window and no marker, so nothing outside the saved cells is written.
void draw_marker(int row, int count, int value, uint8_t attribute) {
  if (value < 0 || value >= count) return;
  char text[16];
  std::snprintf(text, sizeof text, "%3d", value);
  const int column = value * 3 + 23;
  for (int i = 0; i < 3; ++i) {
    screen_put_cell(row, column + i, static_cast<uint8_t>(text[i]), attribute);
  }
}

void draw_sample(int row, int fg, int bg) {
  const auto attribute = static_cast<uint8_t>(bg * 16 + fg);
  const std::string_view sample = "abcdefghijklmnopqrstuv";
  for (size_t i = 0; i < sample.size(); ++i) {
    screen_put_cell(row, 49 + static_cast<int>(i), static_cast<uint8_t>(sample[i]), attribute);
  }
}

// Down by one, from the bottom of the range (or below) to its top; up by
// one, from the top (or above) to 0.
int16_t step(int16_t value, int count, int by) {
  if (by < 0) return value <= 0 ? static_cast<int16_t>(count - 1) : static_cast<int16_t>(value - 1);
  return value >= count - 1 ? int16_t{0} : static_cast<int16_t>(value + 1);
}

struct PickerKey {
  int key;
  int value;  // index into the four values
  int by;
};

constexpr PickerKey PICKER_KEYS[] = {
    {KEY_LEFT, 0, -1},   // sysop foreground
    {KEY_RIGHT, 0, +1},  //
    {KEY_UP, 1, +1},     // sysop background
    {KEY_DOWN, 1, -1},   //
    {KEY_F1, 2, -1},     // caller foreground
    {KEY_F2, 2, +1},     //
    {KEY_F3, 3, -1},     // caller background
    {KEY_F4, 3, +1},     //
};

}  // namespace

void colour_setup() {
  auto *saved = static_cast<uint8_t *>(std::malloc(PICKER_BYTES));
  if (saved == nullptr) return;
  screen_save(PICKER_TOP, PICKER_LEFT, PICKER_BOTTOM, PICKER_RIGHT, saved);
  screen_restore(PICKER_TOP, PICKER_LEFT, PICKER_BOTTOM, PICKER_RIGHT, PICKER_IMAGE.data());
  cursor_hide();

  const PickerValue values[] = {
      {7, 16, &pager.sysop_fg},
      {9, 8, &pager.sysop_bg},
      {14, 16, &pager.caller_fg},
      {16, 8, &pager.caller_bg},
  };
  for (;;) {
    for (const PickerValue &v : values) draw_marker(v.row, v.count, *v.value, MARKER_ATTRIBUTE);
    draw_sample(9, pager.sysop_fg, pager.sysop_bg);
    draw_sample(16, pager.caller_fg, pager.caller_bg);
    const int key = door_sysop_key();  // the caller's bytes meanwhile are thrown away
    if (key == KEY_ESCAPE) break;
    for (const PickerKey &k : PICKER_KEYS) {
      if (key != k.key) continue;
      const PickerValue &v = values[k.value];
      draw_marker(v.row, v.count, *v.value, NUMBER_ATTRIBUTE);
      *v.value = step(*v.value, v.count, k.by);
      draw_marker(v.row, v.count, *v.value, MARKER_ATTRIBUTE);
    }
  }

  cursor_show();
  screen_restore(PICKER_TOP, PICKER_LEFT, PICKER_BOTTOM, PICKER_RIGHT, saved);
  std::free(saved);
  // The panes keep their own copies; the next key typed uses the new ones.
  sysop_pane.fg = pager.sysop_fg;
  sysop_pane.bg = pager.sysop_bg;
  caller_pane.fg = pager.caller_fg;
  caller_pane.bg = pager.caller_bg;
}
