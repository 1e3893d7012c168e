// The greet file's @-codes: @Xbf sets the colours (background, foreground as
// hex digits), @FIR...@ shows the caller's first name, and any other @...@
// is dropped; every other byte is shown as it is.
#pragma once

#include <cstdio>

struct GreetingOutput {
  void (*put)(int character);
  void (*put_text)(const char *text);
  void (*set_color)(int foreground, int background);  // only when `ansi`
  void (*between)();                                  // before each byte: signals
};

// Shows the greet file from its current position to its end (or to an @-code
// the file ends inside).
void cakeday_show_greeting(FILE *file, const GreetingOutput &out, const char *first_name,
                           bool ansi);
