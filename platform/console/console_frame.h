// The console socket's protocol, for the door and doorconsole alike: the
// frames (a type byte, a 16-bit little-endian length and at most
// CONSOLE_FRAME_MAX bytes), which side sends which type and the layout of
// every payload.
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

inline constexpr size_t CONSOLE_FRAME_HEADER = 3;
inline constexpr size_t CONSOLE_FRAME_MAX = 4096;

// Offsets in a frame's header: its type, then its payload's length.
namespace console_frame_header_layout {
inline constexpr size_t type = 0;
inline constexpr size_t length = 1;
}  // namespace console_frame_header_layout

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

// The types each side may send, as console_frame_take wants them: any other
// type is a peer that does not speak the protocol.
inline constexpr char CONSOLE_FRAMES_FROM_CLIENT[] = {CONSOLE_FRAME_HELLO, CONSOLE_FRAME_KEYS,
                                                      CONSOLE_FRAME_SIZE, '\0'};
inline constexpr char CONSOLE_FRAMES_FROM_DOOR[] = {CONSOLE_FRAME_OUTPUT, CONSOLE_FRAME_INFO,
                                                    CONSOLE_FRAME_PAGE,   CONSOLE_FRAME_NOTICE,
                                                    CONSOLE_FRAME_END,    '\0'};
// What a door answers an info hello with.
inline constexpr char CONSOLE_FRAMES_INFO_ANSWER[] = {CONSOLE_FRAME_INFO, CONSOLE_FRAME_NOTICE,
                                                      CONSOLE_FRAME_END, '\0'};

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

// Appends the end of a session: a NOTICE with why (none when `notice` is
// empty), then END.
void console_frame_append_end(std::string &out, const std::string &notice);

enum : int { CONSOLE_FRAME_PARTIAL = 0, CONSOLE_FRAME_READY = 1, CONSOLE_FRAME_BAD = -1 };

// Takes the first frame from `in` when it is complete: its type and payload,
// removed from `in`. BAD for a length over the limit or a type not in
// `types` (a string of type bytes, one of the sets above).
int console_frame_take(std::string &in, const char *types, uint8_t *type, std::string *payload);

// The HELLO payload: the mode byte alone. Decoding is false for any other length.
std::string console_frame_hello_encode(uint8_t mode);
bool console_frame_hello_decode(const std::string &payload, uint8_t *mode);

// The SIZE payload: the client's window, offsets of 16-bit little-endian
// numbers in it.
namespace console_frame_size_layout {
inline constexpr size_t rows = 0;
inline constexpr size_t columns = 2;
inline constexpr size_t bytes = 4;
}  // namespace console_frame_size_layout

struct ConsoleSize {
  uint16_t rows = 0;
  uint16_t columns = 0;
};

std::string console_frame_size_encode(ConsoleSize size);
// False for a payload of any other length.
bool console_frame_size_decode(const std::string &payload, ConsoleSize *size);

// The text payloads, INFO and PAGE, are fields split by tabs: a field's own
// tabs and line ends are made blanks.

// The INFO payload.
struct ConsoleInfo {
  int node = 0;
  std::string program;
  std::string caller;
  long long started = 0;  // host time the door started, seconds
  bool page_waiting = false;
  std::string attached;  // who has the keyboard ("uid 1000 pid 42"), empty for nobody
  int viewers = 0;
};

std::string console_frame_info_encode(const ConsoleInfo &info);
// False unless the payload has the seven fields.
bool console_frame_info_decode(const std::string &payload, ConsoleInfo *info);

// The PAGE payload.
struct ConsolePage {
  int node = 0;
  std::string caller;
  std::string reason;
};

std::string console_frame_page_encode(const ConsolePage &page);
// Takes what there is: missing fields are left empty, more are ignored.
ConsolePage console_frame_page_decode(const std::string &payload);
