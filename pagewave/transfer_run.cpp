// Running a transfer program on the caller's line and taking the line back.
#include "pagewave/transfer_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "door/startup/door_signals.h"
#include "platform/console/console.h"
#include "platform/serial/host_line.h"
#include "platform/serial/line_relay.h"
#include "platform/serial/pc_serial.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr uint64_t QUIET_MS = 250;
constexpr uint64_t QUIET_MAX_MS = 60000;
constexpr uint64_t QUIET_TIMES = 12;  // the whole wait: 3 s by default

uint64_t quiet_ms() {
  const char *text = std::getenv("DOOR_TRANSFER_QUIET_MS");
  if (text == nullptr || *text < '0' || *text > '9') return QUIET_MS;
  char *end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' && value > 0 && value <= QUIET_MAX_MS ? value : QUIET_MS;
}

// The program's messages for the sysop, a line at a time, shown as text
// (a control byte in them, from a file name the caller chose, say, is its
// glyph): a line that is redrawn with carriage returns (lrzsz's progress)
// is shown as it last stood, once.
constexpr size_t MESSAGE_LINE_MAX = 1024;
std::string message_line;
bool message_redrawn = false;  // a CR came: what follows starts the line anew

void show_message_line() {
  if (message_line.empty()) return;
  if (message_line.back() != '\n') message_line += '\n';
  console_write_stdout(message_line.data(), message_line.size());
  message_line.clear();
}

void take_messages(const char *text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const char ch = text[i];
    if (ch == '\r') {
      message_redrawn = true;
      continue;
    }
    if (message_redrawn && ch != '\n') message_line.clear();
    message_redrawn = false;
    message_line += ch;
    if (ch == '\n' || message_line.size() >= MESSAGE_LINE_MAX) show_message_line();
  }
}

// Where the program's messages go: the sysop's console (the terminal's own
// screen while the program runs, or the attached doorconsole's), else the
// door's standard error, but never the caller's line (a BBS that runs its
// doors on a pseudo-terminal makes that their standard error too): then
// nowhere.
ChildTextSink messages_sink(const HostLine *line) {
  if (console_present() || !host_line_shares_file(line, STDERR_FILENO)) return take_messages;
  return nullptr;
}

}  // namespace

int transfer_run(ChildProgram *child) {
  HostLine *line = host_line_for_com(door_info.com_port);
  // A telnet or UTF-8 line goes through a relay that carries the transfer
  // byte for byte; a plain line is the child's own.
  LineRelay relay;
  if (line_relay_start(line, &relay)) {
    child->stdin_fd = child->stdout_fd = relay.child_fd;
  } else {
    child->stdin_fd = host_line_read_fd(line);
    child->stdout_fd = host_line_write_fd(line);
  }
  const bool console = console_present();
  if (console) console_suspend();
  child->stderr_fd = -1;
  child->stderr_sink = messages_sink(line);
  const int result = child_run(*child);
  const int reason = errno;
  message_redrawn = false;
  show_message_line();
  line_relay_finish(line, &relay);
  if (console) console_resume();
  door_check_signal();  // the BBS ended the transfer: the door ends now
  if (result != CHILD_NOT_STARTED) transfer_discard_until_quiet();
  errno = reason;
  return result;
}

void transfer_discard_until_quiet() {
  const uint64_t quiet = quiet_ms();
  const uint64_t limit = quiet * QUIET_TIMES;
  const uint64_t start = bios_clock_ms();
  uint64_t heard = start;
  for (;;) {
    comm_purge();
    door_check_signal();
    const uint64_t now = bios_clock_ms();
    if (comm_carrier() == 0 || now - heard >= quiet || now - start >= limit) return;
    // The wait sends what the door has shown first.
    pc_serial_idle(static_cast<int>(std::min(quiet - (now - heard), limit - (now - start))));
    if (comm_char_ready() != 0) heard = bios_clock_ms();
  }
}
