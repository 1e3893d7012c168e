// The poster's numbered messages: each ends the program with its number as
// exit code.
#pragma once

enum : int {
  QP_OK = 0,
  QP_USAGE = 1,
  QP_NO_MAIN_DIRECTORY = 2,
  QP_NO_RESPONSE_FILE_KEYWORD = 3,
  QP_NO_CONFERENCE_KEYWORD = 4,
  QP_NO_NODE_KEYWORD = 5,
  QP_NO_USER = 6,
  QP_NO_SYSOP = 7,
  QP_NO_RESPONSE_FILE = 8,
  QP_CANNOT_OPEN_RESPONSE_FILE = 9,
  QP_OUT_OF_MEMORY = 10,
  QP_CONFERENCE_WRITE_ERROR = 11,
  QP_ANSWERS_TOO_LONG = 12,
  QP_NO_NODE_RECORD = 13,
  QP_NO_CONFERENCE_RECORD = 14,
  QP_MAIN_DIRECTORY_TOO_LONG = 15,
  QP_PARTIAL_HEADER = 16,
  QP_NUMBER_OVERFLOW = 17,
  QP_MESSAGE_COUNT = 18,
};

// The text of a message (each ends in CR LF); "No Error" for 0.
const char *quizpost_message_text(int number);

// Shows "\a\r\n\r\n<message>\r\n", one more "\r\n" after the messages that
// take it (or when `extra_line` asks for it), and ends with the number as
// exit code. The %d in the node and conference messages is `value`.
[[noreturn]] void quizpost_fail(int number, int value = 0, bool extra_line = false);

// Notes the file the next message is about and why, for a line of its own
// after it: "Host file <host path>: <reason>".
void quizpost_note_file(const char *path, const char *reason);
