// The buffered text reader: one locked 4096-byte read per chunk, CR LF
// joined into LF even across chunks, Ctrl-Z as the end of the text.
#include "bbsdata/text_reader.h"

#include <new>

#include "bbsdata/share.h"

namespace {

struct ReaderSlot {
  uint16_t in_use;
  TextReader *reader;
};

ReaderSlot reader_slots[TEXT_READER_SLOTS];

// Loads the next chunk once the buffer is used up. False at the end of the
// file or when the locked read failed (the position is kept for a retry).
bool text_fill(TextReader *reader) {
  if (reader->left != 0) return true;
  if (reader->offset >= reader->size) return false;
  int32_t rest = reader->size - reader->offset;
  auto chunk =
      static_cast<uint16_t>(rest < TEXT_READER_BUFFER_SIZE ? rest : TEXT_READER_BUFFER_SIZE);
  // From the chunk's own offset, so a read that came back short (the file
  // shrank) is tried again from the same place.
  if (std::fseek(reader->stream, reader->offset, SEEK_SET) != 0 ||
      locked_fread(reader->buffer, chunk, 1, reader->stream) != 1) {
    reader->left = 0;
    return false;
  }
  reader->cursor = reader->buffer;
  reader->left = chunk;
  reader->offset += chunk;
  return true;
}

void text_free(TextReader *reader) {
  std::fclose(reader->stream);
  delete[] reader->buffer;
  delete reader;
}

}  // namespace

TextReader *text_open(const char *path) {
  int slot = 0;
  while (slot < TEXT_READER_SLOTS && reader_slots[slot].in_use != 0) ++slot;
  if (slot == TEXT_READER_SLOTS) return nullptr;
  auto *reader = new (std::nothrow) TextReader{};
  if (reader == nullptr) return nullptr;
  reader->stream = shared_fopen(path, "rb", DOS_SHARE_DENY_NONE);
  if (reader->stream == nullptr) {
    delete reader;
    return nullptr;
  }
  reader->buffer = new (std::nothrow) uint8_t[TEXT_READER_BUFFER_SIZE];
  if (reader->buffer == nullptr) {
    std::fclose(reader->stream);
    delete reader;
    return nullptr;
  }
  reader->cursor = reader->buffer;
  reader->left = 0;
  reader->offset = 0;
  int32_t size = file_length(reader->stream);
  reader->size = size < 0 ? 0 : size;
  reader_slots[slot] = ReaderSlot{1, reader};
  return reader;
}

int text_getc(TextReader *reader) {
  if (!text_fill(reader)) return -1;
  int c = *reader->cursor;
  if (c == 0x1A) {
    reader->left = 0;
    reader->offset = reader->size;
    return -1;
  }
  ++reader->cursor;
  --reader->left;
  if (c != '\r') return c;
  // Look at the byte after the CR without taking it unless it is the LF of
  // the pair, so a lone CR (even before another CR) is handed out as is.
  if (!text_fill(reader)) return '\r';
  if (*reader->cursor == '\n') {
    ++reader->cursor;
    --reader->left;
    return '\n';
  }
  return '\r';
}

char *text_gets(char *buffer, int size, TextReader *reader) {
  if (size < 1) return nullptr;
  int stored = 0;
  int c = 0;
  while (stored < size - 1) {
    c = text_getc(reader);
    if (c == -1) break;
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (c == -1 && stored == 0) return nullptr;
  buffer[stored] = '\0';
  return buffer;
}

void text_close(TextReader *reader) {
  if (reader == nullptr) return;
  for (auto &slot : reader_slots) {
    if (slot.in_use != 0 && slot.reader == reader) slot = ReaderSlot{0, nullptr};
  }
  text_free(reader);
}

void text_close_all() {
  for (auto &slot : reader_slots) {
    if (slot.in_use == 0) continue;
    TextReader *reader = slot.reader;
    slot = ReaderSlot{0, nullptr};
    text_free(reader);
  }
}
