// PAGEWAVE: the start-up sequence, the decision whether the caller may page,
// the chat and the farewell.
#include <cstdlib>

#include "door/startup/door_info.h"
#include "door/startup/door_init.h"
#include "door/terminal/door_detect.h"
#include "door/terminal/door_output.h"
#include "pagewave/caller_lists.h"
#include "pagewave/chat.h"
#include "pagewave/chat_log.h"
#include "pagewave/chat_pane.h"
#include "pagewave/clock_text.h"
#include "pagewave/page_request.h"
#include "pagewave/pager_settings.h"
#include "support/program_cli.h"

namespace {

constexpr CliProgram PROGRAM = {
    "pagewave", "CONFIG [IRQ] [/P:hh:mm,hh:mm] [/C:aa,bb,cc,dd] [/flow] [/host:name] [/TWIT]",
    "Door run by the BBS for a caller: with paging hours (/P:) the caller pages the\n"
    "sysop, who answers into a split-screen chat; without them the chat opens at\n"
    "once. Its files (PAGEWAVE.ANS, VIP.TXT, TWIT.DAT, CHAT.LOG, PAGE.LOG) are in\n"
    "the directory of the path it is started by.\n"};

void chat_then_clear() {
  run_chat();
  door_set_color(7, 0);
  door_clear_screen();
}

// The hours first: a caller refused by them is not recorded in TWIT.DAT.
bool may_page() {
  if (pager.vip_caller) return true;
  if (outside_paging_hours() != 0) return false;
  return twit_check() == 0;
}

// The unfinished lines of both panes, then the closing record: at the end of
// the chat, and on every other way out after the door started (a signal, a
// lost carrier or an expired limit in a key wait), so that a transcript
// always ends with it. Once closed the log is not written again.
void close_chat_log() {
  chat_log_close(sysop_pane.lines[sysop_pane.current].text,
                 caller_pane.lines[caller_pane.current].text);
}

// At exit the clock may have gone on since the chat last looked.
void close_chat_log_at_exit() {
  make_time_text(pager.time_text);
  close_chat_log();
}

void farewell() {
  door_set_color(14, 0);
  door_printf("\nReturning you to ");
  door_set_color(11, 0);
  door_printf("%s\n", door_info.bbs_name);
}

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  chat_log_reset();
  parse_pager_options(argc, argv);
  pager_set_program_directory(argv[0]);
  program_path("PAGEWAVE.ANS", pager.screen_path);
  program_path("CHAT.LOG", pager.chat_log_path);
  program_path("PAGE.LOG", pager.page_log_path);
  program_path("VIP.TXT", pager.vip_path);
  program_path("TWIT.DAT", pager.twit_path);
  setenv("PROMPT", "Type EXIT to return to PAGEWAVE$_$p$g", 1);
  make_date_text(pager.date_text);
  door_init(argc, argv);
  std::atexit(close_chat_log_at_exit);  // runs before the library's exit routine

  if (door_detect_ansi() == 0) {
    door_printf("\nSorry, but this program requires an ANSI capable terminal program!");
    door_printf("\n\nReturning you to %s", door_info.bbs_name);
    return 0;
  }
  door_info.ansi_enabled = 1;
  pager.vip_caller = vip_lookup() != 0;
  pane_reset_all();

  // Without paging hours it is the sysop's chat program.
  if (pager.hours_given && !may_page()) {
    not_available_message();
  } else if (!pager.hours_given || page_sysop() != 0) {
    chat_then_clear();
  }
  farewell();
  close_chat_log();
  return 0;
}
