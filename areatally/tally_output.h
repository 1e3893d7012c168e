// The utility's console output on standard output. Code page 437 bytes are
// shown as their UTF-8 glyphs. On a terminal the bell rings; written to a
// file or pipe the text is plain: no bell and no control bytes.
#pragma once

#include <string_view>

// Program text: LF, CR and bell act as controls, every other byte shows as
// its glyph.
void tally_put_text(std::string_view text);
void tally_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Outside data (names from the directory, the area record, the listing):
// every byte shows as a glyph, control bytes included on a terminal and as
// "?" in plain text, so nothing in the data can act on the terminal.
void tally_put_data(std::string_view data);
// Data left-aligned in `width` columns, padded with blanks.
void tally_put_data_padded(std::string_view data, size_t width);

// Sends what is buffered; called before anything else may write or end the
// program.
void tally_flush();
