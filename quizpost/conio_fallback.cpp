// Stand-in for the console layer's output calls until platform/conio.cpp is
// part of the build: ANSI clear screen on a terminal, plain text otherwise,
// ASCII and the frame glyph shown, other bytes as "?".
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/conio.h"

namespace {
bool g_terminal = false;

void put_byte(std::string &out, unsigned char byte) {
  if (byte == 0xFE) {
    out += "\xE2\x96\xA0";
  } else if (byte >= 0x20 && byte < 0x7F) {
    out += static_cast<char>(byte);
  } else {
    out += '?';
  }
}
}  // namespace

void conio_init() { g_terminal = ::isatty(STDOUT_FILENO) == 1; }
bool conio_is_terminal() { return g_terminal; }

void conio_clrscr() {
  if (g_terminal) std::fputs("\x1b[2J\x1b[H", stdout);
}

void conio_cputs(const char *text) {
  std::string out;
  for (const char *p = text; *p != '\0'; ++p) {
    auto byte = static_cast<unsigned char>(*p);
    if (byte == '\r' || byte == '\n') {
      out += static_cast<char>(byte);
    } else if (byte == '\a') {
      if (g_terminal) out += '\a';
    } else {
      put_byte(out, byte);
    }
  }
  std::fputs(out.c_str(), stdout);
}

void conio_cprintf(const char *format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  conio_cputs(buf);
}

void conio_put_glyphs(const char *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) put_byte(out, static_cast<unsigned char>(text[i]));
  std::fputs(out.c_str(), stdout);
}

void conio_flush() { std::fflush(stdout); }
