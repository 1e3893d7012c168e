// user_find on the full 65521-slot indexes of a sample BBS holding 10,000
// users (mkbbs): time per lookup and index slots probed per lookup, for
// names, aliases (a miss in USERS.IDX first) and names in neither index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "testkit/testkit.h"

namespace {

// Matches the user count passed to mkbbs and sets how many missing names are made. The name and
// alias lists are sized by what the index and user files hold.
constexpr int USER_COUNT = 10000;

struct Sample {
  std::unique_ptr<testkit::TempDir> dir;
  std::vector<std::string> names, aliases, missing;
};

// The static is built on the first call, and callers pass its lists as arguments to lookups, so
// mkbbs and the file scans finish before any timed loop starts. The TempDir lives inside the
// sample because the data files are still used by every later lookup.
Sample &sample() {
  static Sample s = [] {
    Sample made;
    made.dir = std::make_unique<testkit::TempDir>();
    const std::string root = *made.dir / "bbs";
    const auto r = testkit::run("mkbbs", {"--users=" + std::to_string(USER_COUNT), root});
    if (r.exit_code != 0) {
      std::fprintf(stderr, "mkbbs failed: %s\n", r.err.c_str());
      std::exit(1);
    }
    bbs_data_reset();
    bbs_data_set_directory(main_directory, root.c_str());
    bbs_data_open();
    for (uint32_t n = 1; n <= users_count(); ++n) {
      users_read(n);
      made.names.push_back(field_text(users_file.record, user_record::name));
    }
    // Slots are numbered from 1 and read straight through, so aliases come out in slot order, not
    // user order. A slot without a name is skipped.
    for (uint32_t slot = 1; slot <= INDEX_SLOTS; ++slot) {
      index_read(alias_idx, slot);
      const std::string alias = field_text(alias_idx.record, user_index_record::name);
      if (!alias.empty()) made.aliases.push_back(alias);
    }
    for (int i = 0; i < USER_COUNT; ++i)
      made.missing.push_back("Nobody Number " + std::to_string(i));
    return made;
  }();
  return s;
}

// The list must not be empty, because names[i] is read before the wrap test. index_probe_count is
// a running total, so both figures come from differences: a rise from 100 to 103 during one lookup
// is 3 probes.
void lookups(benchmark::State &state, const std::vector<std::string> &names, bool found) {
  size_t i = 0;
  const uint64_t probes_before = index_probe_count;
  int64_t wrong = 0;
  uint64_t most = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const uint64_t before = index_probe_count;
    const int32_t user = user_find(names[i].c_str());
    most = std::max(most, index_probe_count - before);
    // A wrong answer is counted and reported beside the timings; it does not stop the run. For the
    // missing names, a positive user number is the wrong answer.
    if ((user > 0) != found) ++wrong;
    benchmark::DoNotOptimize(user);
    if (++i == names.size()) i = 0;
  }
  state.counters["probes_per_lookup"] =
      benchmark::Counter(static_cast<double>(index_probe_count - probes_before) /
                         static_cast<double>(state.iterations()));
  state.counters["most_probes"] = static_cast<double>(most);
  state.counters["wrong"] = static_cast<double>(wrong);
  state.counters["entries"] = static_cast<double>(names.size());
}

void BM_UserFindByName(benchmark::State &state) { lookups(state, sample().names, true); }
void BM_UserFindByAlias(benchmark::State &state) { lookups(state, sample().aliases, true); }
void BM_UserFindMissing(benchmark::State &state) { lookups(state, sample().missing, false); }

BENCHMARK(BM_UserFindByName);
BENCHMARK(BM_UserFindByAlias);
BENCHMARK(BM_UserFindMissing);

}  // namespace

BENCHMARK_MAIN();
