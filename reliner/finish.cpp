// The finish: a mark on the disk, backups made under temporary names, then
// the two renames; every step can be redone, so the mark tells a later run
// how to complete whatever a kill or a failure left half done.
#include "reliner/finish.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/dos/dos_file.h"
#include "reliner/messages.h"
#include "reliner/report.h"

namespace {

// The mark's one line: the lengths of the new text and header files, so a
// later run can tell the new files from anything else under their names.
constexpr const char *MARK_FORMAT = "RELINER finish %" SCNu64 " %" SCNu64;

struct FinishMark {
  uint64_t text_length = 0;
  uint64_t header_length = 0;
};

int fail(const char *message) {
  report_error(message);
  return 1;
}

// A failed call on the file `path`, with the system's reason.
int fail_on(const char *message, const char *path) {
  report_note_file(path, std::strerror(errno));
  return fail(message);
}

// The same for a step after the mark, which the next run redoes.
int fail_marked(const char *message, const char *path) {
  int error = errno;
  report_notice(MSG_FINISH_LEFT_MARKED);
  errno = error;
  return fail_on(message, path);
}

bool stream_length(FILE *stream, uint64_t *length) {
  long long end = dos_file_position(stream);
  if (end < 0 || fseeko(stream, 0, SEEK_END) != 0) return false;
  off_t at = ftello(stream);
  if (at < 0 || fseeko(stream, static_cast<off_t>(end), SEEK_SET) != 0) return false;
  *length = static_cast<uint64_t>(at);
  return true;
}

// Written under a temporary name and renamed, so the mark is always whole.
bool mark_write(const ConferenceNames &names, const FinishMark &mark) {
  dos_remove(names.mark_temp);
  FILE *f = dos_fopen(names.mark_temp, "wb", DOS_SHARE_DENY_ALL);
  if (f == nullptr) return false;
  bool ok = std::fprintf(f, MARK_FORMAT, mark.text_length, mark.header_length) > 0;
  ok = std::fputs("\r\n", f) >= 0 && ok;
  ok = dos_fsync(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && dos_replace(names.mark_temp, names.mark) == 0;
  ok = ok && dos_sync_directory_of(names.mark) == 0;
  if (!ok) dos_remove(names.mark_temp);
  return ok;
}

bool mark_read(const char *path, FinishMark *mark) {
  FILE *f = dos_fopen(path, "rb", DOS_SHARE_DENY_ALL);
  if (f == nullptr) return false;
  char line[96] = {};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  return ok && std::sscanf(line, MARK_FORMAT, &mark->text_length, &mark->header_length) == 2;
}

// A copy for a file system without hard links.
bool copy_file(FILE *from, const char *to_path) {
  static char chunk[1 << 16];
  FILE *to = dos_fopen(to_path, "wb", DOS_SHARE_DENY_ALL);
  if (to == nullptr) return false;
  dos_copy_access(from, to);
  bool ok = true;
  for (uint64_t at = 0;;) {
    long got = dos_read_at(from, chunk, sizeof chunk, at);
    if (got < 0) ok = false;
    if (got <= 0) break;
    auto n = static_cast<size_t>(got);
    if (std::fwrite(chunk, 1, n, to) != n) {
      ok = false;
      break;
    }
    at += n;
  }
  ok = dos_fsync(to) == 0 && ok;
  ok = std::fclose(to) == 0 && ok;
  return ok;
}

// The old file `path` (open as `file`) becomes `backup`: a second link, or a
// copy where the file system has none, made under `temp` and renamed, so the
// previous backup goes only once the new one is whole.
bool make_backup(const char *path, FILE *file, const char *temp, const char *backup) {
  dos_remove(temp);  // left by a killed run
  if (dos_link(path, temp) != 0 && !copy_file(file, temp)) {
    dos_remove(temp);
    return false;
  }
  if (dos_replace(temp, backup) != 0) return false;
  // A rename between two links of one file does nothing: a rerun finds its
  // backup already made that way.
  dos_remove(temp);
  return true;
}

// Every step from the mark to its removal. A new file still under its .T or
// .P name means the old file still holds the conference's name, so its backup
// is (re)made and the rename done; one already renamed has been backed up.
int roll_forward(const ConferenceNames &names, const ConferenceFiles &files) {
  bool text_pending = files.new_text != nullptr;
  bool header_pending = files.new_header != nullptr;
  if (text_pending &&
      !make_backup(names.text, files.text, names.text_backup_temp, names.text_backup)) {
    return fail_marked(MSG_BACKUP_ERROR, names.text_backup);
  }
  if (header_pending &&
      !make_backup(names.header, files.header, names.header_backup_temp, names.header_backup)) {
    return fail_marked(MSG_BACKUP_ERROR, names.header_backup);
  }
  // The backups last before the names they keep are taken.
  if (dos_sync_directory_of(names.header) != 0) return fail_on(MSG_WRITE_ERROR, names.header);
  if (text_pending && dos_replace(names.new_text, names.text) != 0) {
    return fail_marked(MSG_RENAME_ERROR, names.text);
  }
  if (header_pending && dos_replace(names.new_header, names.header) != 0) {
    return fail_marked(MSG_RENAME_ERROR, names.header);
  }
  if (dos_sync_directory_of(names.header) != 0) return fail_on(MSG_WRITE_ERROR, names.header);
  if (dos_remove(names.mark) != 0 || dos_sync_directory_of(names.mark) != 0) {
    return fail_on(MSG_WRITE_ERROR, names.mark);
  }
  return 0;
}

}  // namespace

void reliner_finish_names(ConferenceNames *names) {
  struct {
    char *out;
    const char *extension;
  } const table[] = {
      {names->mark, "FIN"},
      {names->mark_temp, "FI$"},
      {names->header_backup_temp, "BH$"},
      {names->text_backup_temp, "BT$"},
  };
  size_t length = std::strlen(names->header);  // ends in "HDR"
  for (const auto &entry : table) {
    std::memcpy(entry.out, names->header, length + 1);
    std::memcpy(entry.out + length - 3, entry.extension, 3);
  }
}

void finish_close_all(ConferenceFiles *files) {
  for (FILE **p : {&files->text, &files->header, &files->new_text, &files->new_header}) {
    if (*p != nullptr) std::fclose(*p);
    *p = nullptr;
  }
}

int finish_run(const ConferenceNames &names, ConferenceFiles *files) {
  // The new files reach the disk before the mark says they are whole.
  FinishMark mark;
  bool ok = dos_fsync(files->new_text) == 0 && dos_fsync(files->new_header) == 0 &&
            stream_length(files->new_text, &mark.text_length) &&
            stream_length(files->new_header, &mark.header_length);
  if (!ok || !mark_write(names, mark)) {
    finish_close_all(files);
    return fail(MSG_WRITE_ERROR);
  }
  // All four files stay held until the end, so no other program writes to a
  // pair that is about to be replaced.
  int rc = roll_forward(names, *files);
  finish_close_all(files);
  if (rc == 0) report_end();
  return rc;
}

int finish_recover(const ConferenceNames &names) {
  if (!dos_file_exists(names.mark)) return -1;
  FinishMark mark;
  if (!mark_read(names.mark, &mark)) return fail(MSG_OPEN_ERROR);
  ConferenceFiles files;
  files.text = dos_fopen(names.text, "rb", DOS_SHARE_DENY_ALL);
  files.header = dos_fopen(names.header, "rb", DOS_SHARE_DENY_ALL);
  if (dos_file_exists(names.new_text)) {
    files.new_text = dos_fopen(names.new_text, "rb", DOS_SHARE_DENY_ALL);
  }
  if (dos_file_exists(names.new_header)) {
    files.new_header = dos_fopen(names.new_header, "rb", DOS_SHARE_DENY_ALL);
  }
  bool opened = files.text != nullptr && files.header != nullptr &&
                (files.new_text != nullptr || !dos_file_exists(names.new_text)) &&
                (files.new_header != nullptr || !dos_file_exists(names.new_header));
  if (!opened) {
    finish_close_all(&files);
    return fail(MSG_OPEN_ERROR);
  }
  // The new pair is wherever it has got to; its lengths must be the marked
  // ones, or something other than this finish has been at the files.
  uint64_t text_length = 0;
  uint64_t header_length = 0;
  bool measured =
      stream_length(files.new_text != nullptr ? files.new_text : files.text, &text_length) &&
      stream_length(files.new_header != nullptr ? files.new_header : files.header, &header_length);
  if (!measured || text_length != mark.text_length || header_length != mark.header_length) {
    finish_close_all(&files);
    report_error(MSG_FINISH_MISMATCH);
    return 5;
  }
  report_notice(MSG_FINISH_RESUMED);
  int rc = roll_forward(names, files);
  finish_close_all(&files);
  if (rc == 0) report_end();
  return rc;
}
