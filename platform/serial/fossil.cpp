// The interrupt 14h FOSSIL service over the host lines.
#include "platform/serial/fossil.h"

#include <cstdlib>
#include <cstring>

#include "platform/serial/cpu.h"
#include "platform/serial/host_line.h"
#include "platform/time/bios_tick.h"

namespace {

constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr int WAIT_SLICE_MS = 10;

constexpr uint8_t MODEM_ALWAYS = 0x08;
constexpr uint8_t MODEM_CTS = 0x10;
constexpr uint8_t MODEM_CARRIER = 0x80;

struct FossilPort {
  bool active;    // initialised by 04h and not de-initialised since
  bool xon_flow;  // XON/XOFF from the caller controls transmission
  bool cts_flow;  // transmission waits for CTS
  bool paused;    // an XOFF came and nothing since
  bool look_now;  // the next status looks at the line whatever the countdown says
  uint8_t modem;  // the modem status (AL) as last looked at
};

FossilPort ports[4];

void fossil_service(CpuRegs &regs);

// JMP SHORT over the header, the signature 0x1954 at +6, the highest
// function (1Bh) at +8.
const InterruptHandler FOSSIL_HANDLER = {{0xEB, 0x0E, 0x90, 0x90, 0x90, 0x90, 0x54, 0x19, 0x1B,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCF},
                                         fossil_service};

HostLine *line_of(int port) { return host_line_for_com(port + 1); }

// Takes XON and XOFF off the front of what the line holds and follows them.
[[gnu::noinline]] void follow_held_flow(FossilPort &p, HostLine *line) {
  if (!p.xon_flow) return;
  for (;;) {
    int byte = host_line_peek(line);
    if (byte == XOFF) {
      p.paused = true;
    } else if (byte == XON) {
      p.paused = false;
    } else {
      if (byte >= 0) p.paused = false;
      return;
    }
    host_line_take(line);
    host_line_fill(line, true);
  }
}

void follow_flow(FossilPort &p, HostLine *line, bool read_now = false) {
  host_line_fill(line, read_now);
  follow_held_flow(p, line);
}

[[gnu::noinline]] void look_afresh(FossilPort &p, HostLine *line) {
  p.look_now = false;
  follow_flow(p, line, true);
  p.modem = MODEM_ALWAYS;
  if (host_line_cts(line)) p.modem |= MODEM_CTS;
  if (host_line_carrier(line)) p.modem |= MODEM_CARRIER;
}

// What a status and a transmit need of the line: the host asked afresh
// (received bytes, CTS, carrier) when a look is due, as the UART's services
// do; otherwise the modem status as last seen and the XON or XOFF already
// received. The common case, nothing due and nothing received, is a test and
// a countdown, inlined into the calls a door makes for every byte it sends.
inline void look_if_due(FossilPort &p, HostLine *line) {
  if (p.look_now || host_line_status_due(line)) {
    look_afresh(p, line);
  } else if (host_line_buffered(line) > 0) {
    follow_held_flow(p, line);
  }
}

uint16_t status_word(const FossilPort &p, const HostLine *line) {
  uint8_t ah = 0x60;  // bytes are handed to the host at once: always room
  if (host_line_buffered(line) > 0) ah |= 0x01;
  return cpu_word(ah, p.modem);
}

inline uint16_t status(FossilPort &p, HostLine *line) {
  look_if_due(p, line);
  return status_word(p, line);
}

void block_on(HostLine *line, bool for_write) {
  bios_before_wait();
  host_line_wait(line, for_write, WAIT_SLICE_MS);
}

void set_parameters(HostLine *line, uint8_t code) {
  static const uint32_t speeds[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};
  static const int parities[4] = {0, 1, 0, 2};  // none, odd, none, even
  host_line_set_speed(line, speeds[code >> 5]);
  host_line_set_format(line, 5 + (code & 0x03), parities[(code >> 3) & 0x03],
                       (code & 0x04) ? 2 : 1);
}

// The host line's answer to a byte it did not take: gone (-1) or full (0),
// where the byte is tried again while the carrier holds. Either way the
// carrier may have been lost, so the next status looks.
[[gnu::noinline]] void put_refused(FossilPort &p, HostLine *line, uint8_t byte, int r) {
  for (;;) {
    p.look_now = true;
    if (r != 0 || !host_line_carrier(line)) return;
    block_on(line, true);
    r = host_line_put(line, byte);
    if (r == 1) return;
  }
}

// Waits for CTS, if transmission follows it, and for the caller's XON. The
// modem lines may have changed meanwhile: the next status looks.
[[gnu::noinline]] void wait_to_send(FossilPort &p, HostLine *line) {
  if (p.cts_flow && !(p.modem & MODEM_CTS)) {
    while (!host_line_cts(line) && host_line_carrier(line)) block_on(line, false);
  }
  while (p.paused && host_line_carrier(line)) {
    block_on(line, false);
    follow_flow(p, line, true);
  }
  p.look_now = true;
}

inline void transmit(FossilPort &p, HostLine *line, uint8_t byte) {
  look_if_due(p, line);
  if ((p.cts_flow && !(p.modem & MODEM_CTS)) || p.paused) wait_to_send(p, line);
  const int r = host_line_put(line, byte);
  if (r != 1) put_refused(p, line, byte, r);
}

uint16_t receive(FossilPort &p, HostLine *line) {
  for (bool waited = false;; waited = true) {
    follow_flow(p, line, waited);
    int byte = host_line_take(line);
    if (byte >= 0) return static_cast<uint16_t>(byte);
    if (!host_line_carrier(line)) return 0x8000;
    block_on(line, false);
  }
}

// The functions other than a transmit and a status, which are called for
// every byte a door sends and kept apart so that their calls stay short.
[[gnu::noinline]] void other_function(CpuRegs &regs, FossilPort &p, HostLine *line) {
  uint8_t al = cpu_low(regs.ax);
  switch (cpu_high(regs.ax)) {
    case 0x00:
      set_parameters(line, al);
      regs.ax = status(p, line);
      break;
    case 0x02:
      regs.ax = receive(p, line);
      break;
    case 0x04:
      p = FossilPort{true, false, false, false, true, 0};
      host_line_set_dtr(line, true);
      regs.ax = 0x1954;
      regs.bx = 0x051B;  // revision 5, highest function 1Bh
      break;
    case 0x05:
      p.active = false;
      break;
    case 0x06:
      host_line_set_dtr(line, al != 0);
      break;
    case 0x08:
    case 0x09:
      break;  // nothing is held back from the host
    case 0x0A:
      host_line_discard_input(line);
      break;
    case 0x0B:
      follow_flow(p, line);
      regs.ax = (!p.paused && host_line_put(line, al) == 1) ? 1 : 0;
      break;
    case 0x0C: {
      follow_flow(p, line);
      int byte = host_line_peek(line);
      regs.ax = byte >= 0 ? static_cast<uint16_t>(byte) : 0xFFFF;
      break;
    }
    case 0x0F:
      p.xon_flow = (al & 0x01) != 0;
      p.cts_flow = (al & 0x02) != 0;
      if (!p.xon_flow) p.paused = false;
      break;
    default:
      break;  // not provided: registers unchanged
  }
}

[[gnu::flatten]] void fossil_service(CpuRegs &regs) {
  if (regs.dx > 3) {
    regs.ax = 0;
    return;
  }
  FossilPort &p = ports[regs.dx];
  HostLine *line = line_of(regs.dx);
  const uint8_t function = cpu_high(regs.ax);
  if (function == 0x01) {
    // The transmit's own look stands for the status it returns, unless the
    // line refused the byte or the transmit waited (look_now is set then).
    transmit(p, line, cpu_low(regs.ax));
    regs.ax = p.look_now ? status(p, line) : status_word(p, line);
  } else if (function == 0x03) {
    regs.ax = status(p, line);
  } else {
    other_function(regs, p, line);
  }
}

}  // namespace

void fossil_install_if_configured() {
  std::memset(ports, 0, sizeof ports);
  for (FossilPort &p : ports) p.look_now = true;
  const char *setting = std::getenv("DOOR_FOSSIL");
  if (setting && std::strcmp(setting, "1") == 0) cpu_set_vector(0x14, &FOSSIL_HANDLER);
}

int fossil_wait_fds(int *fds, int max) {
  int n = 0;
  for (int i = 0; i < 4 && n < max; ++i) {
    if (!ports[i].active) continue;
    int fd = host_line_input_fd(line_of(i));
    if (fd >= 0) fds[n++] = fd;
  }
  return n;
}
