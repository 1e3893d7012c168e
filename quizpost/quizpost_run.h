// The run state of one poster run (one run posts at most one message), and
// the two steps that work on the BBS data: finding the caller and posting.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "quizpost/answer_time.h"
#include "support/config.h"

inline constexpr int QP_NAME_SIZE = 61;  // 60 characters and the NUL

struct QuizPostRun {
  char main_directory[CONFIG_VALUE_SIZE];  // NODE1MAINDIRECTORY as configured
  int16_t node;
  char response_file[CONFIG_VALUE_SIZE];
  int16_t conference;
  int32_t caller_number;  // USERS.DAT record numbers
  int32_t sysop_number;
  char caller_name[QP_NAME_SIZE];  // from the caller's user record
  char sysop_name[QP_NAME_SIZE];   // from the system record
  std::tm now;                     // the run's clock, read once
  char date_time[DATE_TIME_SIZE];
  char *answer_text;  // heap, NUL-terminated; freed at the end
};

// Opens the BBS data, reads the system record (SYSDAT1.DAT stays open), the
// node's WHOSON record, and finds the sysop and the caller in the indexes;
// the caller's record is read for the name. Ends the run with messages 7, 6
// or 13 (node without a record).
void find_caller(QuizPostRun &run);

// Posts the prepared answer text into the conference and updates the
// conference record, the sysop's USERS.SPM and USERS.DAT records and the
// system record. Returns quietly when the text is a duplicate; ends the run
// with messages 10, 11 or 14 (conference without a record).
void post_answers(QuizPostRun &run);
