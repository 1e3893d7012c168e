// The local screen: direct writes into the PC's text video memory, 80 x 25
// cells of a character byte and an attribute byte, rows 1-25 and columns
// 1-80. Rectangles outside the screen are left alone.
#pragma once

#include <cstdint>

// Segment of the video memory in use (0xB800, or 0xB000 on a monochrome
// adapter) and the direct-write flag (0 on a CGA: writes wait for a retrace).
extern uint16_t screen_segment;
extern int screen_direct_write;

// Sets up 80 x 25 text mode on page 0 and finds the adapter; opens the
// sysop's console on the host.
void screen_init();

void screen_fill(int top, int left, int bottom, int right, uint8_t character, uint8_t attribute);
void screen_put_cell(int row, int column, uint8_t character, uint8_t attribute);

// Copy the rectangle's cells to or from `buffer`, row after row,
// (right - left + 1) * 2 bytes per row.
void screen_save(int top, int left, int bottom, int right, uint8_t *buffer);
void screen_restore(int top, int left, int bottom, int right, const uint8_t *buffer);

// Copies the source rectangle so that its top-left cell lands on the
// destination; overlapping moves (scrolling either way) are safe.
void screen_move(int top, int left, int bottom, int right, int to_top, int to_left);

// Writes the text's characters into consecutive cells from the given one,
// keeping the attributes (it stops at the end of the screen).
void screen_write_text(int row, int column, const char *text);
