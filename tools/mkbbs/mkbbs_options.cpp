// mkbbs's command line: the sizes of the sample, its seed and moment, and
// the drive letter for DOS-form paths.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "mkbbs.h"

namespace {

// The first character must be a digit because strtoull would skip blanks and take a sign, turning
// "-1" into a huge value. "40" passes for 4-30000, while "40x" stops at the x and fails. A number
// too large for 64 bits comes back as the largest one, which the size limits reject. On failure
// *out is left alone.
bool parse_number(const char *text, uint64_t low, uint64_t high, uint64_t *out) {
  if (*text < '0' || *text > '9') return false;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// Both forms fill the same five fields in local time. On failure none of them is touched, as the
// text is checked in full before the first assignment.
bool parse_now(const char *text, MkbbsOptions *o) {
  if (std::strcmp(text, "now") == 0) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    o->year = tm.tm_year + 1900;
    o->month = tm.tm_mon + 1;
    o->day = tm.tm_mday;
    o->hour = tm.tm_hour;
    o->minute = tm.tm_min;
    return true;
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  // The trailing %c catches anything after the minutes: "2026-01-15T22:15" converts five items,
  // but a Z at the end makes six and is refused.
  if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return false;
  if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || h < 0 ||
      mi < 0) {
    return false;
  }
  o->year = y;
  o->month = mo;
  o->day = d;
  o->hour = h;
  o->minute = mi;
  return true;
}

struct SizeOption {
  const char *name;
  uint32_t MkbbsOptions::*field;
  uint64_t low, high;
};

// Each name ends in "=", so its length is also the offset of the value, and no name is the start
// of another.
const SizeOption SIZE_OPTIONS[] = {
    {"--users=", &MkbbsOptions::users, 4, MKBBS_MAX_USERS},
    {"--conferences=", &MkbbsOptions::conferences, 1, 9999},
    {"--messages=", &MkbbsOptions::messages, 0, 100000},
    {"--areas=", &MkbbsOptions::areas, 1, 999},
    {"--files=", &MkbbsOptions::files, 0, 9999},
    {"--nodes=", &MkbbsOptions::nodes, 1, 250},
};

// Returns false so that the parser can report and leave in one statement.
bool fail(const char *what, const char *arg) {
  std::fprintf(stderr, "mkbbs: %s: %s\n", what, arg);
  mkbbs_usage();
  return false;
}

}  // namespace

// What the options are; --help prints it too.
const char MKBBS_SUMMARY[] =
    "Writes a sample TriBBS installation into DIRECTORY (new or empty).\n"
    "  --users=N        users (4-30000, default 40)\n"
    "  --conferences=N  message conferences (1-9999, default 3)\n"
    "  --messages=N     messages per conference (default 12)\n"
    "  --areas=N        file areas (1-999, default 2)\n"
    "  --files=N        files per file area (default 8)\n"
    "  --nodes=N        node directories (1-250, default 2)\n"
    "  --seed=N         generator seed (default 1)\n"
    "  --now=YYYY-MM-DDTHH:MM | now\n"
    "                   the moment the sample is made at (default 2026-01-15T22:15)\n"
    "  --drive=X        write DOS-form paths X:\\... (run with DOS_DRIVE_X=DIRECTORY)\n";

const CliProgram MKBBS_PROGRAM = {"mkbbs", "[options] DIRECTORY", MKBBS_SUMMARY};

void mkbbs_usage() {
  std::fprintf(stderr, "Usage: mkbbs %s\n%s", MKBBS_PROGRAM.synopsis, MKBBS_SUMMARY);
}

// Options are stored as they are met, so after a false return *o may be partly changed. A repeated
// option overwrites the earlier value, but a second directory is an error.
bool mkbbs_parse_options(int argc, char **argv, MkbbsOptions *o) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (std::strncmp(arg, "--", 2) != 0) {
      if (!o->directory.empty()) return fail("more than one directory", arg);
      o->directory = arg;
      continue;
    }
    bool known = false;
    for (const SizeOption &s : SIZE_OPTIONS) {
      const size_t n = std::strlen(s.name);
      if (std::strncmp(arg, s.name, n) != 0) continue;
      uint64_t v = 0;
      if (!parse_number(arg + n, s.low, s.high, &v)) return fail("bad or out-of-range value", arg);
      // The cast loses nothing, as the table's upper limits all fit in 32 bits.
      o->*s.field = static_cast<uint32_t>(v);
      known = true;
    }
    if (known) continue;
    if (std::strncmp(arg, "--seed=", 7) == 0) {
      if (!parse_number(arg + 7, 0, UINT64_MAX, &o->seed)) return fail("bad seed", arg);
    } else if (std::strncmp(arg, "--now=", 6) == 0) {
      if (!parse_now(arg + 6, o)) return fail("bad moment", arg);
    } else if (std::strncmp(arg, "--drive=", 8) == 0) {
      const char d = arg[8];
      if (arg[9] != '\0' || !((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'))) {
        return fail("bad drive letter", arg);
      }
      // Clearing bit 0x20 makes the letter upper case: 'c' (0x63) becomes 'C' (0x43), and a
      // capital stays as it is.
      o->drive = static_cast<char>(d & ~0x20);
    } else {
      return fail("unknown option", arg);
    }
  }
  if (o->directory.empty()) return fail("no directory given", "");
  // USERS.SPM gets one record per user and conference. With 30000 users, 166 conferences (4980000
  // records) pass and 167 (5010000) do not. The test follows the loop, so it sees the final values
  // in whatever order they were given.
  if (static_cast<uint64_t>(o->users) * o->conferences > 5000000) {
    return fail("users x conferences above 5000000 (USERS.SPM)", "");
  }
  return true;
}
