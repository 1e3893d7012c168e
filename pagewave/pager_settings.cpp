// The pager's command line: banner, usage, options and the program directory.
#include "pagewave/pager_settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/console.h"

// Fills the settings shared by the whole program from the command line, and builds the full paths
// of its files. Parsing sets the defaults first, then scans the arguments, and applies hours and
// colours last; bad hours or a missing configuration argument end the program with the usage text.
// pager_set_program_directory must run before program_path, which puts the stored directory in
// front of each name.
PagerSettings pager;

namespace {

constexpr size_t HOURS_VALUE_MAX = 99;
constexpr size_t COLOUR_VALUE_MAX = 49;

// Ends with its separator, so a name can be appended directly. Empty when the program was started
// without a directory, which leaves plain relative names.
std::string program_directory;

void say(const std::string &text) { console_write_stdout(text.data(), text.size()); }

void banner() {
  say("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n"
      "\xBA      PAGEWAVE v1.0 for TriBBS       \xBA\n"
      "\xBA  Sysop pager and split-screen chat  \xBA\n"
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n");
}

// Never returns, so callers can rely on the checked condition after calling it.
[[noreturn]] void usage() {
  say("USAGE: PAGEWAVE cfg.cfg [IRQ] [/P:] [/C:] [/flow] [/host:]\n"
      "\n"
      "Where:\n"
      "\n"
      "cfg.cfg          is the name of your configuration file.\n"
      "\n"
      "IRQ              (optional), if you are using a NON-STANDARD IRQ specify the\n"
      "                 IRQ number, ONLY if you are using a NON-STANDARD IRQ.\n"
      "\n"
      "/P:nn:nn,xx:xx   (optional), turns paging hours ON between nn:nn and xx:xx\n"
      "                 IMPORTANT, for this to function to work properly you must\n"
      "                 specify the time in 24hr. format.\n"
      "\n"
      "/C:aa,bb,cc,dd   (optional), Sets the colors for the screen, where aa/bb\n"
      "                 is the USER's text fore/back color, cc/dd is the SYSOP's\n"
      "                 text fore/back color\n"
      "\n"
      "/flow            (optional), if you are using RTS/CTS hardware flow control\n"
      "                 specify the /flow pararmeter, affects file transfers.\n"
      "\n"
      "/host:xxxxxxxx   (optional), changes the Sysop to xxxxxxxx in the chat\n"
      "                 window, if the name has spaces in it enclose it in quotes\n"
      "                 like so; \"/host:Almighty Sysop\"\n"
      "\n"
      "/TWIT            (optional), Only allow a NON-VIP user to page 1 time per day\n");
  std::exit(0);
}

// Case matters here: just the two spellings passed in are found, so /HOST and /host match but
// /Host does not.
bool contains(const char *argument, const char *a, const char *b) {
  return std::strstr(argument, a) != nullptr || std::strstr(argument, b) != nullptr;
}

bool equals_ignoring_case(const char *argument, const char *word) {
  for (; *argument != '\0' && *word != '\0'; ++argument, ++word) {
    if (std::tolower(static_cast<unsigned char>(*argument)) !=
        std::tolower(static_cast<unsigned char>(*word))) {
      return false;
    }
  }
  // Both must end together, so a longer argument such as /flowx is no match.
  return *argument == '\0' && *word == '\0';
}

// The argument after its first `skip` characters, at most `max` of them.
std::string value_after(const char *argument, size_t skip, size_t max) {
  const size_t length = std::strlen(argument);
  // "/P:18:00,22:00" with skip 3 gives "18:00,22:00"; a bare "/P:" gives an empty text, which the
  // parser treats as not given.
  return length <= skip ? std::string()
                        : std::string(argument + skip, length - skip).substr(0, max);
}

// Leading blanks, then decimal digits up to the first other character; the
// first four digits count (12345 is 1234), so the number always fits.
int16_t leading_number(const char *&p) {
  while (*p == ' ' || *p == '\t') ++p;
  // Stays 0 when no digit follows, so an empty number counts as colour 0.
  int value = 0;
  for (int digits = 0; *p >= '0' && *p <= '9' && digits < 4; ++digits) {
    value = value * 10 + (*p++ - '0');
  }
  while (*p >= '0' && *p <= '9') ++p;
  return static_cast<int16_t>(value);
}

void set_hours(std::string value) {
  for (char &c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Splits at the first comma: "18:00,22:00" becomes the start 18:00 and the end 22:00.
  const size_t comma = value.find(',');
  if (comma == std::string::npos) usage();
  const std::string start = value.substr(0, comma);
  const std::string end = value.substr(comma + 1);
  // A text longer than its field would be cut into some other hour.
  if (start.empty() || end.empty() || start.size() >= PAGER_HOURS_SIZE ||
      end.size() >= PAGER_HOURS_SIZE) {
    usage();
  }
  // The size test above leaves room for the closing zero, so both copies fit.
  std::strcpy(pager.hours_start, start.c_str());
  std::strcpy(pager.hours_end, end.c_str());
  // Set once both texts are stored; main then offers paging instead of opening the chat at once.
  pager.hours_given = true;
}

// The order is caller foreground and background, then sysop foreground and background. A short
// list keeps the defaults for the rest: "12,1" makes the caller 12 on 1 and leaves the sysop at 10
// on 0. An empty place counts as 0: "12,,14" gives caller background 0 and sysop foreground 14.
void set_colours(const std::string &value) {
  const char *p = value.c_str();
  pager.caller_fg = leading_number(p);
  int16_t *const rest[] = {&pager.caller_bg, &pager.sysop_fg, &pager.sysop_bg};
  for (int16_t *field : rest) {
    // Searches on from the end of the last number, so stray characters before the comma are
    // skipped.
    p = std::strchr(p, ',');
    if (p == nullptr) return;
    ++p;
    *field = leading_number(p);
  }
}

}  // namespace

void parse_pager_options(int argc, char **argv) {
  banner();
  if (argc < 2) usage();
  pager.caller_fg = 13;
  pager.caller_bg = 0;
  pager.sysop_fg = 10;
  pager.sysop_bg = 0;
  std::strcpy(pager.host_name, "Sysop");
  pager.hours_given = false;
  pager.hours_start[0] = pager.hours_end[0] = '\0';
  pager.flow_control = true;
  pager.twit_rule = false;

  std::string hours;
  std::string colours;
  for (int i = 0; i < argc; ++i) {
    const char *a = argv[i];
    // Only collected here and applied after the loop, so when the option is repeated the last one
    // counts.
    if (contains(a, "/P:", "/p:")) hours = value_after(a, 3, HOURS_VALUE_MAX);
    if (contains(a, "/C:", "/c:")) colours = value_after(a, 3, COLOUR_VALUE_MAX);
    if (equals_ignoring_case(a, "/flow")) pager.flow_control = true;
    if (contains(a, "/HOST", "/host")) {
      // Skips the six characters of "/host:" and cuts the name to leave room for the closing zero.
      // With nothing after the colon the name becomes empty, not "Sysop".
      const std::string host = value_after(a, 6, PAGER_HOST_SIZE - 1);
      std::strcpy(pager.host_name, host.c_str());
    }
    if (equals_ignoring_case(a, "/TWIT")) pager.twit_rule = true;
  }
  if (!hours.empty()) set_hours(hours);
  if (!colours.empty()) set_colours(colours);
}

void pager_set_program_directory(const char *argv0) {
  // A std::string must not be built from a null pointer, so a missing argv[0] becomes an empty
  // path.
  const std::string path = argv0 != nullptr ? argv0 : "";
  const size_t last = path.find_last_of("/\\");
  // Keeps everything up to and including the last slash or backslash: "/doors/pagewave" gives
  // "/doors/".
  program_directory = last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

void program_path(const char *name, char *out) {
  const std::string path = program_directory + name;
  // A path exactly PAGER_PATH_SIZE long is refused too, since its closing zero would not fit.
  // Stopping is better than cutting, which would name a different file.
  if (path.size() >= PAGER_PATH_SIZE) {
    say("\xFE The program's directory is too long for its files: " + path + "\a\a\n");
    std::exit(1);
  }
  std::strcpy(out, path.c_str());
}
