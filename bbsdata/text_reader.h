// A buffered reader of shared text files: 4096-byte chunks under region
// locks, CR LF handed out as LF, Ctrl-Z as the end of the text.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr uint16_t TEXT_READER_BUFFER_SIZE = 4096;
inline constexpr int TEXT_READER_SLOTS = 20;

struct TextReader {
  FILE *stream;     // "rb", deny-none
  uint8_t *buffer;  // TEXT_READER_BUFFER_SIZE bytes, owned
  uint8_t *cursor;  // next byte to hand out
  uint16_t left;    // bytes in the buffer not yet handed out
  int32_t offset;   // bytes of the file already loaded
  int32_t size;     // the file's length at text_open; nothing beyond is read
};

// nullptr when all slots are taken, memory is short or the file cannot be
// opened.
TextReader *text_open(const char *path);
// Next character 0..255, or -1 at the end (or when a chunk read failed; the
// next call tries again).
int text_getc(TextReader *reader);
// Next line of at most size - 1 characters with its LF; nullptr at the end.
char *text_gets(char *buffer, int size, TextReader *reader);
void text_close(TextReader *reader);
void text_close_all();
