// The drop-file readers on any drop file: a reader either fills the caller
// record with texts that end within their fields, or ends start-up through
// its error path; either way it leaves no file open. One line per reader in
// the table below; the first byte of an input picks the reader.
#include <dirent.h>
#include <unistd.h>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/startup/door_info.h"
#include "door/startup/door_startup.h"
#include "fuzz/fuzz_files.h"
#include "platform/console/console.h"

namespace {

struct DropReader {
  const char *file;
  const char *second_file;  // read after the first, or nullptr
  void (*read)();
};

const DropReader kReaders[] = {
    {"DOOR.SYS", nullptr, read_door_sys},         {"PCBOARD.SYS", "USERS", read_pcboard_sys},
    {"SFDOORS.DAT", nullptr, read_sfdoors_dat},   {"DORINFO1.DEF", nullptr, read_dorinfo1_def},
    {"CALLINFO.BBS", nullptr, read_callinfo_bbs}, {"TRIBBS.SYS", nullptr, read_tribbs_sys},
    {"CHAIN.TXT", nullptr, read_chain_txt},       {"DOOR32.SYS", nullptr, read_door32_sys},
};

std::string g_dir;
std::jmp_buf g_failed;
bool g_armed = false;

int open_descriptors() {
  int count = 0;
  DIR *d = opendir("/proc/self/fd");
  if (d == nullptr) std::abort();
  while (const dirent *e = readdir(d)) count += e->d_name[0] != '.';
  closedir(d);
  return count;
}

void check_field(const char *field) {
  if (strnlen(field, DOOR_TEXT_SIZE) == DOOR_TEXT_SIZE) std::abort();
}

}  // namespace

// Start-up failures end the program; here they come back to the harness.
extern "C" void __real_exit(int status);
extern "C" void __wrap_exit(int status) {
  if (g_armed) {
    g_armed = false;
    std::longjmp(g_failed, 1);
  }
  __real_exit(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (g_dir.empty()) {
    g_dir = fuzz_temp_dir() + "/";
    // The console's wake pipe is made once, at its first use (a start-up
    // failure's message): make it now so it is not counted as left open.
    console_wake();
  }
  if (size < 3) return 0;
  const DropReader &reader = kReaders[data[0] % (sizeof kReaders / sizeof kReaders[0])];
  size_t split = (data[1] | data[2] << 8) % (size - 3 + 1);
  std::string bytes(reinterpret_cast<const char *>(data + 3), size - 3);
  std::string first = reader.second_file != nullptr ? bytes.substr(0, split) : bytes;
  fuzz_write(g_dir + reader.file, first.data(), first.size());
  if (reader.second_file != nullptr) {
    fuzz_write(g_dir + reader.second_file, bytes.data() + split, bytes.size() - split);
  }

  door_info = DoorInfo{};
  std::snprintf(door_info.drop_directory, sizeof door_info.drop_directory, "%s", g_dir.c_str());
  int before = open_descriptors();
  if (setjmp(g_failed) == 0) {
    g_armed = true;
    reader.read();
    g_armed = false;
    for (const char *field : {door_info.user_name, door_info.location, door_info.phone,
                              door_info.alias, door_info.bbs_name}) {
      check_field(field);
    }
  }
  if (open_descriptors() != before) std::abort();
  return 0;
}
