// Names of a message conference's files in the MWORK directory.
#pragma once

#include <cstdint>

inline constexpr int MSGBASE_PATH_SIZE = 129;  // every path buffer here

// Builds the six names of conference `number` below `directory` (which ends
// in a backslash), each into a buffer of MSGBASE_PATH_SIZE bytes: header
// (.HDR), text (.TXT), new header (.P), new text (.T), header backup (.BHD)
// and text backup (.BTX). Returns 0, or 1 without touching a buffer when the
// number lies outside 1..9999.
int message_file_names(int16_t number, const char *directory, char *header, char *text,
                       char *new_header, char *new_text, char *header_backup, char *text_backup);

// Upper-cases `directory` in place and appends "MWORK\" (with a backslash
// before it when missing), then copies it to `out`, followed by `file_name`
// when one is given. Both buffers hold MSGBASE_PATH_SIZE bytes; a result that
// would not fit is cut there.
void mwork_path(const char *file_name, char *out, char *directory);
