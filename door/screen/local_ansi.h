// The local screen's ANSI interpreter: turns the byte stream a door sends to
// the caller into writes to the local door window (rows 1-23), obeying the
// cursor, erase and colour sequences. Its state is kept between calls, so a
// sequence may arrive split over several writes.
#pragma once

void local_ansi_putc(int character);

// Test support: the interpreter as at load (idle, saved position row 1,
// column 1).
void local_ansi_reset();
