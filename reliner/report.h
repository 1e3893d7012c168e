// What the sysop sees: the status screen on a terminal, or a plain log that
// reads well in a cron mail when standard output is not a terminal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/message_header.h"

// How one message left the walk.
enum class FixOutcome {
  not_needed,  // no line over 72 characters: copied as it was
  corrected,   // rewrapped
  too_long,    // text over 65000 bytes: copied unchanged
  would_grow,  // the rewrap would pass 65000 bytes: copied unchanged
};

// Picks the screen or the log (by whether standard output is a terminal).
void report_init();

void report_title();
void report_usage();
// The error message, then the file line noted for it, if any.
void report_error(const char *message);
// Notes the file the next error is about and why, for a line of its own
// after the message: "Host file <host path>: <reason>".
void report_note_file(const char *path, const char *reason);
// The line that names the header file before a header read error.
void report_header_read_error(const char *path);
// The count line; on a terminal redrawn at a human rate, always when `final`.
void report_count(long count, int conference, bool final);
// One walked message; on a terminal redrawn at a human rate, always when
// `last`.
void report_message(const MessageHeader &header, long physical, FixOutcome outcome, bool last);
// A key stopped the walk after `walked` messages; `copied` more were copied
// over unchanged.
void report_key_stop(long walked, long copied);
// A trailing partial header of `bytes` bytes was left out of the new header
// file (it stays in the header backup).
void report_partial_header(size_t bytes);
// A line of its own for the sysop: what the run did besides the walk.
void report_notice(const char *text);
void report_end();
// Everything written so far reaches standard output.
void report_flush();
