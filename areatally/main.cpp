// AREATALLY: corrects the file sizes written in one file area's listing.
// Usage: areatally cfg.cfg file_area
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "areatally/area_scan.h"
#include "areatally/tally_messages.h"
#include "areatally/tally_output.h"
#include "bbsdata/bbs_data.h"
#include "bbsdata/file_area_records.h"
#include "bbsdata/record_files.h"
#include "platform/dos/dos_find.h"
#include "support/config.h"
#include "support/program_cli.h"

namespace {

// The second argument as a decimal number: optional sign, digits up to the
// first non-digit, 0 without digits; kept within the signed 32-bit range.
int32_t tally_area_number(const char *text) {
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

constexpr CliProgram PROGRAM = {
    "areatally", "CONFIG FILE_AREA",
    "Compares the sizes of a file area's files with its listing and corrects the\n"
    "listing in place.\n"};

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  // A reader that goes away must not stop the work half done.
  std::signal(SIGPIPE, SIG_IGN);
  tally_banner();
  if (argc != 3) tally_fail(TALLY_USAGE);
  DosFind config_file;
  if (!dos_find_first(argv[1], &config_file)) tally_fail(TALLY_USAGE);
  int32_t number = tally_area_number(argv[2]);

  char value[CONFIG_VALUE_SIZE];
  if (config_lookup(argv[1], "NODE1MAINDIRECTORY", value) != CONFIG_FOUND) {
    tally_fail(TALLY_NO_MAIN_DIRECTORY);
  }
  if (!bbs_data_set_directory(main_directory, value)) tally_fail_long_directory();

  // The library reports an unusable data file itself, on the same output.
  tally_flush();
  bbs_data_open();
  sysdat1_open();
  sysdat1_check(1);
  sysdat1_read(1);

  farea_open();
  // Record 0 and below name no area.
  if (number < 1 || farea_count() < static_cast<uint32_t>(number)) tally_fail(TALLY_BAD_AREA);
  farea_read(static_cast<uint32_t>(number));
  AreaScan area;
  area.number = number;
  area.name = field_text(farea_file.record, file_area_record::name);
  area.directory = field_text(farea_file.record, file_area_record::directory);
  area.listing_path = field_text(farea_file.record, file_area_record::listing);
  farea_close();

  return area_scan(area);
}
