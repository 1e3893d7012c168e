// Host stand-in for DOS file streams: opens with sharing modes, DOS text mode,
// region locks, and the delete, rename and file-time calls.
//
// Streams are ordinary FILE pointers. Binary streams ("rb", "r+b", ...) are
// byte for byte. Text streams (a mode without "b") read CR LF as LF, end at a
// Ctrl-Z and write every LF as CR LF, as DOS text mode does.
//
// Sharing modes are advisory whole-file locks (flock) taken without waiting
// when the file is opened: deny-none, deny-write and compatibility take a
// shared lock, deny-read and deny-all an exclusive one; a lock that cannot be
// had fails the open with EACCES, like a DOS sharing violation. Region locks
// are open-file-description locks (F_OFD_SETLK) on the same bytes, so closing
// one stream never drops the locks of another, even in the same process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum : int {
  DOS_SHARE_COMPAT = 0x00,
  DOS_SHARE_DENY_ALL = 0x10,  // exclusive: deny read and write
  DOS_SHARE_DENY_WRITE = 0x20,
  DOS_SHARE_DENY_READ = 0x30,
  DOS_SHARE_DENY_NONE = 0x40,
};

// fopen with a DOS sharing mode. Returns nullptr with errno set: ENOENT for a
// missing file or directory, EACCES for a sharing violation. The stream is on
// the file the name stands for once the lock is held: a file renamed away
// between the open and the lock is given up and the name opened again.
FILE *dos_fopen(const char *path, const char *mode, int share);

// Append-only files (logs), written record by record. Each record reaches
// the file in one write on a descriptor opened with O_APPEND, never through
// a stream's buffer: a program killed between records leaves only whole
// ones, and programs appending to one file never split each other's records
// (one write on a local regular file is atomic with respect to other
// appenders, whatever its size).
struct DosAppendFile {
  int fd;     // -1: not open
  bool text;  // DOS text mode: every LF is stored as CR LF
};

// Opens `path` for appending ("at" text, "ab" binary) with a DOS sharing
// mode, as dos_fopen does. fd -1 with errno set as dos_fopen sets it.
DosAppendFile dos_append_open(const char *path, const char *mode, int share);
bool dos_append_is_open(const DosAppendFile &file);

// Appends one whole record in one write (a disk that fills or a signal that
// cuts the write short gets the rest in a further write). 0 on success.
int dos_append_record(const DosAppendFile &file, const char *record, size_t length);

// Closes the file and marks it not open; nothing when it is not open.
void dos_append_close(DosAppendFile *file);

// True when this thread's last dos_fopen that failed was refused by another
// stream's sharing mode, which may end; false when the file's permissions,
// the file system or the path refused it, which waiting does not change.
bool dos_sharing_violation();

// The reason a dos_fopen failed with `error`, for a person: "in use by
// another program" for a sharing violation, else the system's text.
const char *dos_open_failure_text(int error);

// dos_fopen for files that are read to their end: anything but a regular
// file (a device such as /dev/zero, a pipe, a directory) would never end or
// would block, and is refused before it is opened, with errno EINVAL.
FILE *dos_fopen_regular(const char *path, const char *mode, int share);

// The host descriptor under a stream from dos_fopen (or any stdio stream).
int dos_fileno(FILE *stream);

// Lock or unlock bytes [offset, offset + length) of the stream's file for
// this stream alone. 0 on success; -1 with errno EACCES when another stream
// holds an overlapping lock. Never waits. On a stream open for reading only
// the lock is a read lock: it excludes writers' locks but not other readers'.
int dos_lock(FILE *stream, uint32_t offset, uint32_t length);
int dos_unlock(FILE *stream, uint32_t offset, uint32_t length);

// Reads up to `length` bytes at `offset` of the stream's file without moving
// the stream: the count read (short only at the end of the file), or -1.
long dos_read_at(FILE *stream, void *buffer, size_t length, uint64_t offset);

// Where the stream's own file position stands after writing out what it
// holds: on an append stream, the end of this stream's last write, whatever
// other programs have appended since. -1 on failure.
long long dos_file_position(FILE *stream);

// Sets the file's length (DOS chsize), after writing out what the stream
// holds. 0 on success.
int dos_chsize(FILE *stream, uint64_t length);

// Flushes the stream and forces its data to the disk. 0 on success.
int dos_fsync(FILE *stream);

// Flushes the stream and starts writing its data to the disk without waiting,
// so that a later dos_fsync has less left to wait for. 0 on success.
int dos_start_writeback(FILE *stream);

// Gives the file under `to` the permission bits, and where the host allows it
// the owner and group, of the file under `from`, so that a file written to
// replace another stays usable by whoever used the old one. 0 on success.
int dos_copy_access(FILE *from, FILE *to);
// The same from the file a path names.
int dos_copy_access_from(const char *from_path, FILE *to);

// Creates a new, empty file in the directory of the file `path` names
// (following symbolic links), under a fresh name that nobody else can have
// taken or planted, and opens it "w+b". `target` receives the host path of
// the file `path` names, `temp` that of the new file, for a dos_replace of
// one by the other once the new file is written. nullptr on failure.
// The new file is held with an exclusive lock until it is closed, so that
// dos_remove_stale_beside can tell it from one a killed program left.
FILE *dos_create_beside(const char *path, std::string *target, std::string *temp);

// Removes the files that dos_create_beside made beside the file `path` names
// and that no open stream holds any more (left by a program killed before
// its rename). Other files, links and directories are left alone. Returns
// the number removed.
int dos_remove_stale_beside(const char *path);

// DOS packed file date and time: date = (year - 1980) << 9 | month << 5 | day,
// time = hour << 11 | minute << 5 | seconds / 2, in local time.
struct DosFileTime {
  uint16_t date;
  uint16_t time;
};
int dos_get_ftime(FILE *stream, DosFileTime *ft);
int dos_set_ftime(FILE *stream, const DosFileTime *ft);
DosFileTime dos_file_time_from_host(long long seconds_since_epoch);

// access(), remove() and rename() through the path resolver. dos_rename fails
// with EEXIST when the new name already exists, as DOS does.
bool dos_file_exists(const char *path);
int dos_remove(const char *path);
int dos_rename(const char *old_path, const char *new_path);

// Host-only helpers for a crash-safe swap of files: a second name for a file,
// a rename that replaces the target atomically, and a flush of the directory
// entries of the directory that holds a path.
int dos_link(const char *existing_path, const char *new_path);
int dos_replace(const char *old_path, const char *new_path);
int dos_sync_directory_of(const char *path);
