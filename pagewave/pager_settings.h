// PAGEWAVE's settings record: options from the command line, the paths of
// its files in the program directory, the caller's reason and the clock texts.
#pragma once

#include <cstdint>

inline constexpr int PAGER_PATH_SIZE = 256;
inline constexpr int PAGER_HOST_SIZE = 100;
inline constexpr int PAGER_HOURS_SIZE = 15;
inline constexpr int PAGER_REASON_SIZE = 61;

struct PagerSettings {
  int16_t caller_fg;
  int16_t caller_bg;
  int16_t sysop_fg;
  int16_t sysop_bg;
  char host_name[PAGER_HOST_SIZE];  // the sysop pane's title
  bool hours_given;
  char hours_start[PAGER_HOURS_SIZE];  // lower-cased, as typed
  char hours_end[PAGER_HOURS_SIZE];
  bool flow_control;  // told to the transfer program
  bool twit_rule;     // one page a day for callers not on the VIP list
  char screen_path[PAGER_PATH_SIZE];
  char chat_log_path[PAGER_PATH_SIZE];
  char page_log_path[PAGER_PATH_SIZE];
  char vip_path[PAGER_PATH_SIZE];
  char twit_path[PAGER_PATH_SIZE];
  bool vip_caller;
  char reason[PAGER_REASON_SIZE];
  char date_text[30];
  char time_text[15];
};

extern PagerSettings pager;

// Writes the banner on the local console, the usage text and exit code 0
// when there are no arguments or the /P: value lacks a side, and fills the
// option fields. The program's name and every argument are examined.
void parse_pager_options(int argc, char **argv);

// The directory of the program's own path (argv[0]) up to its last "/" or
// "\", not following links: a sysop links one binary into each door folder.
void pager_set_program_directory(const char *argv0);

// The program directory followed by `name` into `out`; a path that does not
// fit ends the program with a message.
void program_path(const char *name, char *out);
