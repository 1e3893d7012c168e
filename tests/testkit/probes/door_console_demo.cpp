// A small door-less program that draws through the local screen calls on the
// sysop's console, so that tests (and people) can watch it on a terminal.
//
// Each argument is one step, run in order:
//   init                multitasker_detect, screen_init, start time = now
//   pattern             every byte in every attribute, two boxes, a window
//   name=TEXT level=N baud=N fossil=N limit=N mode=N start=HH:MM:SS
//                       set the caller record or the status-bar mode
//   status              status_line_draw
//   text=ROW,COL,TEXT   screen_write_text
//   color=FG,BG         local_fg and local_bg
//   putc=TEXT           local_putc of each character (\n \r \b understood)
//   cursor=ROW,COL      cursor_move      hide / show   cursor_hide / cursor_show
//   open=T,L,B,R,ATTR,FRAME / close     window_open / window_close (one window)
//   sync                bring the console up to date and print "sync"
//   mark=TEXT           print TEXT, leaving the console as it is
//   pause=MS            bios_delay
//   hold=MS             sleep behind the library's back (no flush)
//   key / keys=N        wait for keys and print "key N" for each
//   idle=SECONDS        a key wait as doors do it (poll, release) for SECONDS
//                       or until a key; prints the processor time used
//   release             one release of the time slice; prints "release
//                       waits=N", N the times it blocked in the host
//   storm=N             N pictures, every cell changed each time, each flushed
//   tone=HZ,MS          speaker_tone
//   stdout=TEXT         the doors' standard output (\n understood)
//   suspend / resume    hand the terminal to a child program and take it back
//   childline           read one line from the terminal as a child program
//                       would, and print "child LINE"
//   raise=SIGNAL        raise the signal
//   exit=N              end with exit code N
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/screen/cursor.h"
#include "door/screen/local_keyboard.h"
#include "door/screen/local_window.h"
#include "door/screen/multitasker.h"
#include "door/screen/screen.h"
#include "door/screen/status_line.h"
#include "door/screen/window.h"
#include "door/startup/door_info.h"
#include "door/startup/time_account.h"
#include "platform/console/console.h"
#include "platform/console/speaker.h"
#include "platform/idle/multitasker.h"
#include "platform/time/bios_tick.h"

namespace {

WindowRecord *open_window = nullptr;

void say(const char *line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void draw_pattern() {
  for (int b = 0; b < 256; ++b) {
    screen_put_cell(1 + b / 16, 1 + b % 16, static_cast<uint8_t>(b), static_cast<uint8_t>(b));
  }
  draw_box(2, 20, 6, 40, 1, 0x1F);
  draw_box(8, 20, 12, 40, 0, 0x4E);
  screen_write_text(4, 22, "single");
  screen_write_text(10, 22, "double");
}

// "a\nb" in a putc= step: backslash escapes for the control characters.
std::string unescape(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) {
    if (*p != '\\' || p[1] == '\0') {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'b':
        out += '\b';
        break;
      default:
        out += *p;
        break;
    }
  }
  return out;
}

void print_key(int key) {
  char line[32];
  std::snprintf(line, sizeof line, "key %d", key);
  say(line);
}

void idle_wait(int seconds) {
  const uint64_t until = bios_clock_ms() + static_cast<uint64_t>(seconds) * 1000u;
  say("idle");
  while (bios_clock_ms() < until) {
    if (local_key_waiting()) {
      print_key(local_get_key());
      break;
    }
    multitasker_release();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  char line[96];
  std::snprintf(line, sizeof line, "cpu %ld %ld",
                usage.ru_utime.tv_sec * 1000L + usage.ru_utime.tv_usec / 1000L,
                usage.ru_stime.tv_sec * 1000L + usage.ru_stime.tv_usec / 1000L);
  say(line);
}

void set_text(char *field, const char *value) { std::snprintf(field, DOOR_TEXT_SIZE, "%s", value); }

bool step(const char *arg) {
  const char *eq = std::strchr(arg, '=');
  const std::string name = eq ? std::string(arg, eq) : std::string(arg);
  const char *value = eq ? eq + 1 : "";
  int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  if (name == "init") {
    multitasker_detect();
    screen_init();
    door_info.start_time = door_clock_now();
  } else if (name == "pattern") {
    draw_pattern();
  } else if (name == "name") {
    set_text(door_info.user_name, value);
  } else if (name == "level") {
    door_info.security_level = static_cast<int16_t>(std::atoi(value));
  } else if (name == "baud") {
    door_info.baud_rate = std::atoi(value);
  } else if (name == "fossil") {
    door_info.fossil = static_cast<int16_t>(std::atoi(value));
  } else if (name == "limit") {
    door_info.time_limit = static_cast<int16_t>(std::atoi(value));
  } else if (name == "mode") {
    status_line_mode = std::atoi(value);
  } else if (name == "start" && std::sscanf(value, "%d:%d:%d", &a, &b, &c) == 3) {
    door_info.start_time =
        DoorClock{static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c)};
  } else if (name == "status") {
    status_line_draw();
  } else if (name == "text" && std::sscanf(value, "%d,%d,", &a, &b) == 2) {
    const char *text = std::strchr(std::strchr(value, ',') + 1, ',') + 1;
    screen_write_text(a, b, text);
  } else if (name == "color" && std::sscanf(value, "%d,%d", &a, &b) == 2) {
    local_fg = a;
    local_bg = b;
  } else if (name == "putc") {
    for (const char ch : unescape(value)) local_putc(static_cast<uint8_t>(ch));
  } else if (name == "cursor" && std::sscanf(value, "%d,%d", &a, &b) == 2) {
    cursor_move(a, b);
  } else if (name == "hide") {
    cursor_hide();
  } else if (name == "show") {
    cursor_show();
  } else if (name == "open" &&
             std::sscanf(value, "%d,%d,%d,%d,%d,%d", &a, &b, &c, &d, &e, &f) == 6) {
    open_window = window_open(a, b, c, d, static_cast<uint8_t>(e), f);
  } else if (name == "close") {
    window_close(open_window);
    open_window = nullptr;
  } else if (name == "sync") {
    console_flush();
    say("sync");
  } else if (name == "mark") {
    say(value);
  } else if (name == "hold") {
    usleep(static_cast<useconds_t>(std::atoi(value)) * 1000u);
  } else if (name == "pause") {
    bios_delay(static_cast<uint32_t>(std::atoi(value)));
  } else if (name == "key") {
    print_key(local_get_key());
  } else if (name == "keys") {
    for (int n = std::atoi(value); n > 0; --n) print_key(local_get_key());
  } else if (name == "idle") {
    idle_wait(std::atoi(value));
  } else if (name == "release") {
    const int before = multitasker_calls().host_waits;
    multitasker_release();
    say(("release waits=" + std::to_string(multitasker_calls().host_waits - before)).c_str());
  } else if (name == "storm") {
    for (int round = 0, rounds = std::atoi(value); round < rounds; ++round) {
      for (int i = 0; i < 2000; ++i) {
        screen_put_cell(1 + i / 80, 1 + i % 80, static_cast<uint8_t>('A' + round % 26),
                        static_cast<uint8_t>((i + round) & 0x7F));
      }
      console_flush();
    }
  } else if (name == "tone" && std::sscanf(value, "%d,%d", &a, &b) == 2) {
    speaker_tone(static_cast<unsigned>(a), static_cast<unsigned>(b));
    say("toned");
  } else if (name == "stdout") {
    const std::string text = unescape(value);
    console_write_stdout(text.data(), text.size());
  } else if (name == "suspend") {
    console_suspend();
  } else if (name == "resume") {
    console_resume();
  } else if (name == "childline") {
    std::string line;
    char ch = 0;
    for (;;) {
      pollfd p{console_fd(), POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      const ssize_t n = read(console_fd(), &ch, 1);
      if (n < 0) continue;
      if (n == 0 || ch == '\n') break;
      line += ch;
    }
    say(("child " + line).c_str());
  } else if (name == "raise") {
    std::raise(std::atoi(value));
  } else if (name == "exit") {
    std::exit(std::atoi(value));
  } else {
    std::fprintf(stderr, "door_console_demo: unknown step %s\n", arg);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (!step(argv[i])) return 2;
  }
  return 0;
}
