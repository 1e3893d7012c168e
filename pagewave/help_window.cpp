// The help window: its image and the one-key wait.
#include "pagewave/help_window.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/screen/screen.h"
#include "door/terminal/door_input.h"
#include "pagewave/window_image.h"

namespace {

// Composes the help window at compile time as character and attribute byte pairs: put_row lays the
// frame, the text is copied between its sides, and set_run colours everything. Showing it is then
// one screen_restore of the finished image, between saving the cells beneath and putting them
// back.
constexpr int HELP_TOP = 1;
constexpr int HELP_LEFT = 17;
constexpr int HELP_BOTTOM = 23;
constexpr int HELP_RIGHT = 63;
// Both edge columns belong to the window, hence the + 1: 63 - 17 + 1 = 47. With two bytes a cell,
// 47 * 23 * 2 = 2162 bytes.
constexpr size_t HELP_WIDTH = HELP_RIGHT - HELP_LEFT + 1;    // 47
constexpr size_t HELP_HEIGHT = HELP_BOTTOM - HELP_TOP + 1;   // 23
constexpr size_t HELP_BYTES = HELP_WIDTH * HELP_HEIGHT * 2;  // 2162
constexpr uint8_t HELP_ATTRIBUTE = 0x1F;                     // bright white on blue

// Plain ASCII, 45 characters a row, so that one byte fills one column between the two side
// borders.
constexpr std::string_view HELP_TEXT[] = {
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
// Two rows of the window are border. Adding a text row means moving HELP_TOP or HELP_BOTTOM too,
// or this stops the build.
static_assert(std::size(HELP_TEXT) == HELP_HEIGHT - 2);

constexpr std::array<uint8_t, HELP_BYTES> build_help_image() {
  std::array<uint8_t, HELP_BYTES> image{};
  using window_image::put_row;
  put_row<HELP_WIDTH>(image, 0, "█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█");
  for (size_t row = 1; row + 1 < HELP_HEIGHT; ++row) {
    // 0xDB is the full block of code page 437, the same solid edge as the corners. Even offsets
    // hold characters; the odd ones stay 0 until the colouring below.
    image[row * HELP_WIDTH * 2] = 0xDB;
    for (size_t column = 0; column < HELP_TEXT[row - 1].size(); ++column) {
      // The + 1 steps over the left border: the first character of the first text row lands at (1
      // * 47 + 0 + 1) * 2 = 96.
      image[(row * HELP_WIDTH + column + 1) * 2] = static_cast<uint8_t>(HELP_TEXT[row - 1][column]);
    }
    image[(row * HELP_WIDTH + HELP_WIDTH - 1) * 2] = 0xDB;
  }
  put_row<HELP_WIDTH>(image, HELP_HEIGHT - 1, "█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█");
  // set_run counts rows and columns from 1, while put_row counts rows from 0, so this loop
  // includes HELP_HEIGHT itself.
  for (size_t row = 1; row <= HELP_HEIGHT; ++row) {
    window_image::set_run<HELP_WIDTH>(image, row, 1, HELP_WIDTH, HELP_ATTRIBUTE);
  }
  return image;
}

constexpr std::array<uint8_t, HELP_BYTES> HELP_IMAGE = build_help_image();

}  // namespace

void show_help_window() {
  auto *saved = static_cast<uint8_t *>(std::malloc(HELP_BYTES));
  // Nothing has been drawn yet, so giving up here leaves the chat screen untouched.
  if (saved == nullptr) return;
  screen_save(HELP_TOP, HELP_LEFT, HELP_BOTTOM, HELP_RIGHT, saved);
  screen_restore(HELP_TOP, HELP_LEFT, HELP_BOTTOM, HELP_RIGHT, HELP_IMAGE.data());
  door_sysop_key();  // any key of the sysop's; the caller's are thrown away
  screen_restore(HELP_TOP, HELP_LEFT, HELP_BOTTOM, HELP_RIGHT, saved);
  std::free(saved);
}
