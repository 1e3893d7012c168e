// One record of the pager's logs, composed whole and appended in one write.
#pragma once

#include "platform/dos/dos_file.h"

// Appends the record that `format` makes to `file` (nothing when it is not
// open). The format's own bytes stand as they are: the record's line breaks
// and fixed words. Every %s argument is taken as text from outside the
// program (a name from the drop file, what the caller or the sysop typed;
// the program's own time and date texts lose nothing) and loses its control
// bytes, 0-31 and 127, on the way in, so nothing in it can act on the
// terminal a sysop reads the log on; bytes 128-255 (code page 437 letters)
// stay. %s and %% are the only conversions.
void log_record_append(const DosAppendFile &file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
