// Typing into a pane: printable characters, backspace, tab, Enter and wrap.
#include "pagewave/chat_pane.h"

#include <cstring>

#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat_log.h"
#include "pagewave/pager_settings.h"

// Turns each typed character into an edit of the pane's current line and the matching output
// through the door. A full line wraps and Enter finishes one; both log the line and go on to the
// next row, or scroll when the pane is full. The line buffers are the record from which a pane can
// be drawn again, so text and screen must change together.
ChatPane sysop_pane;
ChatPane caller_pane;
char chat_carry[CHAT_PANE_WIDTH];

namespace {

constexpr int TAB_BLANKS = 5;

// Zeroing the whole text lets append add characters without writing a terminator.
void clear_line(ChatLine *line) {
  line->length = 0;
  std::memset(line->text, 0, sizeof line->text);
}

void next_row(ChatPane *pane) {
  ++pane->row;
  door_set_color(pane->fg, pane->bg);
  door_goto_xy(pane->column, pane->row);
}

// Moves the pane's last word into the carry buffer, blanks in its place;
// false when the line holds no blank and the word is split instead.
bool carry_last_word(ChatLine *line, int character) {
  // A blank at either side of the break means the last word is already complete.
  if (line->text[PANE_LINE_MAX - 1] == ' ' || character == ' ') return false;
  int p = PANE_LINE_MAX - 1;
  while (p >= 0 && line->text[p] != ' ') --p;
  if (p < 0) return false;
  // With the last blank at index 70, 76 - 70 = 6 characters, 71 to 76, move to the carry.
  const int moved = PANE_LINE_MAX - 1 - p;
  std::memcpy(chat_carry, line->text + p + 1, static_cast<size_t>(moved));
  chat_carry[moved] = '\0';
  std::memset(line->text + p + 1, ' ', static_cast<size_t>(moved));
  line->text[PANE_LINE_MAX] = '\0';
  return true;
}

void take_carry(ChatLine *line) {
  std::strcpy(line->text, chat_carry);
  line->length = static_cast<int16_t>(std::strlen(chat_carry));
  door_printf("%s", chat_carry);
}

void wrap(ChatPane *pane, int character) {
  ChatLine *finished = &pane->lines[pane->current];
  const bool carried = carry_last_word(finished, character);
  ++pane->current;
  if (pane->current < CHAT_PANE_ROWS) {
    clear_line(&pane->lines[pane->current]);
    next_row(pane);
    if (carried) {
      // The finished line is printed again so that its new blanks wipe the carried word off the
      // old row.
      door_goto_xy(pane->column, pane->row - 1);
      door_printf("%s", finished->text);
      door_goto_xy(pane->column, pane->row);
      take_carry(&pane->lines[pane->current]);
    }
    log_pane_line(pane->speaker, finished->text);
  } else {
    // Logged before the scroll, which clears the buffer that finished points to.
    log_pane_line(pane->speaker, finished->text);
    pane_scroll(pane);
    pane_redraw(pane);
    if (carried) take_carry(&pane->lines[pane->current]);
  }
}

void append(ChatPane *pane, int character) {
  ChatLine *line = &pane->lines[pane->current];
  line->text[line->length++] = static_cast<char>(character);
  door_printf("%c", character);
}

void finish_line(ChatPane *pane) {
  ++pane->current;
  if (pane->current == CHAT_PANE_ROWS) {
    log_pane_line(pane->speaker, pane->lines[CHAT_PANE_ROWS - 1].text);
    pane_scroll(pane);
    pane_redraw(pane);
    return;
  }
  log_pane_line(pane->speaker, pane->lines[pane->current - 1].text);
  next_row(pane);
  clear_line(&pane->lines[pane->current]);
}

void reset(ChatPane *pane, int first_row, int fg, int bg, int speaker) {
  for (ChatLine &line : pane->lines) clear_line(&line);
  pane->current = 0;
  pane->column = CHAT_PANE_COLUMN;
  pane->first_row = first_row;
  pane->row = first_row;
  pane->fg = fg;
  pane->bg = bg;
  pane->speaker = speaker;
}

}  // namespace

void pane_reset_all() {
  reset(&sysop_pane, CHAT_SYSOP_FIRST_ROW, pager.sysop_fg, pager.sysop_bg, SPEAKER_SYSOP);
  reset(&caller_pane, CHAT_CALLER_FIRST_ROW, pager.caller_fg, pager.caller_bg, SPEAKER_CALLER);
}

void pane_input_point(ChatPane *pane) {
  door_set_color(pane->fg, pane->bg);
  door_goto_xy(pane->column + pane->lines[pane->current].length, pane->row);
}

void pane_type(ChatPane *pane, int character) {
  ChatLine *line = &pane->lines[pane->current];
  if (character == 8) {
    if (line->length == 0) return;
    --line->length;
    door_printf("%c %c", 8, 8);
    line->text[line->length] = '\0';
  } else if (character == 9) {
    // At length 72 a tab still fits, ending at exactly 77; from 73 on it is ignored, not wrapped.
    if (line->length + TAB_BLANKS >= PANE_LINE_MAX + 1) return;
    door_printf("     ");
    std::memset(line->text + line->length, ' ', TAB_BLANKS);
    line->length = static_cast<int16_t>(line->length + TAB_BLANKS);
  } else if (character == 13) {
    finish_line(pane);
  } else if (door_text_key(character)) {
    // The wrap waits for the 78th character, so Enter after exactly 77 leaves no empty row.
    if (line->length == PANE_LINE_MAX) wrap(pane, character);
    append(pane, character);
  }
}

void pane_scroll(ChatPane *pane) {
  for (int i = 0; i < 3; ++i) pane->lines[i] = pane->lines[CHAT_PANE_ROWS - 3 + i];
  for (int i = 3; i < CHAT_PANE_ROWS; ++i) clear_line(&pane->lines[i]);
  pane->current = 3;
}

void pane_redraw(ChatPane *pane) {
  door_set_color(pane->fg, pane->bg);
  pane->row = pane->first_row;
  for (int i = 0; i < CHAT_PANE_ROWS; ++i) {
    door_goto_xy(pane->column, pane->first_row + i);
    door_printf("%*s", CHAT_PANE_WIDTH, "");
  }
  door_goto_xy(pane->column, pane->row);
  // Stops before the current line: a caller that needs its text on screen prints it afterwards, at
  // the cursor left here.
  for (int i = 0; i < pane->current; ++i) {
    door_printf("%s", pane->lines[i].text);
    ++pane->row;
    door_goto_xy(pane->column, pane->row);
  }
}

void pane_log_current(const ChatPane *pane) {
  log_pane_line(pane->speaker, pane->lines[pane->current].text);
}

void pane_make_notice_room(ChatPane *pane) {
  if (pane->current + 2 >= CHAT_PANE_ROWS) {
    pane_log_current(pane);
    pane_scroll(pane);
    pane_redraw(pane);
  }
  // Only row advances, not current, so pane_redraw has to bring them back in step before anyone
  // types again.
  next_row(pane);
  next_row(pane);
}
