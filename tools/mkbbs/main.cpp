// mkbbs: writes a sample TriBBS installation (system, nodes, users,
// conferences, file areas, drop files and configurations) into a directory,
// every data file through the data library. The same seed and options give
// the same files.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/share.h"
#include "mkbbs.h"

namespace fs = std::filesystem;

void mkbbs_make_dirs(const std::string &host_path) {
  std::error_code ec;
  fs::create_directories(host_path, ec);
  if (ec) {
    std::fprintf(stderr, "mkbbs: cannot create %s: %s\n", host_path.c_str(), ec.message().c_str());
    std::exit(2);
  }
}

void mkbbs_write_file(const std::string &host_path, const std::string &bytes) {
  mkbbs_make_dirs(fs::path(host_path).parent_path().string());
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkbbs: cannot write %s\n", host_path.c_str());
    std::exit(2);
  }
}

void mkbbs_set_mtime(const std::string &host_path, long long when) {
  const utimbuf times{static_cast<time_t>(when), static_cast<time_t>(when)};
  utime(host_path.c_str(), &times);
}

namespace {

// Longest host directory whose data paths (node directory, NWORK and the
// file name) stay within the library's 80 characters.
constexpr size_t MAX_HOST_DIRECTORY = 56;

bool check_directory(MkbbsOptions &o) {
  std::error_code ec;
  o.directory = fs::absolute(o.directory, ec).lexically_normal().string();
  while (o.directory.size() > 1 && o.directory.back() == '/') o.directory.pop_back();
  if (fs::exists(o.directory, ec) && !fs::is_empty(o.directory, ec)) {
    std::fprintf(stderr, "mkbbs: %s is not empty\n", o.directory.c_str());
    return false;
  }
  if (o.drive != 0) return true;
  if (o.directory.size() > MAX_HOST_DIRECTORY) {
    std::fprintf(stderr, "mkbbs: %s is longer than %zu characters; use --drive\n",
                 o.directory.c_str(), MAX_HOST_DIRECTORY);
    return false;
  }
  // The configuration reader drops blanks from values and takes the first
  // line holding a keyword anywhere: such paths would be misread.
  if (o.directory.find(' ') != std::string::npos || o.directory.find('=') != std::string::npos ||
      o.directory.find("NODE") != std::string::npos) {
    std::fprintf(stderr, "mkbbs: %s holds a blank, \"=\" or \"NODE\"; use --drive\n",
                 o.directory.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, MKBBS_PROGRAM)) return 0;
  MkbbsOptions options;
  if (!mkbbs_parse_options(argc, argv, &options)) return 1;
  if (!check_directory(options)) return 1;
  mkbbs_make_dirs(options.directory + "/MWORK");
  if (options.drive != 0) {
    const std::string variable = std::string("DOS_DRIVE_") + options.drive;
    setenv(variable.c_str(), options.directory.c_str(), 1);
  }

  const MkbbsPlan plan = mkbbs_plan(options);
  bbs_data_reset();
  bbs_data_set_directory(main_directory, mkbbs_bbs_path(options, "").c_str());
  share_detect();

  mkbbs_write_system(plan);
  mkbbs_write_users(plan);
  mkbbs_write_messages(plan);
  mkbbs_write_file_areas(plan);
  mkbbs_write_nodes(plan);
  mkbbs_write_texts(plan);
  bbs_data_close_all();

  std::printf("mkbbs: %s: %zu users, %zu conferences, %u messages, %zu file areas, %zu nodes\n",
              options.directory.c_str(), plan.users.size(), plan.conferences.size(),
              plan.message_total, plan.areas.size(), plan.node_users.size());
  return 0;
}
