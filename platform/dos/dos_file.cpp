// DOS file streams on the host: sharing modes as flock, region locks as
// open-file-description locks, and DOS text mode as a translating stream.
#include "platform/dos/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/dos/dos_path.h"
#include "platform/host/host.h"

namespace {

thread_local bool g_sharing_violation = false;

// Text streams are fopencookie streams, which have no descriptor of their
// own; this table maps them to the descriptor below.
std::mutex g_text_mutex;
std::unordered_map<FILE *, int> g_text_fds;

// Raw bytes read at once: as much as the stream's buffer asks for, up to
// this (a large buffer is filled in one system call).
constexpr size_t RAW_READ_MAX = 65536;

struct TextCookie {
  int fd;
  bool at_ctrl_z;   // a Ctrl-Z was read: the text has ended
  bool pending_cr;  // a CR ended the last raw read; its partner is unknown
  FILE *stream;
  std::unique_ptr<char[]> raw;  // RAW_READ_MAX bytes, made on the first read
};

ssize_t text_read(void *cookie, char *buf, size_t size) {
  auto *c = static_cast<TextCookie *>(cookie);
  if (c->at_ctrl_z || size == 0) return 0;
  // Called from the C library: no exception may leave, so without memory
  // for the large buffer it reads in small pieces.
  if (!c->raw) c->raw.reset(new (std::nothrow) char[RAW_READ_MAX]);
  char small[4096];
  char *raw = c->raw ? c->raw.get() : small;
  const size_t room = c->raw ? RAW_READ_MAX : sizeof small;
  const size_t want = size < room ? size : room;
  size_t out = 0;
  while (out == 0) {
    const ssize_t r = host_retry([&] { return ::read(c->fd, raw, want); });
    if (r < 0) return -1;
    if (r == 0) {
      if (c->pending_cr) {
        c->pending_cr = false;
        buf[out++] = '\r';
      }
      return static_cast<ssize_t>(out);
    }
    for (ssize_t i = 0; i < r; ++i) {
      char ch = raw[i];
      if (c->pending_cr && ch != '\n') {
        if (out == size) {
          // No room for the held CR and this byte: give the rest back.
          ::lseek(c->fd, -static_cast<off_t>(r - i), SEEK_CUR);
          return static_cast<ssize_t>(out);
        }
        buf[out++] = '\r';
      }
      c->pending_cr = false;
      if (ch == 0x1A) {
        c->at_ctrl_z = true;
        return static_cast<ssize_t>(out);
      }
      if (ch == '\r') {
        c->pending_cr = true;
        continue;
      }
      if (out == size) {
        ::lseek(c->fd, -static_cast<off_t>(r - i), SEEK_CUR);
        return static_cast<ssize_t>(out);
      }
      buf[out++] = ch;
    }
  }
  return static_cast<ssize_t>(out);
}

// The bytes DOS text mode stores for `size` bytes written: LF as CR LF.
std::string text_bytes(const char *buf, size_t size) {
  std::string out;
  out.reserve(size + size / 16 + 2);
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] == '\n') out.push_back('\r');
    out.push_back(buf[i]);
  }
  return out;
}

ssize_t text_write(void *cookie, const char *buf, size_t size) {
  auto *c = static_cast<TextCookie *>(cookie);
  const std::string out = text_bytes(buf, size);
  if (!host_write_all(c->fd, out.data(), out.size())) return 0;
  return static_cast<ssize_t>(size);
}

int text_seek(void *cookie, off64_t *offset, int whence) {
  auto *c = static_cast<TextCookie *>(cookie);
  off_t pos = ::lseek(c->fd, static_cast<off_t>(*offset), whence);
  if (pos < 0) return -1;
  c->at_ctrl_z = false;
  c->pending_cr = false;
  *offset = pos;
  return 0;
}

int text_close(void *cookie) {
  auto *c = static_cast<TextCookie *>(cookie);
  {
    std::lock_guard<std::mutex> lock(g_text_mutex);
    g_text_fds.erase(c->stream);
  }
  int rc = ::close(c->fd);
  delete c;
  return rc;
}

struct OpenMode {
  int flags;
  bool truncate;
  bool text;
};

bool parse_mode(const char *mode, OpenMode *m) {
  if (mode == nullptr) return false;
  bool plus = std::strchr(mode, '+') != nullptr;
  m->text = std::strchr(mode, 'b') == nullptr;
  m->truncate = false;
  switch (mode[0]) {
    case 'r':
      m->flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      m->truncate = true;
      break;
    case 'a':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  return true;
}

// The stdio mode for fdopen: the same access without "t", which glibc
// ignores but which reads better in the table above.
const char *stdio_mode(const OpenMode &m, const char *mode) {
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      return plus ? "r+" : "r";
    case 'w':
      return plus ? "w+" : "w";
    default:
      return plus ? "a+" : "a";
  }
  (void)m;
}

int region_lock(FILE *stream, short type, uint32_t offset, uint32_t length) {
  int fd = dos_fileno(stream);
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  // A write lock needs a descriptor open for writing; on a read-only stream
  // the region is taken as a read lock, which still excludes every writer.
  if (type == F_WRLCK) {
    int fl_flags = ::fcntl(fd, F_GETFL);
    if (fl_flags >= 0 && (fl_flags & O_ACCMODE) == O_RDONLY) type = F_RDLCK;
  }
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  while (host_retry([&] { return ::fcntl(fd, F_OFD_SETLK, &fl); }) != 0) {
    if (errno == EBADF && fl.l_type == F_WRLCK) {
      fl.l_type = F_RDLCK;  // a read-only descriptor: a read lock still keeps writers out
      continue;
    }
    if (errno == EAGAIN) errno = EACCES;
    return -1;
  }
  return 0;
}

// Opens `host` and takes the sharing mode's lock. A file that lost its name
// between the open and the lock (another program swapped a new file in under
// it and let go) is not the file the name stands for: opened again.
int open_shared(const std::string &host, const OpenMode &m, int share) {
  for (int attempt = 0;; ++attempt) {
    // DOS locks a region whatever the handle's access; an fcntl write lock
    // needs a writable descriptor, so read-only streams sit on one where the
    // file's permissions allow it.
    int fd = -1;
    if ((m.flags & O_ACCMODE) == O_RDONLY) {
      fd = ::open(host.c_str(), (m.flags & ~O_ACCMODE) | O_RDWR | O_CLOEXEC);
      if (fd < 0 && errno != EACCES && errno != EROFS && errno != EPERM) return -1;
    }
    if (fd < 0) fd = ::open(host.c_str(), m.flags | O_CLOEXEC, 0666);
    if (fd < 0) return -1;

    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    int lock = (share == DOS_SHARE_DENY_ALL || share == DOS_SHARE_DENY_READ) ? LOCK_EX : LOCK_SH;
    if (host_retry([&] { return ::flock(fd, lock | LOCK_NB); }) != 0) {
      ::close(fd);
      g_sharing_violation = true;
      errno = EACCES;
      return -1;
    }
    struct stat named {};
    bool same =
        ::stat(host.c_str(), &named) == 0 && named.st_ino == st.st_ino && named.st_dev == st.st_dev;
    if (same) return fd;
    ::close(fd);
    if (attempt == 8) {
      // Swapped again and again: as busy as a file held by another program.
      g_sharing_violation = true;
      errno = EACCES;
      return -1;
    }
  }
}

}  // namespace

FILE *dos_fopen(const char *path, const char *mode, int share) {
  OpenMode m{};
  g_sharing_violation = false;
  if (path == nullptr || !parse_mode(mode, &m)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string host = dos_host_path(path);
  int fd = open_shared(host, m, share);
  if (fd < 0) return nullptr;
  // Truncate only once the sharing mode is granted, so a denied "w" open
  // leaves another program's file alone.
  if (m.truncate && ::ftruncate(fd, 0) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return nullptr;
  }

  if (!m.text) {
    FILE *f = ::fdopen(fd, stdio_mode(m, mode));
    if (f == nullptr) ::close(fd);
    return f;
  }

  auto *cookie = new TextCookie{fd, false, false, nullptr, nullptr};
  cookie_io_functions_t io{text_read, text_write, text_seek, text_close};
  FILE *f = ::fopencookie(cookie, stdio_mode(m, mode), io);
  if (f == nullptr) {
    ::close(fd);
    delete cookie;
    return nullptr;
  }
  cookie->stream = f;
  if (m.flags & O_APPEND) ::lseek(fd, 0, SEEK_END);
  std::lock_guard<std::mutex> guard(g_text_mutex);
  g_text_fds[f] = fd;
  return f;
}

DosAppendFile dos_append_open(const char *path, const char *mode, int share) {
  OpenMode m{};
  g_sharing_violation = false;
  if (path == nullptr || !parse_mode(mode, &m) || (m.flags & O_APPEND) == 0) {
    errno = EINVAL;
    return DosAppendFile{-1, false};
  }
  return DosAppendFile{open_shared(dos_host_path(path), m, share), m.text};
}

bool dos_append_is_open(const DosAppendFile &file) { return file.fd >= 0; }

int dos_append_record(const DosAppendFile &file, const char *record, size_t length) {
  if (file.fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (!file.text) return host_write_all(file.fd, record, length) ? 0 : -1;
  const std::string out = text_bytes(record, length);
  return host_write_all(file.fd, out.data(), out.size()) ? 0 : -1;
}

void dos_append_close(DosAppendFile *file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
}

bool dos_sharing_violation() { return g_sharing_violation; }

const char *dos_open_failure_text(int error) {
  if (error == EACCES && g_sharing_violation) return "in use by another program";
  if (error == EINVAL) return "not a regular file";
  return std::strerror(error);
}

FILE *dos_fopen_regular(const char *path, const char *mode, int share) {
  struct stat st {};
  if (path != nullptr && ::stat(dos_host_path(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    g_sharing_violation = false;
    errno = EINVAL;
    return nullptr;
  }
  FILE *f = dos_fopen(path, mode, share);
  // The name may have been given to something else since the look.
  if (f != nullptr && (::fstat(dos_fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
    std::fclose(f);
    errno = EINVAL;
    return nullptr;
  }
  return f;
}

int dos_fileno(FILE *stream) {
  {
    std::lock_guard<std::mutex> guard(g_text_mutex);
    auto it = g_text_fds.find(stream);
    if (it != g_text_fds.end()) return it->second;
  }
  return ::fileno(stream);
}

int dos_lock(FILE *stream, uint32_t offset, uint32_t length) {
  return region_lock(stream, F_WRLCK, offset, length);
}

int dos_unlock(FILE *stream, uint32_t offset, uint32_t length) {
  return region_lock(stream, F_UNLCK, offset, length);
}

long dos_read_at(FILE *stream, void *buffer, size_t length, uint64_t offset) {
  int fd = dos_fileno(stream);
  if (fd < 0) return -1;
  auto *dest = static_cast<char *>(buffer);
  size_t done = 0;
  while (done < length) {
    const ssize_t r = host_retry(
        [&] { return ::pread(fd, dest + done, length - done, static_cast<off_t>(offset + done)); });
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

long long dos_file_position(FILE *stream) {
  if (std::fflush(stream) != 0) return -1;
  int fd = dos_fileno(stream);
  return fd < 0 ? -1 : static_cast<long long>(::lseek(fd, 0, SEEK_CUR));
}

int dos_chsize(FILE *stream, uint64_t length) {
  if (std::fflush(stream) != 0) return -1;
  int fd = dos_fileno(stream);
  return fd < 0 ? -1 : ::ftruncate(fd, static_cast<off_t>(length));
}

int dos_fsync(FILE *stream) {
  if (std::fflush(stream) != 0) return -1;
  int fd = dos_fileno(stream);
  return fd < 0 ? -1 : ::fsync(fd);
}

int dos_start_writeback(FILE *stream) {
  if (std::fflush(stream) != 0) return -1;
  int fd = dos_fileno(stream);
  return fd < 0 ? -1 : ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

namespace {

int copy_access(const struct stat &st, int dst) {
  // The owner first: changing it may clear set-id bits that fchmod restores.
  // Only a privileged process may give a file away; a file that stays ours
  // gets no set-id bits of another owner's.
  if (::fchown(dst, st.st_uid, st.st_gid) != 0) return ::fchmod(dst, st.st_mode & 0777);
  return ::fchmod(dst, st.st_mode & 07777);
}

}  // namespace

int dos_copy_access(FILE *from, FILE *to) {
  int src = dos_fileno(from);
  int dst = dos_fileno(to);
  struct stat st {};
  if (src < 0 || dst < 0 || ::fstat(src, &st) != 0) return -1;
  return copy_access(st, dst);
}

int dos_copy_access_from(const char *from_path, FILE *to) {
  int dst = dos_fileno(to);
  struct stat st {};
  if (dst < 0 || ::stat(dos_host_path(from_path).c_str(), &st) != 0) return -1;
  return copy_access(st, dst);
}

namespace {

constexpr const char BESIDE_SUFFIX[] = ".$$$XXXXXX";

// A new file of the pattern, locked; one that a cleanup removed between its
// creation and the lock is made again.
int create_locked(const std::string &target, std::string *name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    *name = target + BESIDE_SUFFIX;
    int fd = ::mkostemp(name->data(), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

FILE *dos_create_beside(const char *path, std::string *target, std::string *temp) {
  std::string host = dos_host_path(path);
  char real[PATH_MAX];
  *target = ::realpath(host.c_str(), real) != nullptr ? real : host;
  std::string name;
  int fd = create_locked(*target, &name);
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, "w+b");
  if (f == nullptr) {
    ::close(fd);
    ::unlink(name.c_str());
    return nullptr;
  }
  *temp = name;
  return f;
}

int dos_remove_stale_beside(const char *path) {
  std::string host = dos_host_path(path);
  char real[PATH_MAX];
  std::string target = ::realpath(host.c_str(), real) != nullptr ? real : host;
  std::string dir = dos_path_dirname(target);
  std::string prefix = target.substr(target.rfind('/') + 1) + ".$$$";
  size_t length = prefix.size() + sizeof BESIDE_SUFFIX - 1 - 4;
  DIR *d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent *e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string full = dir + "/" + name;
    int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // Unheld, and still the file under that name: a leftover.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(full.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && ::unlink(full.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(d);
  return removed;
}

DosFileTime dos_file_time_from_host(long long seconds_since_epoch) {
  time_t t = static_cast<time_t>(seconds_since_epoch);
  struct tm tm {};
  ::localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) return DosFileTime{static_cast<uint16_t>((0 << 9) | (1 << 5) | 1), 0};
  if (year > 2107) year = 2107;
  DosFileTime ft{};
  ft.date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  ft.time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return ft;
}

int dos_get_ftime(FILE *stream, DosFileTime *ft) {
  struct stat st {};
  int fd = dos_fileno(stream);
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  *ft = dos_file_time_from_host(st.st_mtim.tv_sec);
  return 0;
}

int dos_set_ftime(FILE *stream, const DosFileTime *ft) {
  int fd = dos_fileno(stream);
  if (fd < 0) return -1;
  std::fflush(stream);  // buffered bytes written later would move the time again
  struct tm tm {};
  tm.tm_year = ((ft->date >> 9) & 0x7F) + 80;
  tm.tm_mon = ((ft->date >> 5) & 0x0F) - 1;
  tm.tm_mday = ft->date & 0x1F;
  tm.tm_hour = (ft->time >> 11) & 0x1F;
  tm.tm_min = (ft->time >> 5) & 0x3F;
  tm.tm_sec = (ft->time & 0x1F) * 2;
  tm.tm_isdst = -1;
  time_t t = ::mktime(&tm);
  if (t == static_cast<time_t>(-1)) return -1;
  struct timespec times[2] = {{t, 0}, {t, 0}};
  return ::futimens(fd, times);
}

bool dos_file_exists(const char *path) { return ::access(dos_host_path(path).c_str(), F_OK) == 0; }

int dos_remove(const char *path) { return ::unlink(dos_host_path(path).c_str()); }

int dos_rename(const char *old_path, const char *new_path) {
  std::string from = dos_host_path(old_path);
  std::string to = dos_host_path(new_path);
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int dos_link(const char *existing_path, const char *new_path) {
  return ::link(dos_host_path(existing_path).c_str(), dos_host_path(new_path).c_str());
}

int dos_replace(const char *old_path, const char *new_path) {
  return ::rename(dos_host_path(old_path).c_str(), dos_host_path(new_path).c_str());
}

int dos_sync_directory_of(const char *path) {
  std::string dir = dos_path_dirname(dos_host_path(path));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc = ::fsync(fd);
  ::close(fd);
  return rc;
}
