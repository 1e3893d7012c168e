// Bytes per second through the caller's line codec on receive: 4 KiB of
// typed text with UTF-8 characters, 0xFF escapes and CR LF, through telnet,
// UTF-8 or both (the send side is in comm_putc_bench).
//   build/tests/bin/line_codec_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/serial/line_codec.h"

namespace {

void receive(benchmark::State &state, LineTelnet telnet, bool utf8) {
  LineCodec *codec = line_codec_new(telnet, utf8);
  std::string typed;
  while (typed.size() < LINE_CODEC_CHUNK - 16) typed += "hello \xc3\xa9\xe2\x95\x94 \xff\xff\r\n";
  std::vector<uint8_t> buf(typed.size() + 1);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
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

BENCHMARK(BM_ReceiveTelnet);
BENCHMARK(BM_ReceiveUtf8);
BENCHMARK(BM_ReceiveTelnetUtf8);
BENCHMARK_MAIN();
