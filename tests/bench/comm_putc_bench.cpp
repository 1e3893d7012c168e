// Bytes per second from comm_putc to a socketpair, through the virtual UART
// and through the FOSSIL service. A reader thread drains the far end.
//   build/tests/bin/comm_putc_bench
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/comm.h"
#include "door/door_info.h"
#include "platform/pc_serial.h"

namespace {

void putc_to_socketpair(benchmark::State &state, bool fossil) {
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
  setenv("DOOR_COM1", ("fd:" + std::to_string(sv[0])).c_str(), 1);
  setenv("DOOR_FOSSIL", fossil ? "1" : "0", 1);
  pc_serial_reset();
  comm_reset();
  door_info_reset();
  door_info.baud_rate = 115200;
  door_info.com_port = 1;
  fossil_detect();
  comm_open(1);
  comm_set_port(fossil ? 38400 : 115200, 8, 0, 1);

  for (auto _ : state) comm_putc('x');
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()));

  comm_close();
  pc_serial_reset();
  shutdown(sv[0], SHUT_RDWR);
  reader.join();
  close(sv[0]);
  close(sv[1]);
}

void BM_CommPutcUart(benchmark::State &state) { putc_to_socketpair(state, false); }
void BM_CommPutcFossil(benchmark::State &state) { putc_to_socketpair(state, true); }

}  // namespace

BENCHMARK(BM_CommPutcUart);
BENCHMARK(BM_CommPutcFossil);
BENCHMARK_MAIN();
