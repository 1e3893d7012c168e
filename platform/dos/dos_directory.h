// The current drive and directory, remembered before a child program runs
// and gone back to afterwards. The host has one tree, so the drive is part
// of the directory; the directory is held open, so that going back works
// whatever its path's length and even after a rename.
#pragma once

struct DosDirectory {
  int fd = -1;  // the directory held open, -1 when nothing is remembered
};

// False when the current directory cannot be held (it is gone).
bool dos_directory_remember(DosDirectory *where);

// Goes back to the remembered directory and forgets it.
void dos_directory_restore(DosDirectory *where);
