// The frames of the console socket between a door and doorconsole: a type
// byte, a 16-bit little-endian length and at most CONSOLE_FRAME_MAX bytes.
//
// Client to door: HELLO (one mode byte, first and once), KEYS (terminal
// bytes, decoded by the door as from its own terminal), SIZE (the window
// changed: redraw). Door to client: OUTPUT (terminal bytes to show), INFO
// (the answer to an info hello), PAGE (a page alert), NOTICE (text for the
// sysop), END (the door ends the session: a NOTICE says why).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t CONSOLE_FRAME_HEADER = 3;
inline constexpr size_t CONSOLE_FRAME_MAX = 4096;

enum : uint8_t {
  CONSOLE_FRAME_HELLO = 'H',
  CONSOLE_FRAME_KEYS = 'K',
  CONSOLE_FRAME_SIZE = 'W',
  CONSOLE_FRAME_OUTPUT = 'O',
  CONSOLE_FRAME_INFO = 'I',
  CONSOLE_FRAME_PAGE = 'P',
  CONSOLE_FRAME_NOTICE = 'N',
  CONSOLE_FRAME_END = 'E',
};

// The modes a HELLO asks for.
enum : uint8_t {
  CONSOLE_MODE_ATTACH = 'a',    // the keyboard, or a read-only view while another has it
  CONSOLE_MODE_TAKEOVER = 't',  // the keyboard, the one who had it is detached
  CONSOLE_MODE_VIEW = 'v',      // read-only view
  CONSOLE_MODE_INFO = 'i',      // one INFO frame, then the door hangs up
  CONSOLE_MODE_PAGES = 'p',     // PAGE frames only
};

// Appends one frame to `out`; payloads longer than CONSOLE_FRAME_MAX go in
// several frames of the same type.
void console_frame_append(std::string &out, uint8_t type, const char *payload, size_t length);

inline void console_frame_append(std::string &out, uint8_t type, const std::string &payload) {
  console_frame_append(out, type, payload.data(), payload.size());
}

enum : int { CONSOLE_FRAME_PARTIAL = 0, CONSOLE_FRAME_READY = 1, CONSOLE_FRAME_BAD = -1 };

// Takes the first frame from `in` when it is complete: its type and payload,
// removed from `in`. BAD for a length over the limit or a type not in
// `types` (a string of type bytes).
int console_frame_take(std::string &in, const char *types, uint8_t *type, std::string *payload);

// Text payloads are fields split by tabs: a field's own tabs and line ends
// are made blanks.
std::string console_frame_field(const std::string &text);
std::vector<std::string> console_frame_fields(const std::string &payload);

// The INFO payload: tab-separated fields, tabs and line ends in them made blanks.
struct ConsoleInfo {
  int node = 0;
  std::string program;
  std::string caller;
  long long started = 0;  // host time the door started, seconds
  bool page_waiting = false;
  std::string attached;  // who has the keyboard ("uid 1000 pid 42"), empty for nobody
  int viewers = 0;
};

std::string console_info_encode(const ConsoleInfo &info);
bool console_info_decode(const std::string &payload, ConsoleInfo *info);
