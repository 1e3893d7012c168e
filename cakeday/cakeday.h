// CAKEDAY: the birthday greeter door. Finds the user on its node, and on the
// user's birthday shows the sysop's greet file to the caller.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Exit codes, each with its message (cakeday_fail).
enum : int {
  CAKEDAY_USAGE = 1,
  CAKEDAY_NO_MAIN_DIRECTORY = 2,
  CAKEDAY_NO_NODE = 3,
  CAKEDAY_NO_GREET_KEYWORD = 4,
  CAKEDAY_NO_USER_ON_NODE = 5,
  CAKEDAY_USER_NOT_FOUND = 6,
  CAKEDAY_NO_GREET_FILE = 7,
  CAKEDAY_GREET_UNREADABLE = 8,
  CAKEDAY_MAIN_DIRECTORY_TOO_LONG = 9,
};

// Text for the sysop's local screen (the door's standard output): never the
// caller's line.
void cakeday_say(const char *format, ...) __attribute__((format(printf, 1, 2)));

void cakeday_banner();

// Prints the message of `code` as "\a\n\n%s!\n" and ends with that code.
[[noreturn]] void cakeday_fail(int code);

// The data library's error hook for CAKEDAY: the message goes to the local
// screen like every other of the door's, then exit code 1.
int cakeday_data_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The user on the node, looked up in the user base: name and birthday text.
struct CakedayUser {
  std::string name;
  std::string birthday;
};
CakedayUser cakeday_find_user(int16_t node);

// Today as MM/DD/ from the DOS date (03/07/ on 7 March).
std::string cakeday_today();
// True when today's MM/DD/ stands anywhere in the birthday text.
bool cakeday_is_birthday(const std::string &birthday, const std::string &today);

// The door part: the greet file with its @-codes, the closing line and a key
// wait. Ends the program.
[[noreturn]] void cakeday_greet(const char *greet_path);
