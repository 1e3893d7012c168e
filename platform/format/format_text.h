// printf's formatting into memory, with the text kept whole however long.
#pragma once

#include <cstdarg>
#include <cstddef>

// Receives the formatted text: `length` bytes (any NUL the format wrote
// included) followed by a NUL.
using FormatSink = void (*)(const char *text, size_t length);

// Formats as vsnprintf does, in a buffer on the stack when the text fits it
// and on the heap when it is longer, and hands the text to `sink` once. An
// encoding error hands on an empty text. Returns printf's count: the length,
// or a negative number after an encoding error.
int format_text(FormatSink sink, const char *format, va_list arguments)
    __attribute__((format(printf, 2, 0)));
