// The test installation for the file-size fixer: a sample BBS from mkbbs,
// its file areas read back from FAREA.DAT.
#include "tally_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "bbsdata/file_area_records.h"
#include "platform/dos/dos_path.h"
#include "support/record_field.h"

namespace tally_test {

namespace {

const char *const SQUARE = "\xE2\x96\xA0";  // the glyph of code page 437's 0xFE

// The glyph takes three bytes in UTF-8, so the std::string constructor that repeats a single char
// cannot build the row.
std::string squares(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += SQUARE;
  return s;
}

}  // namespace

const char *const kUsage =
    "Usage:   AREATALLY cfg.cfg file_area\n\nWhere...\n     cfg.cfg     the name of the "
    "configuration file\n\n     file_area   number of the file area you want scanned\n\n";

// Both inner lines come to the 56 squares of the border: 1 + 20 + 14 + 20 + 1 for the title and 1
// + 2 + 50 + 2 + 1 for the text below it. A change to either text needs new padding.
std::string banner() {
  return squares(56) + "\n" + SQUARE + std::string(20, ' ') + "AREATALLY v1.0" +
         std::string(20, ' ') + SQUARE + "\n" + SQUARE + "  " +
         "Searches through file areas and updates file sizes" + "  " + SQUARE + "\n" + squares(56) +
         "\n";
}

// There is no newline at the end because each row starts with its own.
std::string headings(long number, const std::string &name) {
  return "\n\nFile Area " + std::to_string(number) + " - [" + name + "]..." +
         "\n-----------------------------------------------"
         "\n                       List      Actual        "
         "\nFile                   Size       Size    Fixed"
         "\n------------------- ---------- ---------- -----";
}

// The widths follow the dashes in the headings: 19 and a blank for the name, then ten for each
// size. The casts make the arguments match %lu, since uint32_t need not be an unsigned long.
std::string row(const std::string &name, uint32_t listed, uint32_t actual, bool fixed) {
  char text[128];
  std::snprintf(text, sizeof text, "\n%-20s%10lu %10lu %s", name.c_str(),
                static_cast<unsigned long>(listed), static_cast<unsigned long>(actual),
                fixed ? " YES " : "  NO ");
  return text;
}

std::string message(const std::string &text) { return "\n\n" + text + "\n"; }

// The variable is set in the test's own process too, before the calls below turn D: paths into
// host paths. The installation has to be written before its area records can be read back.
TallyBbs::TallyBbs(int areas) {
  ::setenv("DOS_DRIVE_D", root().c_str(), 1);
  write_installation(areas);
  read_areas();
}

// A small sample installation from mkbbs with DOS-form paths on drive D:
// and empty file areas, which each test fills with its own files.
void TallyBbs::write_installation(int areas) {
  auto r =
      testkit::run("mkbbs", {"--drive=D", "--areas=" + std::to_string(areas), "--files=0",
                             "--users=4", "--conferences=1", "--messages=0", "--nodes=1", root()});
  // An exception is used because GoogleTest's ASSERT macros cannot be used in a constructor or the
  // functions that return to it with a value; here it stops the test before it runs on a half-made
  // installation.
  if (r.exit_code != 0) throw std::runtime_error("mkbbs failed: " + r.err);
  config_ = dos_host_path("D:\\CFG\\AREATALLY.CFG");
}

void TallyBbs::read_areas() {
  std::string farea = testkit::read_file(dos_host_path("D:\\MWORK\\FAREA.DAT"));
  // Only whole records are read; a tail shorter than FAREA_RECORD_SIZE is ignored, and an empty
  // file gives no areas. The areas keep the order of the file.
  for (size_t at = 0; at + FAREA_RECORD_SIZE <= farea.size(); at += FAREA_RECORD_SIZE) {
    const auto *rec = reinterpret_cast<const uint8_t *>(farea.data() + at);
    Area area;
    area.name = field_text(rec, file_area_record::name);
    area.dos_directory = field_text(rec, file_area_record::directory);
    // The directory is kept in both forms: the DOS text as the record holds it and the host path
    // for the test's own file access.
    area.directory = dos_host_path(area.dos_directory);
    area.listing = dos_host_path(field_text(rec, file_area_record::listing));
    areas_.push_back(area);
  }
}

// The file really is that many bytes long, since its length is what the program compares with the
// listing; the content does not matter.
void TallyBbs::add_file(int area, const std::string &name, size_t size) const {
  testkit::write_file(area_dir(area) + "/" + name, std::string(size, 'x'));
}

void TallyBbs::write_listing(int area, const std::string &bytes) const {
  testkit::write_file(listing(area), bytes);
}

std::string TallyBbs::read_listing(int area) const { return testkit::read_file(listing(area)); }

testkit::RunResult TallyBbs::run(const std::string &area) const {
  return run_args({config(), area});
}

// Tests that start the program through another command take these options and add to them, so the
// working directory and the drive mapping stay the same as in a plain run.
testkit::RunOptions TallyBbs::run_options() const {
  testkit::RunOptions options;
  options.cwd = root();
  options.env = {"DOS_DRIVE_D=" + root()};
  return options;
}

testkit::RunResult TallyBbs::run_args(const std::vector<std::string> &args) const {
  return testkit::run("areatally", args, run_options());
}

}  // namespace tally_test
