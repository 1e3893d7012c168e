// AREATALLY killed before every one of its file calls in turn while it
// corrects a listing in place and rewrites it whole: after each kill every
// line is its old text or its corrected one, no temporary file outlives the
// next run, and the next run leaves the corrected listing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tally_fixture.h"
#include "testkit/testkit.h"

namespace {

using tally_test::TallyBbs;

constexpr const char *STRACE = "/usr/bin/strace";
// Each name is used twice: as the key into the call counts and inside the inject expression, so it
// must be spelled as strace prints it. A name that the first run never logged has a count of 0 and
// costs no runs.
const char *const KILL_CALLS[] = {"openat", "read",   "pread64", "write",  "fsync",
                                  "close",  "flock",  "rename",  "unlink", "ftruncate",
                                  "lseek",  "fchmod", "fchown"};

// The size field is seven wide but never cuts a longer size. 120 and 121 give lines of equal
// length, while 10000000 has eight digits and makes its line one byte longer than 9999999 does,
// which pushes all later bytes along.
std::string line(const std::string &name, const std::string &size, const std::string &what) {
  char head[64];
  std::snprintf(head, sizeof head, "%-13s %7s ", name.c_str(), size.c_str());
  return head + what + "\r\n";
}

TEST(AreaTallyCrash, KilledBeforeEveryFileCall) {
  if (access(STRACE, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  TallyBbs bbs;
  bbs.add_file(1, "FOO.ZIP", 121);       // corrected in place
  bbs.add_file(1, "BIG.ZIP", 10000000);  // needs the whole rewrite
  const std::vector<std::string> old_lines = {line("FOO.ZIP", "120", "Foo"),
                                              line("BIG.ZIP", "9999999", "Big"),
                                              line("KEEP.ZIP", "1", "Kept")};
  const std::vector<std::string> new_lines = {line("FOO.ZIP", "121", "Foo"),
                                              line("BIG.ZIP", "10000000", "Big"), old_lines[2]};
  std::string old_listing, new_listing;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    old_listing += old_lines[i];
    new_listing += new_lines[i];
  }
  std::string log = bbs.root() + "/calls.log";
  // The strace options go first, then the program with its own arguments, so the counting run and
  // the killed runs trace the same command.
  auto traced = [&](const std::vector<std::string> &strace_args) {
    std::vector<std::string> args = {"-qq"};
    args.insert(args.end(), strace_args.begin(), strace_args.end());
    args.insert(args.end(), {testkit::bin("areatally"), bbs.config(), "1"});
    testkit::RunOptions options = bbs.run_options();
    // LeakSanitizer cannot stop a process that strace already traces.
    options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return testkit::run(STRACE, args, options);
  };

  bbs.write_listing(1, old_listing);
  // One run without a kill comes first. It proves that the listing gets corrected at all and logs
  // the calls that set how many kill points there are.
  ASSERT_EQ(traced({"-o", log, "-e", "trace=%file,%desc"}).exit_code, 0);
  ASSERT_EQ(bbs.read_listing(1), new_listing);
  std::map<std::string, int> counts;
  std::istringstream calls(testkit::read_file(log));
  for (std::string l; std::getline(calls, l);) {
    // The text before the parenthesis is the call's name; log lines without one are not calls and
    // are skipped.
    size_t paren = l.find('(');
    if (paren != std::string::npos) ++counts[l.substr(0, paren)];
  }

  for (const char *call : KILL_CALLS) {
    for (int n = 1; n <= counts[call]; ++n) {
      std::string label = std::string(call) + " #" + std::to_string(n);
      // The old listing goes back before each kill, so that the run repeats the calls counted
      // above and the nth one falls at the same point.
      bbs.write_listing(1, old_listing);
      // The exit code is ignored on purpose, since this run is meant to die. strace counts "when"
      // separately for each call name, from 1.
      traced({"-o", "/dev/null", "-e",
              std::string("inject=") + call + ":signal=KILL:when=" + std::to_string(n)});
      std::istringstream left(bbs.read_listing(1));
      size_t k = 0;
      for (std::string l; std::getline(left, l); ++k) {
        // getline drops only the LF and leaves the CR, so adding the LF back makes the text
        // comparable with the stored lines.
        l += "\n";
        // This must come before the next check, which indexes both vectors with k.
        ASSERT_LT(k, old_lines.size()) << label;
        // Lines are judged one by one, so a corrected FOO.ZIP above an old BIG.ZIP passes, but a
        // mix within one line does not.
        ASSERT_TRUE(l == old_lines[k] || l == new_lines[k]) << label << ": " << l;
      }
      // A listing cut short between lines passes the loop and fails here.
      ASSERT_EQ(k, old_lines.size()) << label;
      auto r = bbs.run();
      ASSERT_EQ(r.exit_code, 0) << label << r.out;
      ASSERT_EQ(bbs.read_listing(1), new_listing) << label;
      // The scan comes after the second run because a killed run may leave its temporary file
      // behind; only the next run has to clear it.
      for (const auto &e : std::filesystem::directory_iterator(
               std::filesystem::path(bbs.listing(1)).parent_path())) {
        ASSERT_EQ(e.path().string().find(".$$$"), std::string::npos) << label << " " << e.path();
      }
    }
  }
}

}  // namespace
