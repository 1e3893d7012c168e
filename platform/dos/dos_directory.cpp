// Remembering the current directory and going back to it.
#include "platform/dos/dos_directory.h"

#include <fcntl.h>
#include <unistd.h>

bool dos_directory_remember(DosDirectory *where) {
  // O_PATH: a directory the door may enter but not list is held too.
  where->fd = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return where->fd >= 0;
}

void dos_directory_restore(DosDirectory *where) {
  if (where->fd < 0) return;
  const int failed = ::fchdir(where->fd);
  (void)failed;  // the old directory is gone: the door stays where it is
  ::close(where->fd);
  where->fd = -1;
}
