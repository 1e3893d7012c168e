// Finding the newest entry of the questionnaire response file and loading
// it as the answer text.
#pragma once

#include <cstdint>
#include <cstdio>

// Longest message text the rest of the system handles, its NUL included.
inline constexpr uint32_t ANSWER_TEXT_MAX = 65000;
// Longest first line examined, its CR included.
inline constexpr int ANSWER_FIRST_LINE_MAX = 1096;

enum : int {
  ENTRY_FOUND = 0,      // *text holds the entry, NUL-terminated (caller frees)
  ENTRY_NOTHING = 1,    // not the caller's, no time stamp, or not fresh
  ENTRY_TOO_LONG = 2,   // the entry would make a text over ANSWER_TEXT_MAX
  ENTRY_NO_MEMORY = 3,  // no room for the text
};

// The entry starts two bytes after the file's last "*" (the byte at offset 0
// is never examined), or at offset 3 when there is none, and runs to the end
// of the file. It is taken when its first line names the caller and its time
// stamp is fresh at hour:minute with the given window.
int find_answer_entry(FILE *file, const char *caller_name, uint16_t window_minutes, int hour,
                      int minute, char **text);

// Offset where the newest entry starts (see above); `length` is the file's.
long answer_entry_start(FILE *file, long length);
