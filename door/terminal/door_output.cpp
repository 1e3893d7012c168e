// door_putc and the output calls built on it.
#include "door/terminal/door_output.h"

#include <cstdarg>
#include <cstddef>

#include "door/comm/comm.h"
#include "door/screen/local_ansi.h"
#include "door/screen/status_line.h"
#include "door/startup/door_info.h"
#include "door/terminal/ansi_color.h"
#include "platform/format/format_text.h"
#include "platform/serial/line_codec.h"

// Puts every character in the local window first and then, in remote mode while the carrier holds,
// on the caller's line. Strings, formatted text, cursor moves and screen clearing all go through
// door_putc, so its carriage return after each line feed reaches the caller whichever call wrote
// the text. Colour changes write their sequence to the two sides directly.
void door_putc(int character) {
  const int ch = character & 0xFF;
  local_ansi_putc(ch);
  if (door_info.baud_rate == 0 || comm_carrier() == 0) return;
  comm_putc(ch);
  if (ch == '\n') comm_putc('\r');
}

void door_puts(const char *text) {
  for (const char *p = text; *p; ++p) door_putc(static_cast<unsigned char>(*p));
}

int door_printf(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The formatter hands over text with a length, so the lambda counts bytes and needs no closing
  // NUL.
  const int count = format_text(
      [](const char *text, size_t length) {
        for (size_t i = 0; i < length; ++i) door_putc(static_cast<unsigned char>(text[i]));
      },
      format, arguments);
  va_end(arguments);
  return count;
}

void door_set_color(int foreground, int background) {
  if (door_info.ansi_enabled == 0) return;
  char sequence[16];
  // The background fills the attribute's high four bits: 14 on 1 gives 14 + 16 = 30.
  ibm_to_ansi((foreground + background * 16) & 0xFF, sequence);
  for (const char *p = sequence; *p; ++p) local_ansi_putc(static_cast<unsigned char>(*p));
  if (door_info.baud_rate != 0) comm_puts(sequence);
}

void door_clear_screen() {
  if (door_info.ansi_enabled != 0) {
    // An ANSI-BBS terminal homes the cursor on ESC[2J; the xterm-like
    // terminals behind a UTF-8 line leave it where it was.
    door_printf(line_codec_utf8_setting() ? "\x1b[2J\x1b[H" : "\x1b[2J");
  } else {
    door_putc(12);
  }
  status_line_draw();
}

void door_goto_xy(int column, int row) {
  // The sequence takes the row first: column 10, row 5 sends ESC[5;10H.
  if (door_info.ansi_enabled != 0) door_printf("\x1b[%d;%dH", row, column);
}
