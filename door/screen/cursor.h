// The BIOS cursor of page 0: position (1-based rows and columns) and shape.
#pragma once

void cursor_move(int row, int column);
int cursor_row();
int cursor_column();

// Hiding stores the current shape first (once) and sets shape 0x2000;
// showing sets the stored shape again.
void cursor_hide();
void cursor_show();

// 1 when the shape's start line is below 0x20 (the cursor is shown).
int cursor_visible();

// The stored shape's start and end lines, -1 until first read.
extern int cursor_saved_start;
extern int cursor_saved_end;
