// CHAT.LOG, the chat transcript the sysop switches on and off with Alt+L,
// and PAGE.LOG, the pages nobody answered. Both are DOS text files that only
// grow: every "\r\n" of a record is stored as CR CR LF. Each record is one
// append (log_record.h), so a killed pager or a second node sharing the file
// leaves whole records only.
#pragma once

#include "platform/dos/dos_file.h"

struct ChatLog {
  bool on;             // Alt+L's switch
  DosAppendFile file;  // the open CHAT.LOG, or fd -1
};

extern ChatLog chat_log;

enum ChatSpeaker : int { SPEAKER_SYSOP = 0, SPEAKER_CALLER = 1 };

// How a chat ended other than by the sysop's escape.
enum ChatEnd : int { CHAT_END_HANG_UP, CHAT_END_CARRIER_LOST };

void chat_log_reset();  // switch off, nothing open: the state at program start
void chat_log_toggle();
bool chat_log_is_on();  // switched on and open: the logging tab shows

// A finished pane line, when the log is on and open and the line not empty.
void log_pane_line(int speaker, const char *text);

// A transfer that ran ("SENT" or "RECEIVED" and the file name), when the log
// is on and open.
void chat_log_transfer(const char *direction, const char *name);

// The end of the chat by hang-up or lost carrier: its note and the closing
// record, then the file is closed. Nothing when not open.
void chat_log_end(ChatEnd how);

// At program end: the unfinished lines of both panes, then the closing record.
void chat_log_close(const char *sysop_line, const char *caller_line);

// One PAGE.LOG entry for the page nobody answered.
void write_page_log();
