// QUIZPOST: posts the caller's newest questionnaire answers to the sysop as
// a message in a conference, when they are the caller's, written today and
// fresh, and not already among the conference's newest messages.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/system_record.h"
#include "platform/console/conio.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "quizpost/answer_entry.h"
#include "quizpost/quizpost_messages.h"
#include "quizpost/quizpost_run.h"
#include "support/config.h"
#include "support/program_cli.h"
#include "support/record_field.h"

namespace {

// Static storage starts the run zeroed, so answer_text is null until the entry search is given its
// address, and end_run may free it in any case.
QuizPostRun g_run{};

void show_title() {
  static const char *const lines[] = {
      "QuizPost 3.0 for TriBBS 10.0",
      "Posts questionnaire answers to a message conference",
  };
  constexpr int INNER = 58;
  // The frame is as wide as a title row: a glyph and a blank on either side of the 58 columns make
  // 62, and the fifth extra byte is the NUL.
  char frame[INNER + 5];
  std::memset(frame, '\xFE', INNER + 4);
  frame[INNER + 4] = '\0';
  conio_cputs(frame);
  conio_cputs("\r\n");
  for (const char *line : lines) {
    conio_cprintf("\xFE %-*s \xFE\r\n", INNER, line);
  }
  conio_cputs(frame);
  conio_cputs("\r\n");
}

// Date reduced as month x 10000 + day x 100 + (year - 1900).
long date_key(const std::tm &when) {
  // 15 March 2024 gives 30000 + 1500 + 124 = 31624. The month leads and the year comes last, so
  // keys do not sort by date; main compares them for equality alone.
  return (when.tm_mon + 1) * 10000L + when.tm_mday * 100L + when.tm_year;
}

// Any result but CONFIG_FOUND ends the run with `message` as exit code, so callers use `value`
// without a test of their own.
void read_keyword(const char *config, const char *keyword, char *value, int message) {
  if (config_lookup(config, keyword, value) != CONFIG_FOUND) quizpost_fail(message);
}

// Reached at the normal end of main, whether or not something was posted; quizpost_fail exits
// without coming here.
void end_run() {
  index_close(users_idx);
  index_close(alias_idx);
  users_spf_close();
  users_close();
  sysdat1_close();
  std::free(g_run.answer_text);
  g_run.answer_text = nullptr;
  conio_flush();
}

constexpr CliProgram PROGRAM = {
    "quizpost", "CONFIG",
    "Posts the newest questionnaire answer of the caller on the configured node to\n"
    "the sysop as a message in the configured conference.\n"};

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  conio_init();
  conio_clrscr();
  show_title();
  conio_flush();  // before the data library can write a message of its own
  if (argc != 2) quizpost_fail(QP_USAGE);
  const char *config = argv[1];

  QuizPostRun &run = g_run;
  read_keyword(config, "NODE1MAINDIRECTORY", run.main_directory, QP_NO_MAIN_DIRECTORY);
  // The directory has to be set before find_caller opens the data files.
  if (!bbs_data_set_directory(main_directory, run.main_directory)) {
    quizpost_fail(QP_MAIN_DIRECTORY_TOO_LONG);
  }
  char value[CONFIG_VALUE_SIZE];
  read_keyword(config, "NODE", value, QP_NO_NODE_KEYWORD);
  run.node = config_number(value);

  // Also leaves the system record in sysdat1_file, from which the freshness window is taken below.
  // It checks the node's range; the conference's range is checked later, in post_answers.
  find_caller(run);

  read_keyword(config, "RESPONSEFILE", run.response_file, QP_NO_RESPONSE_FILE_KEYWORD);
  read_keyword(config, "QZPCONF", value, QP_NO_CONFERENCE_KEYWORD);
  run.conference = config_number(value);

  conio_cputs("\r\n");
  conio_put_glyphs(run.caller_name, std::strlen(run.caller_name));
  conio_cprintf(" was on node #%d.", run.node);
  conio_flush();

  // One clock reading serves the date test, the freshness test and the message's date-time, so
  // they cannot disagree when a minute or midnight passes during the run.
  std::time_t now = std::time(nullptr);
  localtime_r(&now, &run.now);
  format_date_time(run.date_time, run.now);

  DosFind found;
  if (!dos_find_first(run.response_file, &found)) quizpost_fail(QP_NO_RESPONSE_FILE);
  std::tm written{};
  auto written_at = static_cast<std::time_t>(found.mtime);
  localtime_r(&written_at, &written);
  // answer_is_fresh compares clock times without a date, so the file's date is what ties an entry
  // to today. An older file is not an error: the run ends with exit code 0.
  if (date_key(written) == date_key(run.now)) {
    // Held exclusively, and only read, to the end of the run.
    FILE *responses = dos_fopen(run.response_file, "rb", DOS_SHARE_DENY_ALL);
    if (responses == nullptr) quizpost_fail(QP_CANNOT_OPEN_RESPONSE_FILE);
    uint16_t window = field_u16(sysdat1_file.record, system_record::window_minutes);
    int entry = find_answer_entry(responses, run.caller_name, window, run.now.tm_hour,
                                  run.now.tm_min, &run.answer_text);
    if (entry == ENTRY_NO_MEMORY) quizpost_fail(QP_OUT_OF_MEMORY, 0, true);
    if (entry == ENTRY_TOO_LONG) quizpost_fail(QP_ANSWERS_TOO_LONG);
    // Any other result posts nothing and still ends with exit code 0.
    if (entry == ENTRY_FOUND) post_answers(run);
  }
  end_run();
  return 0;
}
