// The configuration header and the choice of drop-file reader.
#include "door/startup/door_startup.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/startup/door_info.h"
#include "door/startup/drop_file.h"
#include "platform/console/console.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/format/format_text.h"

// Turns the program's arguments into a filled door_info. read_config_header takes five lines from
// the configuration file, closes it, and then runs the local logon or the reader that DROP_FORMATS
// lists for the BBS type. Both files go through the same stream, path and line buffer, so a line
// must be used or copied before the next one is read. Failures end in door_startup_fail, which
// closes the stream and exits.
int door_argc = 0;
char **door_argv = nullptr;
char door_header_text[81];
char door_startup_path[256];
char door_startup_line[256];

namespace {

// The stream read_header_line reads: the configuration file, then the drop file.
FILE *startup_stream = nullptr;

// Pairs a keyword with its reader. Keywords are stored in upper case because the header's keyword
// is converted before the comparison.
struct DropFormat {
  const char *keyword;
  void (*reader)();
};

constexpr DropFormat DROP_FORMATS[] = {
    {"GAP", read_door_sys},      {"PCB", read_pcboard_sys},   {"SF", read_sfdoors_dat},
    {"RBBS", read_dorinfo1_def}, {"WC", read_callinfo_bbs},   {"TRIBBS", read_tribbs_sys},
    {"WWIV", read_chain_txt},    {"DOOR32", read_door32_sys},
};

// The cast to unsigned char matters for bytes above 127, which can be negative as char and are
// then outside what std::toupper accepts.
void upper_case(char *text) {
  for (char *p = text; *p; ++p)
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

}  // namespace

void door_startup_fail(const char *format, ...) {
  drop_close();  // whatever file was being read
  va_list arguments;
  va_start(arguments, format);
  format_text(console_write_stdout, format, arguments);
  va_end(arguments);
  // While door_read_startup runs, the door's exit hook is not registered yet, so this exit leaves
  // door_exit_handler out.
  std::exit(1);
}

char *read_header_line() {
  char *line = read_header_line_if_any();
  if (line == nullptr) door_startup_fail("\xFE Error reading file: %s!\n\a\a", door_startup_path);
  return line;
}

char *read_header_line_if_any() {
  size_t length = 0;
  // Tells an empty line from the end of the file: a lone line feed gives "", no character at all
  // gives nullptr. A last line without a line feed is still returned.
  bool any = false;
  int ch = 0;
  while (startup_stream != nullptr && (ch = std::fgetc(startup_stream)) != EOF) {
    any = true;
    if (ch == '\n') break;
    // The rest of an over-long line is skipped, so the next read still
    // starts on the next line.
    if (length < sizeof door_startup_line - 1) door_startup_line[length++] = static_cast<char>(ch);
  }
  door_startup_line[length] = '\0';
  if (!any) return nullptr;
  return door_startup_line;
}

FILE *drop_open(const char *name, bool binary) {
  // The name follows the directory directly, relying on the separator that read_config_header has
  // put at its end.
  std::snprintf(door_startup_path, sizeof door_startup_path, "%s%s", door_info.drop_directory,
                name);
  if (!dos_file_exists(door_startup_path)) {
    const std::string line = dos_host_file_line(door_startup_path, std::strerror(errno));
    door_startup_fail("\xFE ERROR: %s not found!\a\a\n%s\n", door_startup_path, line.c_str());
  }
  startup_stream = dos_fopen_regular(door_startup_path, binary ? "rb" : "rt", DOS_SHARE_DENY_NONE);
  if (startup_stream == nullptr) {
    const std::string line = dos_host_file_line(door_startup_path, dos_open_failure_text(errno));
    door_startup_fail("\xFE ERROR opening file: %s!\a\a\n%s\n", door_startup_path, line.c_str());
  }
  // Without this the count of an earlier file would go on, and drop_line(1) would return an old
  // line.
  drop_reset_lines();
  // The same pointer stays in startup_stream, so the file is to be closed through drop_close, not
  // by the caller's own fclose.
  return startup_stream;
}

void drop_close() {
  if (startup_stream != nullptr) std::fclose(startup_stream);
  // Clearing the pointer lets door_startup_fail call this whether or not a file is open.
  startup_stream = nullptr;
}

void read_config_header() {
  if (door_argc < 2 || door_argv == nullptr || door_argv[1] == nullptr) {
    door_startup_fail("\xFE ERROR: Config file name not specified on command line!\a\a\n");
  }
  // The name as the sysop wrote it: the program's arguments stay as they
  // were given (ps shows them), and every message names the file so.
  const char *config_name = door_argv[1];
  // Filled before the length check because the message prints it. A name of 255 characters still
  // fits; one of 256 is refused.
  std::snprintf(door_startup_path, sizeof door_startup_path, "%s", config_name);
  // A name the path buffer cannot hold whole would open some other file.
  if (std::strlen(config_name) >= sizeof door_startup_path) {
    const std::string line = dos_host_file_line(config_name, std::strerror(ENAMETOOLONG));
    door_startup_fail("\xFE ERROR: Unable to open file: %s!\a\a\n%s\n", door_startup_path,
                      line.c_str());
  }
  startup_stream = dos_fopen_regular(door_startup_path, "rt", DOS_SHARE_DENY_NONE);
  if (startup_stream == nullptr) {
    const std::string line = dos_host_file_line(door_startup_path, dos_open_failure_text(errno));
    door_startup_fail("\xFE ERROR: Unable to open file: %s!\a\a\n%s\n", door_startup_path,
                      line.c_str());
  }

  char keyword[sizeof door_startup_line];
  // Copied because the next read overwrites the line buffer; both arrays have the same size.
  std::memcpy(keyword, read_header_line(), sizeof keyword);
  // One place is kept for the backslash that is appended below.
  char directory[DOOR_TEXT_SIZE];
  const char *directory_line = read_header_line();
  // Keeps at most 79 characters, so that the separator and the NUL just fill the 81 bytes.
  const size_t kept = strnlen(directory_line, sizeof directory - 2);
  std::memcpy(directory, directory_line, kept);
  directory[kept] = '\0';
  drop_text(door_info.bbs_name, read_header_line());
  drop_text(door_header_text, read_header_line());
  // A line without a leading number gives 0, which means no locked rate.
  door_info.locked_rate = drop_number32(read_header_line());
  drop_close();

  // Decided before the type is looked up, so a local start works with any keyword and leaves
  // drop_directory unset.
  if (door_argc > 2 && door_argv[2] != nullptr && ::strcasecmp(door_argv[2], "LOCAL") == 0) {
    local_logon();
    return;
  }

  // The directory as written, ending in one separator: a backslash, or a
  // slash for a host path written with slashes alone (/srv/bbs/node1).
  const size_t length = std::strlen(directory);
  if (length == 0 || (directory[length - 1] != '\\' && directory[length - 1] != '/')) {
    // A path with both kinds of separator, or with none, gets a backslash; an empty line becomes a
    // lone backslash.
    const bool host_form =
        std::strchr(directory, '/') != nullptr && std::strchr(directory, '\\') == nullptr;
    std::strcat(directory, host_form ? "/" : "\\");
  }
  std::memcpy(door_info.drop_directory, directory, sizeof directory);
  upper_case(keyword);
  for (const DropFormat &format : DROP_FORMATS) {
    // The whole line must match: "gap" was raised to "GAP" and is found, but "GAP" with a trailing
    // blank is not.
    if (std::strcmp(keyword, format.keyword) == 0) {
      format.reader();
      return;
    }
  }
  door_startup_fail("\xFE Invalid BBS type %s!\a\a\n", keyword);
}

void trim_blanks(char *text) {
  size_t lead = 0;
  while (text[lead] == ' ') ++lead;
  // The ranges overlap, hence memmove; the extra byte is the NUL. Text of blanks alone ends up
  // empty.
  if (lead > 0) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
  size_t length = std::strlen(text);
  while (length > 1 && text[length - 1] == ' ') text[--length] = '\0';
}

void door_set_first_name() {
  const char *blank = std::strchr(door_info.user_name, ' ');
  const size_t length =
      blank ? static_cast<size_t>(blank - door_info.user_name) : std::strlen(door_info.user_name);
  // Both fields have the same size, so a name without a blank fits whole.
  std::memcpy(door_info.first_name, door_info.user_name, length);
  door_info.first_name[length] = '\0';
}

void door_check_irq() {
  if (door_info.fossil != 0 || door_argc < 3 || door_argv[2] == nullptr) return;
  // The word LOCAL converts to 0, which passes the check and stands for the port's usual IRQ.
  const int32_t irq = drop_number32(door_argv[2]);
  if (irq < 0 || irq > 15) door_startup_fail("\xFE ERROR: Invalid Nonstandard IRQ!\a\a\n");
  door_info.irq = static_cast<int16_t>(irq);
}
