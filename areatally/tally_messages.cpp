// Banner and numbered messages of the file-size fixer.
#include "areatally/tally_messages.h"

#include <cstdlib>
#include <string>

#include "areatally/tally_output.h"
#include "platform/dos/dos_path.h"

namespace {

constexpr size_t FRAME_INSIDE = 54;

// `text` must have at most FRAME_INSIDE bytes, as the subtraction is unsigned. The 14 bytes of
// "AREATALLY v1.0" get 20 blanks on each side; an odd blank would go to the right.
std::string frame_line(const std::string &text) {
  size_t left = (FRAME_INSIDE - text.size()) / 2;
  // Appended to a string of its own: GCC 12 reports a false -Wrestrict
  // overlap when a literal is prepended with operator+.
  std::string line(1, '\xFE');
  line.append(left, ' ').append(text).append(FRAME_INSIDE - text.size() - left, ' ');
  return line.append("\xFE\n");
}

const char *message_text(int number) {
  switch (number) {
    case TALLY_USAGE:
      return "Usage:   AREATALLY cfg.cfg file_area\n\nWhere...\n     cfg.cfg     the name of the "
             "configuration file\n\n     file_area   number of the file area you want scanned\n\n";
    case TALLY_NO_MAIN_DIRECTORY:
      return "No \"NODE1MAINDIRECTORY\" in configuration file!";
    case TALLY_BAD_AREA:
      return "Bad file area number!";
    case TALLY_LISTING_ERROR:
      return "Error opening .LST file!";
    default:
      return "";
  }
}

// Holds one line at most: a later note replaces an earlier one, and it stays empty for messages
// that concern no file.
std::string g_file_note;

// The message goes out as program text, so its bell and line ends act, while the note holds a path
// and goes out as data. The flush must come before the exit, which knows nothing of the output
// buffer.
[[noreturn]] void fail_with(int number, const char *text) {
  tally_put_text("\a\n\n");
  tally_put_text(text);
  tally_put_text("\n");
  if (!g_file_note.empty()) {
    tally_put_data(g_file_note);
    tally_put_text("\n");
  }
  tally_flush();
  std::exit(number);
}

}  // namespace

void tally_banner() {
  std::string edge(FRAME_INSIDE + 2, '\xFE');
  tally_put_text(edge + "\n");
  tally_put_text(frame_line("AREATALLY v1.0"));
  tally_put_text(frame_line("Searches through file areas and updates file sizes"));
  tally_put_text(edge + "\n");
}

void tally_fail(int number) { fail_with(number, message_text(number)); }

// Has to be called before tally_fail, which does not return.
void tally_note_file(const char *path, const char *reason) {
  g_file_note = dos_host_file_line(path, reason);
}

void tally_fail_long_directory() {
  // Passes its own text, since the numbered message for this code speaks of a missing setting.
  fail_with(TALLY_NO_MAIN_DIRECTORY,
            "\"NODE1MAINDIRECTORY\" in configuration file is longer than 80 characters!");
}
