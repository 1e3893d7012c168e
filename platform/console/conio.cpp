// Console output on the host: ANSI sequences and UTF-8 glyphs on a terminal,
// plain text elsewhere, a tracked cursor, and a key check on a terminal stdin.
#include "platform/console/conio.h"
#include "platform/console/cp437.h"
#include "platform/console/ibm_colour.h"
#include "platform/format/format_text.h"
#include "platform/host/host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The UTF-8 form of every code page 437 glyph, control bytes included, made
// once from the shared glyph table.
const char *glyph_utf8(uint8_t byte) {
  static const auto table = [] {
    std::array<std::array<char, 5>, 256> t{};
    for (int b = 0; b < 256; ++b) {
      size_t n = cp437_utf8(static_cast<uint8_t>(b), t[b].data());
      t[b][n] = '\0';
    }
    return t;
  }();
  return table[byte].data();
}

struct Console {
  bool initialised = false;
  bool terminal = false;   // stdout is a terminal
  bool key_input = false;  // stdin is a terminal in the foreground: keys count
  bool modes_saved = false;
  termios saved{};
  int columns = 80;
  int rows = 25;
  int x = 1;  // tracked cursor, 1-based
  int y = 1;
  int fg = 7;
  int bg = 0;
  bool attr_sent = false;  // an attribute sequence went out since the start
  std::string out;
};

Console g_con;

// The keys' terminal: standard input, as the utilities' messages name it.
constexpr const char *KEYS_LABEL = "standard input";

void restore_modes() {
  if (g_con.modes_saved && ::tcsetattr(STDIN_FILENO, TCSANOW, &g_con.saved) != 0) {
    host_report_failure_on(STDIN_FILENO, KEYS_LABEL, "cannot put the terminal's modes back");
  }
}

void at_exit() {
  if (g_con.terminal && g_con.attr_sent) g_con.out += "\x1b[0m";
  conio_flush();
  restore_modes();
}

extern "C" void on_signal(int sig) {
  // Only async-signal-safe calls here: put the terminal back, then die of the
  // same signal.
  if (g_con.terminal && g_con.attr_sent) {
    static const char reset[] = "\x1b[0m";
    (void)!::write(STDOUT_FILENO, reset, sizeof reset - 1);
  }
  if (g_con.modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_con.saved);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void maybe_flush() {
  if (g_con.out.size() >= 65536) conio_flush();
}

// Moves the tracked cursor over one printed cell; the terminal wraps at the
// right edge and scrolls at the bottom.
void advance() {
  if (g_con.x > g_con.columns) {
    g_con.x = 1;
    if (g_con.y < g_con.rows) ++g_con.y;
  }
  ++g_con.x;
}

void line_feed() {
  if (g_con.y < g_con.rows) ++g_con.y;
}

void put_glyph(uint8_t byte) {
  g_con.out += conio_glyph(byte, g_con.terminal);
  advance();
}

void send_attr() {
  if (!g_con.terminal) return;
  char seq[32];
  int fg = g_con.fg & 15;
  int bg = g_con.bg & 7;
  std::snprintf(seq, sizeof seq, "\x1b[0;%d;%dm", (fg >= 8 ? 90 : 30) + ibm_colour_to_ansi(fg),
                40 + ibm_colour_to_ansi(bg));
  g_con.out += seq;
  g_con.attr_sent = true;
}

}  // namespace

void conio_init() {
  if (g_con.initialised) return;
  g_con.initialised = true;
  g_con.terminal = ::isatty(STDOUT_FILENO) == 1;
  if (g_con.terminal) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      g_con.columns = ws.ws_col;
      g_con.rows = ws.ws_row;
    }
  }
  // Keys count only from a terminal we own: a background job's stdin is the
  // shell's, and switching its modes would stop the job.
  if (::isatty(STDIN_FILENO) == 1 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
    g_con.key_input = true;
    if (::tcgetattr(STDIN_FILENO, &g_con.saved) == 0) {
      termios raw = g_con.saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      g_con.modes_saved = true;
      // Refused, a key counts only after Enter; the job goes on all the same.
      if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
        host_report_failure_on(STDIN_FILENO, KEYS_LABEL,
                               "cannot put the terminal in key-at-a-time mode");
      }
    }
  }
  std::atexit(at_exit);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_signal);
  // A reader that goes away (reliner ... | head) loses the rest of the
  // output, never the job in hand.
  std::signal(SIGPIPE, SIG_IGN);
}

bool conio_is_terminal() {
  return g_con.initialised ? g_con.terminal : ::isatty(STDOUT_FILENO) == 1;
}
int conio_columns() { return g_con.columns; }
int conio_rows() { return g_con.rows; }

void conio_clrscr() {
  if (g_con.terminal) {
    send_attr();
    g_con.out += "\x1b[2J\x1b[H";
  }
  g_con.x = 1;
  g_con.y = 1;
}

void conio_gotoxy(int x, int y) {
  if (x < 1) x = 1;
  if (y < 1) y = 1;
  if (x > g_con.columns) x = g_con.columns;
  if (y > g_con.rows) y = g_con.rows;
  if (g_con.terminal) {
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", y, x);
    g_con.out += seq;
  }
  g_con.x = x;
  g_con.y = y;
}

int conio_wherex() { return g_con.x > g_con.columns ? g_con.columns : g_con.x; }
int conio_wherey() { return g_con.y; }

void conio_textcolor(int color) {
  if (g_con.fg == (color & 15) && g_con.attr_sent) return;
  g_con.fg = color & 15;
  send_attr();
}

void conio_textbackground(int color) {
  if (g_con.bg == (color & 7) && g_con.attr_sent) return;
  g_con.bg = color & 7;
  send_attr();
}

void conio_cputs(const char *text) {
  for (const char *p = text; *p != '\0'; ++p) {
    auto byte = static_cast<uint8_t>(*p);
    switch (byte) {
      case '\r':
        g_con.out += '\r';
        g_con.x = 1;
        break;
      case '\n':
        g_con.out += '\n';
        line_feed();
        break;
      case '\a':
        if (g_con.terminal) g_con.out += '\a';
        break;
      case '\b':
        if (g_con.x > 1) {
          g_con.out += '\b';
          --g_con.x;
        }
        break;
      default:
        put_glyph(byte);
        break;
    }
  }
  maybe_flush();
}

void conio_cprintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  format_text([](const char *text, size_t) { conio_cputs(text); }, format, ap);
  va_end(ap);
}

void conio_put_glyphs(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) put_glyph(static_cast<uint8_t>(text[i]));
  maybe_flush();
}

void conio_flush() {
  if (g_con.out.empty()) return;
  // A closed output loses the screen, never the job.
  host_write_all(STDOUT_FILENO, g_con.out.data(), g_con.out.size());
  g_con.out.clear();
}

bool conio_kbhit() {
  if (!g_con.key_input) return false;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int rc = host_retry([&] { return ::poll(&p, 1, 0); });
  return rc > 0 && (p.revents & POLLIN) != 0;
}

const char *conio_glyph(uint8_t byte, bool terminal) {
  // Plain output carries no control bytes, not even as glyphs.
  const bool control = byte < 0x20 || byte == 0x7F;
  return !terminal && control ? "?" : glyph_utf8(byte);
}
