// The status screen (colours and fixed cursor places on a terminal) and the
// plain log (one line per event otherwise).
#include "reliner/report.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/conio.h"
#include "platform/dos/dos_path.h"
#include "platform/host/host.h"
#include "reliner/messages.h"

namespace {

// A large conference must not wait for the screen: the count and the status
// block are redrawn at most this often, and always for the last message.
constexpr int64_t REDRAW_MS = 50;

// Set once by report_init, before the title. It splits the reports into two paths: conio calls
// with colours and cursor moves, or plain lines on stdout.
bool g_screen = false;  // standard output is a terminal
int g_x = 1;            // cursor place after the title
int g_y = 1;
// Starting one interval below zero makes the first redraw due even if the clock reads 0; the type
// is signed so that this works.
int64_t g_last_draw = -REDRAW_MS;
char g_log_buffer[1 << 16];
// Filled by report_note_file and emptied by report_error, so a note belongs to one error only.
std::string g_file_note;  // the file line for the next error

// True when a rate-limited redraw is due now.
bool redraw_due(bool always) {
  const auto now = static_cast<int64_t>(host_monotonic_ms());
  // A refused call leaves the time stamp alone, so a steady stream of calls still draws. After a
  // draw at 1000 ms, a call at 1030 is refused and one at 1050 draws. The count and the status
  // block share this stamp, so a count just drawn also holds back the first messages.
  if (!always && now - g_last_draw < REDRAW_MS) return false;
  g_last_draw = now;
  return true;
}

// Plain text: the program's own CR and bell have no place in a log.
void log_puts(const char *text) {
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p != '\r' && *p != '\a') std::fputc(*p, stdout);
  }
}

// A path for the log: control bytes would act on whatever shows the log.
void log_path(const char *path) {
  for (const char *p = path; *p != '\0'; ++p) {
    // Unsigned, because where char is signed the bytes from 0x80 up would be negative, compare
    // below 0x20 and turn into '?'.
    auto c = static_cast<unsigned char>(*p);
    std::fputc(c < 0x20 || c == 0x7F ? '?' : c, stdout);
  }
}

const char *outcome_text(FixOutcome outcome) {
  switch (outcome) {
    case FixOutcome::corrected:
      return OUTCOME_CORRECTED;
    case FixOutcome::too_long:
      return OUTCOME_TOO_LONG;
    case FixOutcome::would_grow:
      return OUTCOME_WOULD_GROW;
    // There is no default label, so a compiler that checks switches over enums can point out a
    // newly added outcome here.
    case FixOutcome::not_needed:
      break;
  }
  return OUTCOME_NOT_NEEDED;
}

int outcome_color(FixOutcome outcome) {
  switch (outcome) {
    case FixOutcome::corrected:
      return 4;
    case FixOutcome::not_needed:
      return 11;
    case FixOutcome::too_long:
    case FixOutcome::would_grow:
      break;
  }
  return 12;
}

// Blanks 76 columns from the title's column and returns the cursor to their start, so a shorter
// value leaves nothing of the longer one before it.
void clear_row(int row) {
  static const std::string blanks(76, ' ');
  conio_gotoxy(g_x, row);
  conio_textcolor(7);
  conio_cputs(blanks.c_str());
  conio_gotoxy(g_x, row);
}

// Leaves the cursor after the colon with the value's colour, 13, already set; the caller writes
// the value and puts colour 7 back.
void status_label(int row, const char *label) {
  clear_row(row);
  conio_textcolor(14);
  conio_cputs(label);
  conio_textcolor(15);
  conio_cputs(": ");
  conio_textcolor(13);
}

void status_text(int row, const char *label, const MessageHeader &header, RecordField field) {
  status_label(row, label);
  std::string value = field_text(header.bytes, field);
  conio_put_glyphs(value.data(), value.size());
  conio_textcolor(7);
}

void status_number(int row, const char *label, long value) {
  status_label(row, label);
  conio_cprintf("%ld", value);
  conio_textcolor(7);
}

}  // namespace

void report_init() {
  conio_init();
  g_screen = conio_is_terminal();
  // The setvbuf call must come before any output to stdout. The buffer is static because the
  // stream keeps using it until the program ends.
  if (!g_screen) std::setvbuf(stdout, g_log_buffer, _IOFBF, sizeof g_log_buffer);
}

void report_title() {
  if (!g_screen) {
    std::printf("%s\n%s\n", RELINER_TITLE_1, RELINER_TITLE_2);
    return;
  }
  conio_clrscr();
  for (const char *title : {RELINER_TITLE_1, RELINER_TITLE_2}) {
    conio_textcolor(13);
    conio_cputs("\r\n\xFE");
    conio_textcolor(11);
    conio_cputs(" ");
    conio_cputs(title);
  }
  conio_textcolor(7);
  conio_cputs("\r\n");
  // The cursor place is read only after the title is out. The count goes to row g_y + 1, the
  // status block to g_y + 3 through g_y + 10, and the closing remarks to g_y + 12 and g_y + 13, so
  // a longer title moves them all down together.
  g_x = conio_wherex();
  g_y = conio_wherey();
  conio_flush();
}

void report_usage() {
  if (!g_screen) {
    for (const char *line : RELINER_USAGE) {
      log_puts("\r\n");
      log_puts(line);
    }
    log_puts("\r\n");
    return;
  }
  for (const char *line : RELINER_USAGE) {
    conio_cputs("\r\n");
    conio_textcolor(12);
    conio_cputs(line);
  }
  conio_textcolor(7);
  conio_cputs("\r\n");
}

// Prints nothing itself: the line waits for the next report_error, which shows it below the
// message. A second note before then replaces the first.
void report_note_file(const char *path, const char *reason) {
  g_file_note = dos_host_file_line(path, reason);
}

void report_error(const char *message) {
  std::string note;
  // Swapping with an empty string takes the note and clears it in one step, so a later error
  // without a note doesn't show an old file name.
  note.swap(g_file_note);
  if (!g_screen) {
    std::printf("%s\n", message);
    if (!note.empty()) {
      log_path(note.c_str());
      std::fputc('\n', stdout);
    }
    return;
  }
  conio_textcolor(4);
  conio_cputs("\a\r\n");
  conio_cputs(message);
  conio_cputs("\r\n");
  if (!note.empty()) {
    conio_put_glyphs(note.c_str(), note.size());
    conio_cputs("\r\n");
  }
  conio_textcolor(7);
}

void report_header_read_error(const char *path) {
  if (!g_screen) {
    std::fputs("Error reading from...[", stdout);
    log_path(path);
    std::fputs("]\n", stdout);
    return;
  }
  conio_cputs("\nError reading from...[");
  conio_put_glyphs(path, std::strlen(path));
  conio_cputs("]\n");
}

void report_count(long count, int conference, bool final) {
  if (!g_screen) {
    // The log gets the count only when it is final, since it can't overwrite an interim figure the
    // way the screen does.
    if (final) std::printf("%ld physical messages in conference %d.\n", count, conference);
    return;
  }
  if (!redraw_due(final)) return;
  static const std::string blanks(76, ' ');
  conio_gotoxy(g_x, g_y);
  conio_cputs(blanks.c_str());
  conio_gotoxy(g_x, g_y);
  conio_textcolor(14);
  // The leading line break puts the count one row below the row just blanked.
  conio_cprintf("\r\n%ld ", count);
  conio_textcolor(10);
  conio_cputs("physical messages in conference ");
  conio_textcolor(14);
  conio_cprintf("%d", conference);
  conio_textcolor(10);
  conio_cputs(".\r\n");
  conio_flush();
}

// The walk calls this after the header has its new offset and, for a corrected text, its new
// length, so the length shown is the one being written. The log has a line for each call, while
// the screen may skip calls.
void report_message(const MessageHeader &header, long physical, FixOutcome outcome, bool last) {
  const uint8_t *h = header.bytes;
  if (!g_screen) {
    std::printf("Message %ld (number %ld, length %lu): %s\n", physical,
                static_cast<long>(field_i32(h, message_header::message_number)),
                static_cast<unsigned long>(field_u32(h, message_header::text_length)),
                outcome_text(outcome));
    return;
  }
  // Passing `last` forces the draw; otherwise the screen could end on an earlier message than the
  // one the walk finished with.
  if (!redraw_due(last)) return;
  status_text(g_y + 3, "From", header, message_header::from);
  status_text(g_y + 4, "To", header, message_header::to);
  status_text(g_y + 5, "Subject", header, message_header::subject);
  status_text(g_y + 6, "Date and Time", header, message_header::date_time);
  status_number(g_y + 7, "Message Number in Conference",
                field_i32(h, message_header::message_number));
  status_number(g_y + 8, "Physical Message Number", physical);
  status_number(g_y + 9, "Message Length",
                static_cast<long>(field_u32(h, message_header::text_length)));
  status_label(g_y + 10, "Message Fixup ");
  conio_textcolor(15);
  conio_cputs("-> ");
  conio_textcolor(outcome_color(outcome));
  conio_cputs(outcome_text(outcome));
  conio_textcolor(7);
  conio_cputs(" ");
  conio_flush();
}

void report_key_stop(long walked, long copied) {
  if (!g_screen) {
    std::printf("Walk stopped by a key after %ld messages; %ld copied unchanged.\n", walked,
                copied);
    return;
  }
  // This row lies below the status block, so the last message shown stays readable.
  clear_row(g_y + 12);
  conio_textcolor(14);
  conio_cprintf("Walk stopped by a key after %ld messages; %ld copied unchanged.", walked, copied);
  conio_textcolor(7);
}

void report_partial_header(size_t bytes) {
  char text[160];
  // Formatted once so that log and screen share the wording; snprintf keeps it within the array.
  std::snprintf(text, sizeof text,
                "Partial header of %zu bytes at the end left out; the .BHD backup keeps it.",
                bytes);
  if (!g_screen) {
    std::printf("%s\n", text);
    return;
  }
  clear_row(g_y + 13);
  conio_textcolor(12);
  conio_cputs(text);
  conio_textcolor(7);
}

// Unlike report_message, this writes at the current cursor place, not at a fixed row, so it also
// works before any count or status block has been drawn.
void report_notice(const char *text) {
  if (!g_screen) {
    log_puts(text);
    std::fputc('\n', stdout);
    return;
  }
  conio_textcolor(14);
  conio_cputs("\r\n");
  conio_put_glyphs(text, std::strlen(text));
  conio_cputs("\r\n");
  conio_textcolor(7);
}

void report_end() {
  // Only the screen needs this, to move the cursor off the last line written; a successful end
  // adds nothing to the log.
  if (g_screen) conio_cputs("\r\n");
}

// Called by main after the last report. Several reports, such as errors and notices, don't flush
// on their own and rely on this call to appear.
void report_flush() {
  if (g_screen) {
    conio_flush();
  } else {
    std::fflush(stdout);
  }
}
