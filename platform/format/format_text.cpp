// printf's formatting into a buffer that grows to the text.
#include "platform/format/format_text.h"

#include <cstdio>
#include <vector>

int format_text(FormatSink sink, const char *format, va_list arguments) {
  // Most texts are a line or two: they stay on the stack.
  char local[1024];
  va_list again;
  va_copy(again, arguments);
  const int count = std::vsnprintf(local, sizeof local, format, arguments);
  if (count < 0) {
    va_end(again);
    sink("", 0);
    return count;
  }
  const auto length = static_cast<size_t>(count);
  if (length < sizeof local) {
    va_end(again);
    sink(local, length);
    return count;
  }
  std::vector<char> longer(length + 1);
  std::vsnprintf(longer.data(), longer.size(), format, again);
  va_end(again);
  sink(longer.data(), length);
  return count;
}
