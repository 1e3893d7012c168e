// The data library's basic costs: one locked record read or write, a held
// read-modify-write, and the text reader's throughput, on real files.
// Run: build/bin/bench_record_io
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/text_reader.h"
#include "testkit/testkit.h"

namespace {

// Times record and text access against one temporary tree, built on the first call of tree() and
// shared by the benchmarks. Each of them calls tree() before its timed loop, so building the files
// is not measured. The record benchmarks also open and close MCONF.DAT outside the loop, while the
// text benchmark opens its reader anew on every pass.
constexpr uint32_t CONFERENCES = 1000;
constexpr int TEXT_LINES = 100000;

struct Tree {
  // Held by pointer so that a Tree can start without a directory. The static Tree owns it, which
  // keeps the files in place until the program ends.
  std::unique_ptr<testkit::TempDir> dir;
  std::string text_path;
  int64_t text_bytes = 0;
};

// MCONF.DAT of 1000 records and a text file of 100,000 CR LF lines.
Tree &tree() {
  static Tree t = [] {
    Tree made;
    made.dir = std::make_unique<testkit::TempDir>();
    ::setenv("DOS_DRIVE_D", made.dir->path().c_str(), 1);
    testkit::make_dirs(*made.dir / "BBS/MWORK");
    testkit::write_file(*made.dir / "BBS/MWORK/MCONF.DAT",
                        std::string(CONFERENCES * MCONF_RECORD_SIZE, 'c'));
    std::string text;
    for (int i = 0; i < TEXT_LINES; ++i) {
      text += "Line " + std::to_string(i) + " of a message text as the BBS stores it.\r\n";
    }
    made.text_path = *made.dir / "BBS/TEXT.TXT";
    testkit::write_file(made.text_path, text);
    made.text_bytes = static_cast<int64_t>(text.size());
    bbs_data_reset();
    share_detect();
    // The D: path leads to the temporary directory through DOS_DRIVE_D, set above.
    bbs_data_set_directory(main_directory, "D:\\BBS");
    return made;
  }();
  return t;
}

void BM_RecordRead(benchmark::State &state) {
  tree();
  mconf_open();
  // A fixed seed gives the same sequence of records on every run, so timings can be compared.
  std::mt19937 random(1);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Record numbers start at 1: the remainder 0 to 999 becomes 1 to 1000.
    mconf_read(random() % CONFERENCES + 1);
    benchmark::DoNotOptimize(mconf_file.record[0]);
  }
  mconf_close();
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * MCONF_RECORD_SIZE);
}
BENCHMARK(BM_RecordRead);

void BM_RecordWrite(benchmark::State &state) {
  tree();
  mconf_open();
  std::memset(mconf_file.record, 'w', MCONF_RECORD_SIZE);
  std::mt19937 random(2);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    mconf_write(random() % CONFERENCES + 1);
  }
  mconf_close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordWrite);

void BM_HeldReadModifyWrite(benchmark::State &state) {
  tree();
  mconf_open();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Requested again on each pass and before the read, so that the lock taken there lasts until
    // the write.
    hold_lock = 1;
    mconf_read(7);
    ++mconf_file.record[100];
    mconf_write(7);
  }
  mconf_close();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeldReadModifyWrite);

void BM_TextReaderGets(benchmark::State &state) {
  Tree &t = tree();
  char line[256];
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Reading runs to the end of the file, so each pass needs a fresh reader; opening and closing
    // are part of the measured time.
    TextReader *reader = text_open(t.text_path.c_str());
    int lines = 0;
    while (text_gets(line, sizeof line, reader) != nullptr) ++lines;
    text_close(reader);
    // A reader that stopped early or split lines would make the throughput figure meaningless.
    if (lines != TEXT_LINES) state.SkipWithError("wrong line count");
  }
  state.SetBytesProcessed(state.iterations() * t.text_bytes);
}
BENCHMARK(BM_TextReaderGets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
