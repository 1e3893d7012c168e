// The duplicate test: is the answer text already among the newest 100
// messages of the conference?
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr long DUPLICATE_WINDOW = 100;  // newest headers compared

enum : int {
  ANSWER_NEW = 0,
  ANSWER_DUPLICATE = 1,
  ANSWER_CANNOT_OPEN = 2,  // a conference file cannot be opened for reading
  ANSWER_NO_MEMORY = 3,
  ANSWER_PARTIAL_HEADER = 4,  // the header file's length is not whole headers
};

// Opens the header and text files for reading (deny-none) into *header_file
// and *text_file, which the caller closes, and compares the CRC-32 of the
// answer with that of each stored text of the newest 100 whole headers. A
// header whose text lies beyond the end of the text file is passed over.
// *highest receives the highest message number among those headers (0 for
// none). A header file that ends in a partial header is refused before any
// comparison: its headers cannot be told apart from the tear.
int answer_is_duplicate(const char *answer, const char *header_path, const char *text_path,
                        FILE **header_file, FILE **text_file, int32_t *highest);
