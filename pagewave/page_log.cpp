// PAGE.LOG: who paged, when and why, for every page nobody answered.
#include <cstdio>

#include "door/startup/door_info.h"
#include "pagewave/chat_log.h"
#include "pagewave/clock_text.h"
#include "pagewave/pager_settings.h"
#include "platform/dos/dos_file.h"

void write_page_log() {
  FILE *file = dos_fopen(pager.page_log_path, "at", DOS_SHARE_DENY_NONE);
  if (file == nullptr) return;
  make_time_text(pager.time_text);
  std::fprintf(file, "**************************************************\r\n");
  std::fprintf(file, "%s paged you at %s on %s.\r\n", door_info.user_name, pager.time_text,
               pager.date_text);
  std::fprintf(file, "Reason for paging...%s\r\n", pager.reason);
  std::fclose(file);
}
