// Bytes per second through the caller's line codec against the plain line:
// comm_putc of a CP437 greeting (box characters, a 0xFF, ANSI colours) to a
// socketpair with telnet, UTF-8, both or neither; and the receive codec alone
// on 4 KiB of typed text.
//   build/tests/bin/line_codec_bench
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "door/comm.h"
#include "door/door_info.h"
#include "platform/line_codec.h"
#include "platform/pc_serial.h"

namespace {

const std::string GREETING =
    "\x1b[1;33m\xc9\xcd\xcd\xcd\xbb Happy birthday \xff Carol! \xb0\xb1\xb2\xdb\r\n";

void putc_through(benchmark::State &state, const char *telnet, const char *charset) {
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
  setenv("DOOR_FOSSIL", "0", 1);
  setenv("DOOR_TELNET", telnet, 1);
  setenv("DOOR_CHARSET", charset, 1);
  pc_serial_reset();
  comm_reset();
  door_info_reset();
  door_info.baud_rate = 115200;
  door_info.com_port = 1;
  comm_open(1);
  comm_set_port(115200, 8, 0, 1);

  size_t i = 0;
  for (auto _ : state) {
    comm_putc(static_cast<uint8_t>(GREETING[i]));
    if (++i == GREETING.size()) i = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()));

  comm_close();
  pc_serial_reset();
  shutdown(sv[0], SHUT_RDWR);
  reader.join();
  close(sv[0]);
  close(sv[1]);
}

void BM_PutcPlain(benchmark::State &state) { putc_through(state, "0", "cp437"); }
void BM_PutcTelnet(benchmark::State &state) { putc_through(state, "1", "cp437"); }
void BM_PutcUtf8(benchmark::State &state) { putc_through(state, "0", "utf8"); }
void BM_PutcTelnetUtf8(benchmark::State &state) { putc_through(state, "1", "utf8"); }

void receive(benchmark::State &state, LineTelnet telnet, bool utf8) {
  LineCodec *codec = line_codec_new(telnet, utf8);
  std::string typed;
  while (typed.size() < LINE_CODEC_CHUNK - 16) typed += "hello \xc3\xa9\xe2\x95\x94 \xff\xff\r\n";
  std::vector<uint8_t> buf(typed.size() + 1);
  for (auto _ : state) {
    std::copy(typed.begin(), typed.end(), buf.begin());
    benchmark::DoNotOptimize(line_codec_receive(codec, buf.data(), typed.size()));
    codec->pending_len = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * typed.size()));
  line_codec_free(codec);
}

void BM_ReceiveTelnet(benchmark::State &state) { receive(state, LineTelnet::inherited, false); }
void BM_ReceiveUtf8(benchmark::State &state) { receive(state, LineTelnet::off, true); }
void BM_ReceiveTelnetUtf8(benchmark::State &state) { receive(state, LineTelnet::inherited, true); }

}  // namespace

BENCHMARK(BM_PutcPlain);
BENCHMARK(BM_PutcTelnet);
BENCHMARK(BM_PutcUtf8);
BENCHMARK(BM_PutcTelnetUtf8);
BENCHMARK(BM_ReceiveTelnet);
BENCHMARK(BM_ReceiveUtf8);
BENCHMARK(BM_ReceiveTelnetUtf8);
BENCHMARK_MAIN();
