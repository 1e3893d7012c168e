// The line fixer's text core: the over-long line check that every message
// gets, and the rewrap of a message that needs it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "reliner/rewrap.h"

namespace {

// A message of about `size` bytes; with `long_lines`, paragraphs typed
// without line breaks.
std::string message(size_t size, bool long_lines) {
  static const char *const words[] = {"the", "sysop", "board", "message", "modem", "caller"};
  std::string text;
  std::string line;
  size_t limit = long_lines ? 200 : 70;
  size_t w = 0;
  while (text.size() + line.size() < size) {
    const char *word = words[w++ % 6];
    if (line.size() + 1 + std::strlen(word) > limit) {
      text += line + "\r";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  return text + line;
}

void BM_Scan(benchmark::State &state) {
  std::string text = message(static_cast<size_t>(state.range(0)), false);
  bool needs_fix = false;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(reliner_scan(text.c_str(), &needs_fix));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Scan)->Arg(1000)->Arg(64000);

void BM_Rewrap(benchmark::State &state) {
  std::string text = message(static_cast<size_t>(state.range(0)), true);
  std::vector<char> work(text.size() + 1);
  std::vector<char> out(RELINER_TEXT_MAX);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    std::memcpy(work.data(), text.c_str(), text.size() + 1);
    benchmark::DoNotOptimize(reliner_rewrap(work.data(), out.data(), out.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Rewrap)->Arg(1000)->Arg(64000);

}  // namespace
