// A child's standard error handed to a sink: every byte it writes arrives,
// a child that writes far more than a pipe holds is never held up, and what
// it writes just before it ends is there too.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/child_program.h"

namespace {

std::string received;

void keep(const char *text, size_t length) { received.append(text, length); }

TEST(ChildMessages, EveryByteTheChildWritesReachesTheSink) {
  struct Case {
    const char *what;
    const char *script;
    int code;
    std::string expected;
  };
  const Case cases[] = {
      {"a line, then the end", "echo 'ttprot: refused' >&2; exit 1", 1, "ttprot: refused\n"},
      // Far beyond a pipe's 64 KB: the wait reads while the child writes.
      {"a flood",
       "i=0; while [ $i -lt 4000 ]; do echo 'line of progress to fill a pipe' >&2; "
       "i=$((i+1)); done",
       0,
       [] {
         std::string text;
         for (int i = 0; i < 4000; ++i) text += "line of progress to fill a pipe\n";
         return text;
       }()},
      {"no line end at the end", "printf 'last words' >&2", 0, "last words"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    received.clear();
    ChildProgram child;
    child.path = "/bin/sh";
    child.arguments = {"sh", "-c", c.script};
    child.stderr_sink = keep;
    EXPECT_EQ(child_run(child), c.code);
    EXPECT_EQ(received, c.expected);
  }
}

}  // namespace
