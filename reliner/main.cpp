// RELINER: rewraps the over-long lines of one message conference and keeps
// the old conference files as backups.
#include <cstring>

#include "reliner/conference.h"
#include "reliner/messages.h"
#include "reliner/report.h"
#include "support/config.h"
#include "support/msgbase.h"
#include "support/program_cli.h"

namespace {

constexpr CliProgram PROGRAM = {
    "reliner", "CONFIG CONFERENCE",
    "Rewraps the lines over 72 characters of one message conference of a TriBBS\n"
    "board and keeps the old conference files as backups.\n"};

// The longest file name that goes below the conference directory.
constexpr size_t LONGEST_NAME = sizeof "M0000.BHD" - 1;

int reliner_main(int argc, char **argv, TextBuffers *buffers) {
  if (argc != 3) {
    report_usage();
    return 1;
  }

  char value[CONFIG_VALUE_SIZE] = {};
  if (config_lookup(argv[1], "NODE1MAINDIRECTORY", value) != CONFIG_FOUND) {
    report_error(MSG_NO_MAIN_DIRECTORY);
    return 2;
  }
  // The main directory with its closing backslash, then its MWORK directory.
  char directory[MSGBASE_PATH_SIZE + 1] = {};
  size_t length = std::strlen(value);
  std::memcpy(directory, value, length + 1);
  if (length == 0 || directory[length - 1] != '\\') directory[length++] = '\\';
  // Every conference name must fit its buffer whole: a cut name could name
  // some other file.
  bool fits = length + sizeof "MWORK\\" - 1 + LONGEST_NAME < MSGBASE_PATH_SIZE;
  char mwork[MSGBASE_PATH_SIZE] = {};
  if (fits) mwork_path(nullptr, mwork, directory);

  int16_t conference = config_number(argv[2]);
  ConferenceNames names{};
  if (message_file_names(conference, mwork, names.header, names.text, names.new_header,
                         names.new_text, names.header_backup, names.text_backup) != 0) {
    report_error(MSG_BAD_CONFERENCE);
    return 3;
  }
  reliner_finish_names(&names);
  if (!fits) {
    report_error(MSG_OPEN_ERROR);
    return 1;
  }
  return reliner_run(names, conference, buffers);
}

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  report_init();
  report_title();
  TextBuffers buffers;
  int rc;
  if (!reliner_buffers_alloc(&buffers)) {
    report_error(MSG_OUT_OF_MEMORY);
    rc = 4;
  } else {
    rc = reliner_main(argc, argv, &buffers);
    reliner_buffers_free(&buffers);
  }
  report_flush();
  return rc;
}
