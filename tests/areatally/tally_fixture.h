// A sample BBS installation (mkbbs) for the file-size fixer's tests, with
// file areas named in DOS form on drive D:; runs the real program on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace tally_test {

// The report's fixed texts as a pipe shows them (UTF-8, no bell).
std::string banner();
std::string headings(long number, const std::string &name);
std::string row(const std::string &name, uint32_t listed, uint32_t actual, bool fixed);
// A message as a pipe shows it: "\n\n" + text + "\n".
std::string message(const std::string &text);
extern const char *const kUsage;

class TallyBbs {
 public:
  // An installation with `areas` empty file areas; their listings hold only
  // mkbbs's title lines.
  explicit TallyBbs(int areas = 1);

  const std::string &root() const { return dir_.path(); }
  const std::string &config() const { return config_; }
  // What FAREA.DAT says of an area: its name, and its directory and
  // listing as host paths.
  const std::string &area_name(int area) const { return areas_[area - 1].name; }
  const std::string &area_dir(int area) const { return areas_[area - 1].directory; }
  const std::string &listing(int area) const { return areas_[area - 1].listing; }
  // The search pattern the report names for an empty directory.
  std::string area_pattern(int area) const { return areas_[area - 1].dos_directory + "\\*.*"; }

  void add_file(int area, const std::string &name, size_t size) const;
  void write_listing(int area, const std::string &bytes) const;
  std::string read_listing(int area) const;

  // Runs build/bin/areatally with the configuration file and an area number.
  testkit::RunResult run(const std::string &area = "1") const;
  testkit::RunResult run_args(const std::vector<std::string> &args) const;
  // The drive mapping and working directory the runs use.
  testkit::RunOptions run_options() const;

 private:
  struct Area {
    std::string name, dos_directory, directory, listing;
  };
  void write_installation(int areas);
  void read_areas();

  testkit::TempDir dir_;
  std::string config_;
  std::vector<Area> areas_;
};

}  // namespace tally_test
