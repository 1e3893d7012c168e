// Log records: outside text cleaned of control bytes, one append a record.
#include "pagewave/log_record.h"

#include <cstdarg>
#include <string>

namespace {

void append_outside(std::string *record, const char *text) {
  for (const char *p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte >= 0x20 && byte != 0x7F) record->push_back(*p);
  }
}

}  // namespace

void log_record_append(const DosAppendFile &file, const char *format, ...) {
  if (!dos_append_is_open(file)) return;
  std::string record;
  va_list arguments;
  va_start(arguments, format);
  for (const char *p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      append_outside(&record, va_arg(arguments, const char *));
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      record.push_back('%');
      ++p;
    } else {
      record.push_back(*p);
    }
  }
  va_end(arguments);
  // Write errors go unreported, as the logs have always had them.
  (void)dos_append_record(file, record.data(), record.size());
}
