// Framed pop-up windows over the local screen: the covered cells and the
// cursor are saved when one opens and put back when it closes.
#pragma once

#include <cstdint>

struct WindowRecord {
  int top;
  int left;
  int bottom;
  int right;
  uint8_t attribute;  // 0: the area is only saved, not drawn
  int frame;          // low two bits: 0 double lines, 2 no frame, else single
  uint8_t *saved;     // the covered cells, row after row
  int cursor_row;     // cursor before opening
  int cursor_column;
  int cursor_was_visible;
};

// Saves the rectangle and, with an attribute, blanks it in that attribute and
// frames it. Ends the program with exit code 1 when memory runs out.
WindowRecord *window_open(int top, int left, int bottom, int right, uint8_t attribute, int frame);

// Puts the covered cells and the cursor back and frees the record; nothing
// for a null record.
void window_close(WindowRecord *window);

// Draws a frame of code page 437 line characters in `attribute`.
void draw_box(int top, int left, int bottom, int right, int single_line, uint8_t attribute);
