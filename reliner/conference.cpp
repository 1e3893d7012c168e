// The conference rewrite: exclusive opens, count and walk; the finish is in
// finish.cpp.
#include "reliner/conference.h"

#include <cerrno>

#include <cstdlib>
#include <cstring>

#include "platform/console/conio.h"
#include "platform/dos/dos_file.h"
#include "platform/host/host.h"
#include "reliner/finish.h"
#include "reliner/messages.h"
#include "reliner/report.h"
#include "reliner/rewrap.h"
#include "support/message_header.h"

namespace {

constexpr size_t STREAM_BUFFER = 1 << 18;  // per open file
constexpr uint64_t KEY_CHECK_MS = 10;      // a key is looked for this often
// The new files go to the disk while the walk goes on, so the closing sync
// waits for little more than the last stretch.
constexpr uint64_t WRITEBACK_BYTES = uint64_t{8} << 20;

// Stream buffers of a fixed size, whatever the conference's size: the old
// text's read window, then the header file and the two new files.
char g_stream_buffers[4][STREAM_BUFFER];

// The old text file is read through a window of its own: texts that follow
// one another come from large reads, and a text that lies elsewhere (texts
// stored out of header order) is read alone, so a jump never costs a whole
// buffer.
struct TextWindow {
  FILE *file = nullptr;
  char *data = g_stream_buffers[0];
  uint64_t start = 0;  // the window holds bytes [start, start + size)
  size_t size = 0;
  uint64_t next = 0;  // where the last read ended
};

// Reads `length` bytes at `offset` into `dest`; returns the count read, short
// at the end of the file, or -1.
ssize_t window_read(TextWindow *w, uint64_t offset, char *dest, size_t length) {
  if (offset >= w->start && offset + length <= w->start + w->size) {
    std::memcpy(dest, w->data + (offset - w->start), length);
    w->next = offset + length;
    return static_cast<ssize_t>(length);
  }
  bool in_order = offset == w->next || (offset >= w->start && offset < w->start + w->size);
  if (!in_order || length >= STREAM_BUFFER) {
    ssize_t n = dos_read_at(w->file, dest, length, offset);
    if (n >= 0) w->next = offset + static_cast<uint64_t>(n);
    return n;
  }
  ssize_t n = dos_read_at(w->file, w->data, STREAM_BUFFER, offset);
  if (n < 0) return -1;
  w->start = offset;
  w->size = static_cast<size_t>(n);
  size_t take = length < w->size ? length : w->size;
  std::memcpy(dest, w->data, take);
  w->next = offset + take;
  return static_cast<ssize_t>(take);
}

enum class Step { ok, read_error, write_error };

// The walk in progress.
struct Walk {
  ConferenceFiles files;
  TextBuffers *buffers = nullptr;
  TextWindow window;
  uint64_t new_length = 0;   // bytes in the new text file so far
  uint64_t claimed_end = 0;  // furthest text_offset + text_length written
  uint64_t next_writeback = WRITEBACK_BYTES;
};

bool open_all(const ConferenceNames &names, ConferenceFiles *f) {
  struct {
    FILE **stream;
    const char *path;
    const char *mode;
  } const opens[] = {
      {&f->text, names.text, "rb"},
      {&f->header, names.header, "rb"},
      {&f->new_text, names.new_text, "wb"},
      {&f->new_header, names.new_header, "wb"},
  };
  for (const auto &o : opens) {
    *o.stream = dos_fopen(o.path, o.mode, DOS_SHARE_DENY_ALL);
    if (*o.stream == nullptr) {
      report_note_file(o.path, dos_open_failure_text(errno));
      return false;
    }
  }
  // The new pair replaces the old one: the nodes that could use the old
  // files must be able to use the new ones.
  dos_copy_access(f->text, f->new_text);
  dos_copy_access(f->header, f->new_header);
  FILE *streams[] = {f->header, f->new_text, f->new_header};
  for (size_t i = 0; i < 3; ++i) {
    std::setvbuf(streams[i], g_stream_buffers[i + 1], _IOFBF, STREAM_BUFFER);
  }
  return true;
}

// The text's new place: the end of the new text file, which must stay within
// the 32-bit offsets of the header.
bool place_text(Walk *w, MessageHeader *header) {
  if (w->new_length > UINT32_MAX) return false;
  field_set_u32(header->bytes, message_header::text_offset, static_cast<uint32_t>(w->new_length));
  return true;
}

bool write_header(Walk *w, const MessageHeader &header) {
  return std::fwrite(header.bytes, 1, MESSAGE_HEADER_SIZE, w->files.new_header) ==
         MESSAGE_HEADER_SIZE;
}

bool write_text(Walk *w, const char *text, size_t length) {
  if (std::fwrite(text, 1, length, w->files.new_text) != length) return false;
  w->new_length += length;
  if (w->new_length >= w->next_writeback) {
    w->next_writeback = w->new_length + WRITEBACK_BYTES;
    // Only a head start: a failure shows again at the closing sync.
    dos_start_writeback(w->files.new_text);
    dos_start_writeback(w->files.new_header);
  }
  return true;
}

// A kept text_length longer than its copied text claims bytes past the text;
// when that runs past the end of the new text file, zeros fill the rest, so
// every header stays within the file and the next run can read it.
Step pad_text(Walk *w) {
  static const char zeros[4096] = {};
  while (w->new_length < w->claimed_end) {
    uint64_t left = w->claimed_end - w->new_length;
    size_t n = left < sizeof zeros ? static_cast<size_t>(left) : sizeof zeros;
    if (!write_text(w, zeros, n)) return Step::write_error;
  }
  return Step::ok;
}

// A text too large for the buffers goes over unchanged, all `length` bytes,
// a buffer at a time.
Step stream_text(Walk *w, uint32_t offset, uint32_t length) {
  char *chunk = w->buffers->old_text;
  uint64_t at = offset;
  uint32_t left = length;
  while (left > 0) {
    size_t want = left < RELINER_TEXT_MAX ? left : RELINER_TEXT_MAX;
    ssize_t got = window_read(&w->window, at, chunk, want);
    if (got < 0 || static_cast<size_t>(got) != want) return Step::read_error;
    if (!write_text(w, chunk, want)) return Step::write_error;
    at += want;
    left -= static_cast<uint32_t>(want);
  }
  return Step::ok;
}

// One message: reads its text; while `fixing`, fixes it when it needs it and
// shows it; then writes header and text to the new files.
Step do_message(Walk *w, MessageHeader *header, long physical, bool fixing, bool last,
                FixOutcome *outcome) {
  uint8_t *h = header->bytes;
  uint32_t offset = field_u32(h, message_header::text_offset);
  uint32_t length = field_u32(h, message_header::text_length);

  if (length > RELINER_TEXT_MAX) {
    *outcome = FixOutcome::too_long;
    if (!place_text(w, header)) return Step::write_error;
    if (fixing) report_message(*header, physical, *outcome, last);
    if (!write_header(w, *header)) return Step::write_error;
    return stream_text(w, offset, length);
  }

  char *old_text = w->buffers->old_text;
  ssize_t got = window_read(&w->window, offset, old_text, length);
  if (got < 0 || static_cast<size_t>(got) != length) return Step::read_error;
  old_text[length] = '\0';  // the buffer is clear past the text
  bool needs_fix = false;
  size_t text_size = reliner_scan(old_text, &needs_fix);

  const char *out = old_text;
  size_t out_size = text_size + 1;  // up to and including the first NUL
  *outcome = FixOutcome::not_needed;
  if (fixing && needs_fix) {
    std::memcpy(w->buffers->scratch, old_text, text_size + 1);
    long fixed = reliner_rewrap(w->buffers->scratch, w->buffers->new_text, RELINER_TEXT_MAX);
    if (fixed < 0) {
      *outcome = FixOutcome::would_grow;
    } else {
      *outcome = FixOutcome::corrected;
      out = w->buffers->new_text;
      out_size = static_cast<size_t>(fixed) + 1;
      field_set_u32(h, message_header::text_length, static_cast<uint32_t>(out_size));
    }
  }
  if (!place_text(w, header)) return Step::write_error;
  if (fixing) report_message(*header, physical, *outcome, last);
  if (!write_header(w, *header)) return Step::write_error;
  if (!write_text(w, out, out_size)) return Step::write_error;
  return Step::ok;
}

int fail(const char *message) {
  report_error(message);
  return 1;
}

}  // namespace

bool reliner_buffers_alloc(TextBuffers *buffers) {
  buffers->old_text = static_cast<char *>(std::malloc(RELINER_TEXT_MAX + 1));
  buffers->new_text = static_cast<char *>(std::malloc(RELINER_TEXT_MAX));
  buffers->scratch = static_cast<char *>(std::malloc(RELINER_TEXT_MAX + 1));
  if (buffers->old_text == nullptr || buffers->new_text == nullptr || buffers->scratch == nullptr) {
    reliner_buffers_free(buffers);
    return false;
  }
  return true;
}

void reliner_buffers_free(TextBuffers *buffers) {
  std::free(buffers->old_text);
  std::free(buffers->new_text);
  std::free(buffers->scratch);
  *buffers = TextBuffers{};
}

int reliner_run(const ConferenceNames &names, int conference, TextBuffers *buffers) {
  // A finish left half done comes first, and alone: a new walk would
  // replace the backups that hold the original texts.
  int recovered = finish_recover(names);
  if (recovered >= 0) return recovered;

  Walk w;
  w.buffers = buffers;
  if (!open_all(names, &w.files)) {
    finish_close_all(&w.files);
    return fail(MSG_OPEN_ERROR);
  }
  w.window.file = w.files.text;

  // Count pass: every whole header counts; a trailing partial one does not.
  if (fseeko(w.files.header, 0, SEEK_END) != 0) {
    finish_close_all(&w.files);
    return fail(MSG_READ_ERROR);
  }
  off_t header_end = ftello(w.files.header);
  std::rewind(w.files.header);
  long count = header_end > 0 ? static_cast<long>(header_end / MESSAGE_HEADER_SIZE) : 0;
  size_t partial = header_end > 0 ? static_cast<size_t>(header_end % MESSAGE_HEADER_SIZE) : 0;
  if (count > 0) report_count(count, conference, true);

  // Walk: fix until a key is waiting, then copy the rest over unchanged.
  MessageHeader header{};
  MessageHeader shown{};
  FixOutcome shown_outcome = FixOutcome::not_needed;
  long walked = 0;
  long copied = 0;
  bool stopped = false;
  uint64_t next_key_check = 0;
  for (long physical = 1; physical <= count; ++physical) {
    if (!stopped) {
      const uint64_t now = host_monotonic_ms();
      if (now >= next_key_check) {
        next_key_check = now + KEY_CHECK_MS;
        if (conio_kbhit()) {
          stopped = true;
          if (walked > 0) report_message(shown, walked, shown_outcome, true);
        }
      }
    }
    if (std::fread(header.bytes, 1, MESSAGE_HEADER_SIZE, w.files.header) != MESSAGE_HEADER_SIZE) {
      report_header_read_error(names.header);
      finish_close_all(&w.files);
      return fail(MSG_READ_ERROR);
    }
    FixOutcome outcome = FixOutcome::not_needed;
    Step step = do_message(&w, &header, physical, !stopped, physical == count, &outcome);
    if (step != Step::ok) {
      finish_close_all(&w.files);
      return fail(step == Step::read_error ? MSG_READ_ERROR : MSG_WRITE_ERROR);
    }
    uint64_t end = static_cast<uint64_t>(field_u32(header.bytes, message_header::text_offset)) +
                   field_u32(header.bytes, message_header::text_length);
    if (end > w.claimed_end) w.claimed_end = end;
    if (stopped) {
      ++copied;
    } else {
      walked = physical;
      std::memcpy(shown.bytes, header.bytes, MESSAGE_HEADER_SIZE);
      shown_outcome = outcome;
    }
  }
  if (stopped) report_key_stop(walked, copied);
  if (partial > 0) report_partial_header(partial);
  if (pad_text(&w) != Step::ok) {
    finish_close_all(&w.files);
    return fail(MSG_WRITE_ERROR);
  }
  return finish_run(names, &w.files);
}
