// The text files around the data: a configuration file for each program
// (and one door configuration per drop-file kind), the questionnaire
// response file, the birthday greeting file and the pager's sample
// transfer scripts.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "mkbbs.h"
#include "mkbbs_scripts.h"
#include "platform/host/host.h"
#include "support/shipped_file.h"

namespace {

std::string crlf(std::initializer_list<std::string> items) {
  std::string text;
  for (const std::string &s : items) text += s + "\r\n";
  return text;
}

// The five header lines a door reads: BBS type, drop-file directory, BBS
// name, a text line and the locked port speed (0: the caller's speed).
std::string door_header(const MkbbsPlan &plan, const char *type) {
  return crlf({type, mkbbs_bbs_path(plan.options, mkbbs_node_name(1)), MKBBS_BBS_NAME,
               "Sample door configuration", "0"});
}

std::string main_directory_line(const MkbbsPlan &plan) {
  return "NODE1MAINDIRECTORY=" + mkbbs_bbs_path(plan.options, "");
}

// NODE= comes before every other line holding NODE, as the keyword reader
// takes the first line that contains the keyword anywhere.
std::string cakeday_keywords(const MkbbsPlan &plan) {
  return crlf({"NODE=1", main_directory_line(plan),
               "CAKEDAYFILE=" + mkbbs_bbs_path(plan.options, "CAKEDAY.ANS")});
}

std::string response_file(const MkbbsPlan &plan) {
  const auto t = static_cast<std::time_t>(plan.now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
  char clock[40];
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  std::snprintf(clock, sizeof clock, "%2d:%02d %s", hour12, tm.tm_min,
                tm.tm_hour >= 12 ? "PM" : "AM");
  const std::string stars(60, '*');
  const std::string caller = plan.users[1].name;
  return crlf({"", "Mary Jones answered the questionnaire on 01/02/26 at  9:05 AM",
               "  Where did you hear about us?", "  A friend at work", "  Favourite door game?",
               "  Trade Wars", stars,
               caller + " answered the questionnaire on " + stamp + " at " + clock,
               "  Where did you hear about us?", "  The local BBS list", "  Favourite door game?",
               "  Legend of the Red Dragon", "  Modem speed?", "  38400"});
}

// PAGEWAVE's chat screen as the suite ships it.
std::string pagewave_screen() {
  const std::string path = suite_shipped_file("pagewave/PAGEWAVE.ANS");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "mkbbs: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  return bytes.str();
}

}  // namespace

void mkbbs_write_texts(const MkbbsPlan &plan) {
  const MkbbsOptions &o = plan.options;
  const std::string main_line = main_directory_line(plan);
  const std::pair<const char *, std::string> configs[] = {
      {"CFG\\PAGEWAVE.CFG", door_header(plan, "TRIBBS")},
      {"CFG\\CAKEDAY.CFG", door_header(plan, "TRIBBS") + cakeday_keywords(plan)},
      {"CFG\\QUIZPOST.CFG",
       crlf({"NODE=1", main_line,
             "RESPONSEFILE=" + mkbbs_bbs_path(o, mkbbs_node_name(1) + "\\ANSWERS.TXT"),
             "QZPCONF=1"})},
      {"CFG\\RELINER.CFG", crlf({main_line})},
      {"CFG\\AREATALLY.CFG", crlf({main_line})},
  };
  for (const auto &[name, text] : configs) mkbbs_write_file(mkbbs_host_path(o, name), text);

  const char *const kinds[] = {"GAP", "PCB", "SF", "RBBS", "WC", "TRIBBS", "WWIV"};
  for (const char *kind : kinds) {
    mkbbs_write_file(mkbbs_host_path(o, std::string("CFG\\DOOR_") + kind + ".CFG"),
                     door_header(plan, kind) + cakeday_keywords(plan));
  }

  const std::string answers = mkbbs_host_path(o, mkbbs_node_name(1) + "\\ANSWERS.TXT");
  mkbbs_write_file(answers, response_file(plan));
  mkbbs_set_mtime(answers, plan.now);

  mkbbs_write_file(mkbbs_host_path(o, "CAKEDAY.ANS"),
                   "\x1b[2J@X1EHappy birthday, @FIRST@!@X07\r\n\r\n"
                   "@X0FAll of us at " +
                       std::string(MKBBS_BBS_NAME) + " wish you a great day.@X07\r\n");

  // PAGEWAVE's program directory: a sysop links the binary in here.
  mkbbs_write_file(mkbbs_host_path(o, "PAGEWAVE\\PAGEWAVE.ANS"), pagewave_screen());
  mkbbs_write_file(mkbbs_host_path(o, "PAGEWAVE\\VIP.TXT"),
                   crlf({plan.users[0].name, plan.users[3].name}));
  // Its transfer scripts, for the sysop's shell: LF line ends, unlike the rest.
  mkbbs_write_file(mkbbs_host_path(o, "PAGEWAVE\\SEND.BAT"), MKBBS_SEND_BAT);
  mkbbs_write_file(mkbbs_host_path(o, "PAGEWAVE\\RECEIVE.BAT"), MKBBS_RECEIVE_BAT);
  // Executable, as the pager looks them up like programs; the rest of the
  // sample is still of use without.
  for (const char *script : {"PAGEWAVE\\SEND.BAT", "PAGEWAVE\\RECEIVE.BAT"}) {
    const std::string path = mkbbs_host_path(o, script);
    if (chmod(path.c_str(), 0755) != 0) {
      host_report_failure("mkbbs", ("cannot make " + path + " executable").c_str());
    }
  }
}
