// message_file_names and mwork_path: conference file names.
#include "support/msgbase.h"

#include <cstdio>
#include <cstring>

int message_file_names(int16_t number, const char *directory, char *header, char *text,
                       char *new_header, char *new_text, char *header_backup, char *text_backup) {
  if (number < 1 || number > 9999) return 1;
  // The prefix pads the number to four digits, so 7 gives M0007 and 123 gives M0123.
  const char *prefix = number < 10 ? "M000" : number < 100 ? "M00" : number < 1000 ? "M0" : "M";
  // outs and exts are paired by index, so a change to one order must be made to the other.
  char *outs[] = {header, text, new_header, new_text, header_backup, text_backup};
  const char *exts[] = {".HDR", ".TXT", ".P", ".T", ".BHD", ".BTX"};
  for (int i = 0; i < 6; ++i) {
    std::snprintf(outs[i], MSGBASE_PATH_SIZE, "%s%s%d%s", directory, prefix, number, exts[i]);
  }
  return 0;
}

void mwork_path(const char *file_name, char *out, char *directory) {
  for (char *p = directory; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  size_t len = std::strlen(directory);
  const char *tail = (len > 0 && directory[len - 1] == '\\') ? "MWORK\\" : "\\MWORK\\";
  // Leaves what the directory's buffer still holds, NUL included. With one byte or less nothing is
  // appended, and out then gets the directory without MWORK.
  size_t room = len < MSGBASE_PATH_SIZE ? MSGBASE_PATH_SIZE - len : 0;
  if (room > 1) std::snprintf(directory + len, room, "%s", tail);
  std::snprintf(out, MSGBASE_PATH_SIZE, "%s%s", directory, file_name ? file_name : "");
}
