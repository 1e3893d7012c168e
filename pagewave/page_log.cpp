// PAGE.LOG: who paged, when and why, for every page nobody answered.
#include "door/startup/door_info.h"
#include "pagewave/chat_log.h"
#include "pagewave/clock_text.h"
#include "pagewave/log_record.h"
#include "pagewave/pager_settings.h"

// Appends one record for an unanswered page. The time text is made afresh just before the record,
// while the date text is used as it stands. When the log cannot be opened, the page goes
// unrecorded.
void write_page_log() {
  DosAppendFile file = dos_append_open(pager.page_log_path, "at", DOS_SHARE_DENY_NONE);
  if (!dos_append_is_open(file)) return;
  make_time_text(pager.time_text);
  log_record_append(file,
                    "**************************************************\r\n"
                    "%s paged you at %s on %s.\r\n"
                    "Reason for paging...%s\r\n",
                    door_info.user_name, pager.time_text, pager.date_text, pager.reason);
  dos_append_close(&file);
}
