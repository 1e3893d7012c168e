// Bytes per second from comm_putc to a socketpair, through the virtual UART
// and through the FOSSIL service, and through the UART with the line's
// telnet and UTF-8 codec (a CP437 greeting with box characters, a 0xFF and
// ANSI colours) against the plain line. A reader thread drains the far end.
// Receiving: a feeder thread writes to the far end as fast as the line takes
// it, and each iteration is one byte comm_getc hands over, or one byte read
// and sent back as the chat echoes a paste.
//   build/tests/bin/comm_putc_bench
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/comm/comm.h"
#include "door/startup/door_info.h"
#include "platform/serial/pc_serial.h"
#include "platform/serial/port_io.h"
#include "platform/time/bios_tick.h"

namespace {

const std::string GREETING =
    "\x1b[1;33m\xc9\xcd\xcd\xcd\xbb Happy birthday \xff Carol! \xb0\xb1\xb2\xdb\r\n";

// Runs `step` for each iteration with COM1 open on a socketpair whose far
// end is drained (and with `feed`, kept writing); `fossil` opens it through
// the FOSSIL service.
template <typename Step>
void on_open_line(benchmark::State &state, bool fossil, const char *telnet, const char *charset,
                  Step step, bool feed = false) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::atomic<long> drained{0};
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = read(sv[1], buf, sizeof buf)) > 0;) drained += n;
  });
  std::thread feeder;
  if (feed) {
    feeder = std::thread([&] {
      const std::string typed(4096, 'k');
      while (write(sv[1], typed.data(), typed.size()) > 0) {
      }
    });
  }
  setenv("DOOR_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  setenv("DOOR_FOSSIL", fossil ? "1" : "0", 1);
  setenv("DOOR_TELNET", telnet, 1);
  setenv("DOOR_CHARSET", charset, 1);
  pc_serial_reset();
  comm_reset();
  door_info_reset();
  door_info.baud_rate = 115200;
  door_info.com_port = 1;
  fossil_detect();
  comm_open(1);
  comm_set_port(fossil ? 38400 : 115200, 8, 0, 1);

  for (auto _ : state) step();

  comm_close();
  pc_serial_reset();
  shutdown(sv[0], SHUT_RDWR);
  reader.join();
  if (feeder.joinable()) feeder.join();
  close(sv[0]);
  close(sv[1]);
}

void putc_to_socketpair(benchmark::State &state, bool fossil, const char *telnet = "0",
                        const char *charset = "cp437", const std::string &text = "x") {
  size_t i = 0;
  on_open_line(state, fossil, telnet, charset, [&] {
    comm_putc(static_cast<uint8_t>(text[i]));
    if (++i == text.size()) i = 0;
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()));
}

// What one byte of the UART driver costs, by its parts: a register read
// (modem control), the line status, the tick.
void BM_UartRegisterRead(benchmark::State &state) {
  on_open_line(state, false, "0", "cp437", [] { benchmark::DoNotOptimize(port_in(0x3FC)); });
}
void BM_UartLineStatus(benchmark::State &state) {
  on_open_line(state, false, "0", "cp437", [] { benchmark::DoNotOptimize(port_in(0x3FD)); });
}
void BM_BiosTick(benchmark::State &state) {
  on_open_line(state, false, "0", "cp437", [] { benchmark::DoNotOptimize(bios_tick()); });
}

// The next received byte, serviced as a key wait does while none is there.
int next_received() {
  int byte = 0;
  while ((byte = comm_getc()) < 0) pc_serial_idle(1);
  return byte;
}

void getc_from_socketpair(benchmark::State &state, bool fossil, bool echo) {
  on_open_line(
      state, fossil, "0", "cp437",
      [echo] {
        const int byte = next_received();
        if (echo) comm_putc(byte);
        benchmark::DoNotOptimize(byte);
      },
      true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_CommPutcUart(benchmark::State &state) { putc_to_socketpair(state, false); }
void BM_CommPutcFossil(benchmark::State &state) { putc_to_socketpair(state, true); }
void BM_CommGetcUart(benchmark::State &state) { getc_from_socketpair(state, false, false); }
void BM_CommGetcFossil(benchmark::State &state) { getc_from_socketpair(state, true, false); }
void BM_CommEchoUart(benchmark::State &state) { getc_from_socketpair(state, false, true); }
void BM_CommEchoFossil(benchmark::State &state) { getc_from_socketpair(state, true, true); }
void BM_GreetingPlain(benchmark::State &state) {
  putc_to_socketpair(state, false, "0", "cp437", GREETING);
}
void BM_GreetingTelnet(benchmark::State &state) {
  putc_to_socketpair(state, false, "1", "cp437", GREETING);
}
void BM_GreetingUtf8(benchmark::State &state) {
  putc_to_socketpair(state, false, "0", "utf8", GREETING);
}
void BM_GreetingTelnetUtf8(benchmark::State &state) {
  putc_to_socketpair(state, false, "1", "utf8", GREETING);
}

}  // namespace

BENCHMARK(BM_UartRegisterRead);
BENCHMARK(BM_UartLineStatus);
BENCHMARK(BM_BiosTick);
BENCHMARK(BM_CommPutcUart);
BENCHMARK(BM_CommPutcFossil);
BENCHMARK(BM_CommGetcUart);
BENCHMARK(BM_CommGetcFossil);
BENCHMARK(BM_CommEchoUart);
BENCHMARK(BM_CommEchoFossil);
BENCHMARK(BM_GreetingPlain);
BENCHMARK(BM_GreetingTelnet);
BENCHMARK(BM_GreetingUtf8);
BENCHMARK(BM_GreetingTelnetUtf8);
BENCHMARK_MAIN();
