// The chat transcript's records.
#include "pagewave/chat_log.h"

#include "door/startup/door_info.h"
#include "pagewave/clock_text.h"
#include "pagewave/pager_settings.h"
#include "platform/dos/dos_file.h"

ChatLog chat_log = {false, nullptr};

namespace {

void write_closing() {
  std::fprintf(chat_log.stream, "\r\nLog closed at %s on %s", pager.time_text, pager.date_text);
  std::fclose(chat_log.stream);
  chat_log.stream = nullptr;
}

}  // namespace

void chat_log_toggle() {
  if (chat_log.on) {
    chat_log.on = false;
    if (chat_log.stream != nullptr) write_closing();
    return;
  }
  chat_log.on = true;
  chat_log.stream = dos_fopen(pager.chat_log_path, "at", DOS_SHARE_DENY_NONE);
  if (chat_log.stream == nullptr) return;
  std::fprintf(chat_log.stream, "\r\n*************************************");
  std::fprintf(chat_log.stream, "\r\nLog opened at %s on %s", pager.time_text, pager.date_text);
}

bool chat_log_is_on() { return chat_log.on && chat_log.stream != nullptr; }

void log_pane_line(int speaker, const char *text) {
  if (!chat_log_is_on() || text[0] == '\0') return;
  if (speaker == SPEAKER_SYSOP) {
    std::fprintf(chat_log.stream, "\r\n[Sysop] %s", text);
  } else {
    std::fprintf(chat_log.stream, "\r\n[%s] %s", door_info.user_name, text);
  }
}

void chat_log_end(const char *note) {
  if (chat_log.stream == nullptr) return;
  std::fputs(note, chat_log.stream);
  write_closing();
}

void chat_log_close(const char *sysop_line, const char *caller_line) {
  if (chat_log.stream == nullptr) return;
  log_pane_line(SPEAKER_SYSOP, sysop_line);
  log_pane_line(SPEAKER_CALLER, caller_line);
  write_closing();
}
