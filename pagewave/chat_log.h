// CHAT.LOG, the chat transcript the sysop switches on and off with Alt+L,
// and PAGE.LOG, the pages nobody answered. Both are DOS text files that only
// grow: every "\r\n" of a record is stored as CR CR LF.
#pragma once

#include <cstdio>

struct ChatLog {
  bool on;       // Alt+L's switch
  FILE *stream;  // the open CHAT.LOG, or nullptr
};

extern ChatLog chat_log;

enum ChatSpeaker : int { SPEAKER_SYSOP = 0, SPEAKER_CALLER = 1 };

void chat_log_toggle();
bool chat_log_is_on();  // switched on and open: the logging tab shows

// A finished pane line, when the log is on and open and the line not empty.
void log_pane_line(int speaker, const char *text);

// The end of the chat by hang-up or lost carrier: `note` (a record of its own)
// and the closing record, then the file is closed. Nothing when not open.
void chat_log_end(const char *note);

// At program end: the unfinished lines of both panes, then the closing record.
void chat_log_close(const char *sysop_line, const char *caller_line);

// One PAGE.LOG entry for the page nobody answered.
void write_page_log();
