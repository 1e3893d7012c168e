// The finish of a rewrite: the complete new pair takes the conference's
// names and the old pair becomes the backups, in steps that leave a mark on
// the disk, so that a run killed at any point is completed by the next one.
#pragma once

#include <cstdio>

#include "reliner/conference.h"

// The conference's files while the rewrite holds them exclusively.
struct ConferenceFiles {
  FILE *text = nullptr;
  FILE *header = nullptr;
  FILE *new_text = nullptr;
  FILE *new_header = nullptr;
};

void finish_close_all(ConferenceFiles *files);

// Swaps in the new files that `files` holds open, written to their end.
// Shows any error; returns the exit code. Closes every file.
int finish_run(const ConferenceNames &names, ConferenceFiles *files);

// Completes a finish that an earlier run left unended (its mark is on the
// disk). Returns -1 when there is none; otherwise shows what it did and
// returns the exit code.
int finish_recover(const ConferenceNames &names);
