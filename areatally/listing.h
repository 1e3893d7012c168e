// A file area's listing held in memory: its bytes as read once per run, the
// lines of its text and the first line for each first word, so that every
// directory entry is looked up without reading the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One line of the text: its content is bytes [start, content_end) of the
// file; its line end (LF or CR LF, none for a last line) follows.
struct ListingLine {
  size_t start;
  size_t content_end;
};

struct Listing {
  std::string bytes;               // the whole file, byte for byte
  std::vector<ListingLine> lines;  // the text up to a Ctrl-Z, as DOS text mode reads it
  // First word (the characters before the line's first blank) to the first
  // line that has it, as written and in upper case; lines without a blank
  // have no first word.
  std::unordered_map<std::string_view, size_t> first_line;
  std::unordered_map<std::string, size_t> first_line_folded;
};

// The words of a matched line.
struct ListingEntry {
  std::string_view name;         // first word
  std::string_view size_text;    // second word
  std::string_view description;  // rest of the line after the size's blanks, no line end
};

// Reads the listing at `path` (a DOS or host path) in one go. False when the
// file cannot be opened or read.
bool listing_load(const char *path, Listing *listing);

// Splits `listing->bytes` into lines and indexes their first words.
void listing_index(Listing *listing);

// The line whose first word is exactly `name`, letter case included; the
// first such line wins. -1 when there is none.
long listing_find(const Listing &listing, std::string_view name);

std::string_view listing_content(const Listing &listing, size_t line);
ListingEntry listing_entry(const Listing &listing, size_t line);

// The listed size: the size text as a decimal number when it is all digits
// and fits in 32 bits, otherwise (also when empty) 0.
uint32_t listing_size_value(std::string_view size_text);

// The line text written back: the name padded to 13 characters, a blank, the
// size right-aligned in 7, a blank, the description.
std::string listing_line_text(std::string_view name, uint32_t size, std::string_view description);
