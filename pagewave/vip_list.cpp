// VIP.TXT: the callers who may always page.
#include <cstdio>
#include <cstring>

#include "door/startup/door_info.h"
#include "pagewave/caller_lists.h"
#include "pagewave/pager_settings.h"
#include "platform/dos/dos_file.h"

// Compares two names byte by byte, folding only ASCII a-z, so bytes above 127 must match exactly;
// the VIP look-up and the TWIT.DAT search share it.
bool caller_names_equal(const char *a, const char *b) {
  const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
  }
  // At least one name has ended here: "Ann" against "Anne" compares '\0' with 'e' and fails.
  return *a == *b;
}

int vip_lookup() {
  FILE *file = dos_fopen(pager.vip_path, "rt", DOS_SHARE_DENY_NONE);
  // A list that cannot be opened makes nobody a VIP.
  if (file == nullptr) return 0;
  char line[100];
  int found = 0;
  while (found == 0 && std::fgets(line, sizeof line, file) != nullptr) {
    const size_t length = std::strlen(line);
    // The newline would spoil the match; a last line may lack one.
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    if (caller_names_equal(line, door_info.user_name)) found = 1;
  }
  std::fclose(file);
  return found;
}
