// Rewriting one conference: the four exclusive opens, the count pass, the
// walk that fixes each message, and the finish that swaps the new files in
// with the old ones kept as backups.
#pragma once

#include <cstdint>
#include <cstdio>

#include "support/msgbase.h"

// The six file names of the conference in hand, and the finish's own: its
// mark, the mark while it is written, and the backups while they are made.
struct ConferenceNames {
  char header[MSGBASE_PATH_SIZE];
  char text[MSGBASE_PATH_SIZE];
  char new_header[MSGBASE_PATH_SIZE];
  char new_text[MSGBASE_PATH_SIZE];
  char header_backup[MSGBASE_PATH_SIZE];
  char text_backup[MSGBASE_PATH_SIZE];
  char mark[MSGBASE_PATH_SIZE];
  char mark_temp[MSGBASE_PATH_SIZE];
  char header_backup_temp[MSGBASE_PATH_SIZE];
  char text_backup_temp[MSGBASE_PATH_SIZE];
};

// Fills the finish's names from the header file's name (Mnnnn.HDR).
void reliner_finish_names(ConferenceNames *names);

// Working memory, taken once: the old text (with room for a closing NUL past
// the largest text), the new text, and a scratch copy for the rewrap.
struct TextBuffers {
  char *old_text = nullptr;
  char *new_text = nullptr;
  char *scratch = nullptr;
};

bool reliner_buffers_alloc(TextBuffers *buffers);
void reliner_buffers_free(TextBuffers *buffers);

// Rewrites conference `conference` whose files are `names`; shows the count,
// each message and the outcome, and any error. Returns the exit code.
int reliner_run(const ConferenceNames &names, int conference, TextBuffers *buffers);
