// The library's settings and error hook, its start and exit routines, and
// the message text files.
#include "bbsdata/bbs_data.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/text_reader.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"
#include "platform/format/format_text.h"

char main_directory[BBS_DIRECTORY_SIZE] = "";
char node_directory[BBS_DIRECTORY_SIZE] = "";
uint16_t conference_count = 0;
uint16_t file_area_count = 0;
// Callers must be ready for both kinds of hook: the default one never returns, another may.
ErrorHook error_hook = default_error_handler;

namespace {
char g_reason[1024];
// A second buffer lets the pending reason be cleared while the caller still reads the text; it
// stays valid until the next take.
char g_reason_taken[1024];
}  // namespace

// Only the latest reason is kept, cut to 1023 characters if longer.
void error_reason_note(const char *path, int error) {
  std::snprintf(g_reason, sizeof g_reason, "%s",
                dos_host_file_line(path, dos_open_failure_text(error)).c_str());
}

const char *error_reason_take() {
  std::memcpy(g_reason_taken, g_reason, sizeof g_reason);
  g_reason[0] = '\0';
  return g_reason_taken;
}

int default_error_handler(const char *format, ...) {
  va_list args;
  va_start(args, format);
  format_text([](const char *message, size_t) { std::fputs(message, stdout); }, format, args);
  va_end(args);
  // Taken after the message is written, so the reason follows it on a line of its own.
  const char *reason = error_reason_take();
  if (reason[0] != '\0') std::printf("\n%s\n", reason);
  std::fflush(stdout);
  std::exit(1);
}

// `setting` must have room for BBS_DIRECTORY_SIZE bytes. A text of 80 characters fits with its
// NUL, one of 81 is refused.
bool bbs_data_set_directory(char *setting, const char *directory) {
  size_t length = std::strlen(directory);
  if (length >= BBS_DIRECTORY_SIZE) return false;
  std::memcpy(setting, directory, length + 1);
  return true;
}

namespace {

// Stays set through bbs_data_reset, so opening the library again does not register the exit
// routine twice.
bool exit_routine_registered = false;

void bbs_data_exit() { bbs_data_close_all(); }

}  // namespace

void bbs_data_open() {
  share_detect();
  // A main directory that does not exist or holds no system file is a
  // mistyped one: nothing is created in it.
  char system_file[PATH_JOIN_SIZE];
  if (path_join(system_file, sizeof system_file, main_directory, "SYSDAT1.DAT") != nullptr &&
      !file_exists(system_file)) {
    // The reason must be noted before the hook is called, because the default hook prints it and
    // ends the program.
    error_reason_note(system_file, ENOENT);
    error_hook("No SYSDAT1.DAT in the main directory %s", main_directory);
    // Reached only with a hook that returns; the counts are then left as they were and no exit
    // routine is registered.
    return;
  }
  sysdat1_open();
  sysdat1_check(1);
  sysdat1_read(1);
  sysdat1_close();
  mconf_open();
  // The count is taken between open and close, and the number stays available in the global after
  // the file is closed.
  conference_count = static_cast<uint16_t>(mconf_count());
  mconf_close();
  farea_open();
  file_area_count = static_cast<uint16_t>(farea_count());
  farea_close();
  users_open();
  users_spm_open();
  users_spf_open();
  index_open(0);
  index_open(1);
  if (!exit_routine_registered) {
    exit_routine_registered = true;
    std::atexit(bbs_data_exit);
  }
}

void bbs_data_reset() {
  // Closing comes first, while the records still have the paths and contents they were opened
  // with.
  bbs_data_close_all();
  for (RecordFile *file : record_files) {
    file->path[0] = '\0';
    std::memset(file->record, 0, file->record_size);
  }
  main_directory[0] = '\0';
  node_directory[0] = '\0';
  conference_count = 0;
  file_area_count = 0;
  error_hook = default_error_handler;
  g_reason[0] = '\0';
  share_loaded = 0;
  hold_lock = 0;
}

void bbs_data_close_all() {
  for (RecordFile *file : record_files) record_close(*file);
  text_close_all();
}

FILE *msg_text_open(int conference, const char *extension) {
  char relative[PATH_JOIN_SIZE];
  // Conference 7 with extension TXT gives MWORK\M0007.TXT; the number is padded to four digits,
  // not limited to them.
  std::snprintf(relative, sizeof relative, "MWORK\\M%04d.%s", conference, extension);
  char path[PATH_JOIN_SIZE];
  if (path_join(path, sizeof path, main_directory, relative) == nullptr) {
    // No reason is noted here, as no open was tried and errno would say nothing about it.
    error_hook("Unable to open: %s", relative);
    return nullptr;
  }
  FILE *stream = shared_fopen_update(path);
  if (stream == nullptr) {
    // errno is read straight after the failed open, before another call can change it.
    error_reason_note(path, errno);
    error_hook("Unable to open: %s", path);
  }
  return stream;
}
