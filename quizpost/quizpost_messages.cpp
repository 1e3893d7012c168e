// The message table and the way a message ends the run.
#include "quizpost/quizpost_messages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console/conio.h"
#include "platform/dos/dos_path.h"

namespace {

// Filled by quizpost_note_file and shown by quizpost_fail; while it is empty no file line appears.
std::string g_file_note;  // the file line for the next message

// Indexed by the QP_ numbers, so the order must follow the enum. A new number needs its text here
// in the same change: a missing last entry would be a null pointer, from which quizpost_fail would
// build a string.
const char *const MESSAGE_TEXTS[QP_MESSAGE_COUNT] = {
    "No Error",
    "Usage:  QUIZPOST config_file node\r\n\r\n  config_file    configuration file name\r\n\r\n",
    "No \"NODE1MAINDIRECTORY\" in configuration file\r\n",
    "No \"RESPONSEFILE\" in configuration file\r\n",
    "No \"QZPCONF\" in configuration file\r\n",
    "No \"NODE\" in configuration file\r\n",
    "Couldn't find user in USERS.DAT\r\n",
    "Couldn't fine SYSOP in USERS.DAT\r\n",
    "Couldn't find questionaire response file\r\n",
    "Couldn't open questionaire response file\r\n",
    "Out of memory\r\n",
    "Error writing to conference files\r\n",
    "Questionaire answers longer than 65000 bytes, not posted\r\n",
    "Node #%d has no record in WHOSON.DAT\r\n",
    "Conference #%d has no record in MCONF.DAT\r\n",
    "\"NODE1MAINDIRECTORY\" longer than 80 characters\r\n",
    "Conference header file ends in a partial header, not posted\r\n",
    "Message number would pass 2147483647, not posted\r\n",
};

// Messages followed by one more line end (10 only from the entry search,
// which passes extra_line).
bool takes_extra_line(int number) {
  switch (number) {
    case QP_NO_RESPONSE_FILE_KEYWORD:
    case QP_NO_CONFERENCE_KEYWORD:
    case QP_NO_RESPONSE_FILE:
    case QP_CANNOT_OPEN_RESPONSE_FILE:
    case QP_CONFERENCE_WRITE_ERROR:
    case QP_ANSWERS_TOO_LONG:
    case QP_NO_NODE_RECORD:
    case QP_NO_CONFERENCE_RECORD:
    case QP_PARTIAL_HEADER:
    case QP_NUMBER_OVERFLOW:
      return true;
    default:
      return false;
  }
}

}  // namespace

void quizpost_note_file(const char *path, const char *reason) {
  g_file_note = dos_host_file_line(path, reason);
}

const char *quizpost_message_text(int number) {
  // A number outside the table gets the text of 0, which keeps the lookup within the array.
  if (number < 0 || number >= QP_MESSAGE_COUNT) return MESSAGE_TEXTS[0];
  return MESSAGE_TEXTS[number];
}

void quizpost_fail(int number, int value, bool extra_line) {
  std::string text = quizpost_message_text(number);
  // The value is put in by text replacement, not by printf, and only at the first mark: message 13
  // with value 7 reads "Node #7 has no record in WHOSON.DAT". Texts without a mark ignore the
  // value, hence its default of 0.
  size_t mark = text.find("%d");
  if (mark != std::string::npos) text.replace(mark, 2, std::to_string(value));
  conio_cputs("\a\r\n\r\n");
  conio_cputs(text.c_str());
  conio_cputs("\r\n");
  if (!g_file_note.empty()) {
    conio_put_glyphs(g_file_note.c_str(), g_file_note.size());
    conio_cputs("\r\n");
  }
  // Either condition gives the same single line end; both together do not add a second.
  if (extra_line || takes_extra_line(number)) conio_cputs("\r\n");
  conio_flush();
  // std::exit does not unwind the callers, so their local objects are not destroyed. Whatever must
  // be given back has to be released before this call, as posting_fail does with the header and
  // the conference lock.
  std::exit(number);
}
