// Console output of the utility: code page 437 glyphs in UTF-8, the bell on
// a terminal only, data bytes never acting as controls.
#include "areatally/tally_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console/conio.h"
#include "platform/format/format_text.h"

namespace {

struct Output {
  bool checked = false;
  bool terminal = false;
  std::string buffer;
};
Output g_out;

bool is_terminal() {
  if (!g_out.checked) {
    g_out.checked = true;
    g_out.terminal = conio_is_terminal();
  }
  return g_out.terminal;
}

void put_glyph(uint8_t byte) { g_out.buffer += conio_glyph(byte, is_terminal()); }

void maybe_flush() {
  if (g_out.buffer.size() >= 65536) tally_flush();
}

}  // namespace

void tally_put_text(std::string_view text) {
  for (char ch : text) {
    switch (ch) {
      case '\n':
      case '\r':
        g_out.buffer += ch;
        break;
      case '\a':
        if (is_terminal()) g_out.buffer += ch;
        break;
      default:
        put_glyph(static_cast<uint8_t>(ch));
        break;
    }
  }
  maybe_flush();
}

void tally_printf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  format_text([](const char *text, size_t) { tally_put_text(text); }, format, ap);
  va_end(ap);
}

void tally_put_data(std::string_view data) {
  for (char ch : data) put_glyph(static_cast<uint8_t>(ch));
  maybe_flush();
}

void tally_put_data_padded(std::string_view data, size_t width) {
  tally_put_data(data);
  if (data.size() < width) g_out.buffer.append(width - data.size(), ' ');
}

void tally_flush() {
  // Nobody reading (a closed pipe) drops the text; the work goes on.
  if (std::fwrite(g_out.buffer.data(), 1, g_out.buffer.size(), stdout) == g_out.buffer.size()) {
    std::fflush(stdout);
  }
  std::clearerr(stdout);
  g_out.buffer.clear();
}
