// The chat transcript's records.
#include "pagewave/chat_log.h"

#include "door/startup/door_info.h"
#include "pagewave/clock_text.h"
#include "pagewave/log_record.h"
#include "pagewave/pager_settings.h"

// Appends the chat's records to the transcript while the switch is on and the file is open.
// Toggling opens the file with an opening record or ends it with a closing one, and finished pane
// lines and transfers go in between. Both records take their stamps from pager's time and date
// texts, so those must be current beforehand.
ChatLog chat_log = {false, {-1, false}};

namespace {

void write_closing() {
  log_record_append(chat_log.file, "\r\nLog closed at %s on %s", pager.time_text, pager.date_text);
  dos_append_close(&chat_log.file);
}

}  // namespace

void chat_log_reset() {
  dos_append_close(&chat_log.file);
  chat_log.on = false;
}

void chat_log_toggle() {
  if (chat_log.on) {
    chat_log.on = false;
    // The switch can be on without an open file, when the open failed; then no closing record is
    // due.
    if (dos_append_is_open(chat_log.file)) write_closing();
    return;
  }
  chat_log.on = true;
  chat_log.file = dos_append_open(pager.chat_log_path, "at", DOS_SHARE_DENY_NONE);
  log_record_append(chat_log.file,
                    "\r\n*************************************\r\nLog opened at %s on %s",
                    pager.time_text, pager.date_text);
}

bool chat_log_is_on() { return chat_log.on && dos_append_is_open(chat_log.file); }

void log_pane_line(int speaker, const char *text) {
  if (!chat_log_is_on() || text[0] == '\0') return;
  if (speaker == SPEAKER_SYSOP) {
    log_record_append(chat_log.file, "\r\n[Sysop] %s", text);
  } else {
    log_record_append(chat_log.file, "\r\n[%s] %s", door_info.user_name, text);
  }
}

void chat_log_transfer(const char *direction, const char *name) {
  if (!chat_log_is_on()) return;
  log_record_append(chat_log.file, "\r\n\r\n%s file [%s]\r\n", direction, name);
}

void chat_log_end(ChatEnd how) {
  if (!dos_append_is_open(chat_log.file)) return;
  log_record_append(chat_log.file, how == CHAT_END_HANG_UP ? "\r\n\r\nSYSOP FORCED HANGUP!!!\r\n"
                                                           : "\r\n\r\nUSER DISCONNECTED!!!\r\n");
  write_closing();
}

void chat_log_close(const char *sysop_line, const char *caller_line) {
  if (!dos_append_is_open(chat_log.file)) return;
  // The unfinished lines go first, because log_pane_line writes nothing once the file is closed.
  log_pane_line(SPEAKER_SYSOP, sysop_line);
  log_pane_line(SPEAKER_CALLER, caller_line);
  write_closing();
}
