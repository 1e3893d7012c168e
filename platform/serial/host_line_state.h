// The host line's record, shared by the files of the host line family
// (opening and reading, the write path); nothing outside them looks inside.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

enum class LineKind { dead, socket, stream };

inline constexpr size_t LINE_BUFFER_SIZE = 4096;
inline constexpr size_t LINE_OUTPUT_SIZE = 65536;  // a power of two

// Bytes handed to the line and not yet taken by the host: a ring with one
// producer (the program's thread, host_line_put) and writers that take turns
// under the write path's lock (the program's thread and the flusher).
struct LineOutput {
  uint8_t ring[LINE_OUTPUT_SIZE] = {};
  std::atomic<uint64_t> head{0};              // bytes ever put
  std::atomic<uint64_t> tail{0};              // bytes ever written to the host
  std::atomic<uint64_t> stalled_since_ms{0};  // the host took nothing since; 0 when moving
  int writer_fd = -1;      // a non-blocking description of out_fd of our own, or -1
  uint64_t tail_seen = 0;  // the producer's last reading of `tail` (never ahead of it)
};

struct LineCodec;

// When to ask the host again for what it may have (received bytes, the modem
// lines): once per step of the coarse clock, and the clock itself looked at
// only every HOST_LOOK_USES asks and after any wait, so that asking per byte
// sent costs neither a clock read nor a system call.
inline constexpr int HOST_LOOK_USES = 64;
struct HostLook {
  int uses_left = 0;
  uint64_t at_ms = 0;  // coarse clock at the last look
};

struct HostLine {
  LineKind kind = LineKind::dead;
  int in_fd = -1;
  int out_fd = -1;
  bool owned = false;                    // opened here from a path; closed with the line
  bool terminal = false;                 // in_fd is a terminal in raw mode
  bool modem_lines = false;              // the device reports DCD/CTS and takes DTR/RTS
  bool input_ended = false;              // end of file or a hang-up on reading
  std::atomic<bool> output_gone{false};  // a write found nobody, or DTR closed the connection
  termios saved{};                       // terminal modes to put back
  uint8_t buffer[LINE_BUFFER_SIZE] = {};
  size_t pos = 0;
  size_t len = 0;
  HostLook input_look;   // the last read attempt
  HostLook modem_look;   // the last reading of the modem lines
  HostLook status_look;  // the last full status of a service that keeps one (the FOSSIL's)
  int modem_bits = 0;    // as then read
  bool modem_read_ok = false;
  uint64_t cts_down_since_ms = 0;  // CTS seen down since; 0 while up
  LineCodec *codec = nullptr;      // telnet and the charset, when the line has them
  LineOutput out;
  std::string label;
  unsigned reported = 0;  // the failed host calls already reported (host_line.cpp's bits)
};
