// A door for the terminal-input tests: door_init, then the steps in
// $DOOR_PROBE_STEPS (separated by "|"), each printing its result on standard
// output:
//   getc            KEY=n                gets N       LINE=text
//   pressed         PRESSED=n            sleep MS     (bios_delay)
//   display PATH    DISPLAYED            breakable PATH   DISPLAYED
//   ansi            ANSI=n               rip          RIP=n
//   repaint         a saved screen of every character in changing colours
//   puts TEXT       door_puts            limit        LIMIT=n (time_limit)
//   page REASON     a page alert until a local key: PAGING, then ANSWERED=n
//   churn N         rows 1-23 of the local screen rewritten N times, each
//                   drawn by a 1 ms delay: CHURNED
//   color F B       door_set_color       cwd          CWD=directory
//   stdout          "NAME=" and the caller's name on the doors' standard
//                   output (console_write_stdout), as a door's messages
//   banner          a line of code page 437 box glyphs on standard output
//   transfer PATH   a Zmodem send of GIFT.ZIP as a transfer program runs it:
//                   the console suspended until PATH exists, then TRANSFERRED
//   busy PATH       computes, with no wait and no look at the line, until
//                   PATH exists: COMPUTED
// Start-up prints "READY s pid" and the end "END s", s being the DOS clock's
// seconds since midnight. After the steps the program ends normally.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/screen/console_page.h"
#include "door/screen/local_keyboard.h"
#include "door/screen/screen.h"
#include "door/startup/door_info.h"
#include "door/startup/door_init.h"
#include "door/sysop/repaint.h"
#include "door/terminal/door_detect.h"
#include "door/terminal/door_display.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "platform/console/console.h"
#include "platform/dos/dos_clock.h"
#include "platform/time/bios_tick.h"

namespace {

long seconds_now() {
  DosTime t{};
  dos_get_time(&t);
  return t.hour * 3600L + t.minute * 60L + t.second;
}

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void at_end() { say("END " + std::to_string(seconds_now())); }

void repaint_pattern() {
  static uint8_t saved[25 * 80 * 2];
  for (int i = 0; i < 25 * 80; ++i) {
    saved[i * 2] = static_cast<uint8_t>('A' + i % 26);
    saved[i * 2 + 1] = static_cast<uint8_t>(i < 80 ? 0x07 : 0x1E);
  }
  repaint_caller_screen(saved);
}

void run_step(const std::string &step) {
  const size_t blank = step.find(' ');
  const std::string name = step.substr(0, blank);
  const std::string arg = blank == std::string::npos ? "" : step.substr(blank + 1);
  if (name == "getc") {
    say("KEY=" + std::to_string(door_getc()));
  } else if (name == "gets") {
    char buffer[256];
    door_gets(buffer, std::atoi(arg.c_str()));
    say("LINE=" + std::string(buffer));
  } else if (name == "pressed") {
    say("PRESSED=" + std::to_string(door_key_pressed()));
  } else if (name == "sleep") {
    bios_delay(static_cast<uint32_t>(std::atoi(arg.c_str())));
  } else if (name == "display") {
    door_display_file(arg.c_str());
    say("DISPLAYED");
  } else if (name == "breakable") {
    door_display_file_breakable(arg.c_str());
    say("DISPLAYED");
  } else if (name == "ansi") {
    say("ANSI=" + std::to_string(door_detect_ansi()));
  } else if (name == "rip") {
    say("RIP=" + std::to_string(door_detect_rip()));
  } else if (name == "repaint") {
    repaint_pattern();
    say("REPAINTED");
  } else if (name == "puts") {
    door_puts(arg.c_str());
  } else if (name == "page") {
    console_page_alert(door_info.node, door_info.user_name, arg.c_str());
    screen_write_text(10, 30, "PAGING THE SYSOP");
    say("PAGING");
    const int key = local_get_key();
    console_page_end();
    say("ANSWERED=" + std::to_string(key));
  } else if (name == "churn") {
    const int times = std::atoi(arg.c_str());
    for (int i = 0; i < times; ++i) {
      const std::string row(80, static_cast<char>('A' + i % 26));
      for (int r = 1; r <= 23; ++r) screen_write_text(r, 1, row.c_str());
      bios_delay(1);
    }
    screen_write_text(23, 1, "LAST PICTURE");
    say("CHURNED");
  } else if (name == "color") {
    const size_t second = arg.find(' ');
    door_set_color(std::atoi(arg.c_str()), std::atoi(arg.c_str() + second + 1));
  } else if (name == "cwd") {
    char where[4096];
    say("CWD=" + std::string(getcwd(where, sizeof where) != nullptr ? where : "?"));
  } else if (name == "stdout") {
    const std::string text = "NAME=" + std::string(door_info.user_name) + "\n";
    console_write_stdout(text.data(), text.size());
  } else if (name == "banner") {
    const std::string text = "\xC9\xCD\xBB BANNER \xC8\xCD\xBC\n";
    console_write_stdout(text.data(), text.size());
  } else if (name == "transfer") {
    console_transfer(true, "GIFT.ZIP", "Zmodem");
    console_suspend();
    while (::access(arg.c_str(), F_OK) != 0) ::usleep(20000);
    console_resume();
    say("TRANSFERRED");
  } else if (name == "busy") {
    // A file's existence is asked of the host now and then; nothing here
    // waits or touches the caller's line.
    for (unsigned spin = 0;; ++spin) {
      if (spin % 100000 == 0 && ::access(arg.c_str(), F_OK) == 0) break;
    }
    say("COMPUTED");
  } else if (name == "limit") {
    say("LIMIT=" + std::to_string(door_info.time_limit));
  }
}

}  // namespace

int main(int argc, char **argv) {
  door_init(argc, argv);
  std::atexit(at_end);
  say("READY " + std::to_string(seconds_now()) + " " + std::to_string(getpid()));
  const char *steps = std::getenv("DOOR_PROBE_STEPS");
  std::string all = steps != nullptr ? steps : "";
  size_t start = 0;
  while (start <= all.size() && !all.empty()) {
    const size_t bar = all.find('|', start);
    run_step(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return 0;
}
