// The two directions. U sends the named file to the caller (sz, sb, sx); D
// receives from the caller into a private directory beside the place asked
// for, and only a complete transfer is moved there, never over a file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/dos/dos_path.h"
#include "ttprot/ttprot.h"

namespace {

const char *sender_for(char protocol) {
  return protocol == 'Z' ? "sz" : protocol == 'Y' ? "sb" : "sx";
}

// Refuses before the transfer starts: the caller's program is told to stop.
int refuse(const std::string &what, const std::string &reason) {
  ttprot_message("%s: %s", what.c_str(), reason.c_str());
  ttprot_cancel_caller();
  return TTPROT_FAILED;
}

// Regular files the receiver left in `dir`, in name order.
std::vector<std::string> received_files(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent *e = readdir(d)) {
    struct stat st {};
    const std::string path = dir + "/" + e->d_name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void remove_tree(const std::string &dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

int ttprot_send(const TtprotRequest &request) {
  const std::string path = dos_host_path(request.file);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse("cannot send " + request.file, std::strerror(errno));
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) return refuse("cannot send " + request.file, "not a regular file");

  // Started in the file's directory with its bare name, so the caller is
  // offered the name alone and no option can be read from it.
  const int status = ttprot_run({sender_for(request.protocol), "-b", "--", dos_path_basename(path)},
                                dos_path_dirname(path), request.flow);
  if (status != 0) {
    if (status > 0) ttprot_message("sending %s failed (status %d)", request.file.c_str(), status);
    return TTPROT_FAILED;
  }
  return TTPROT_DONE;
}

int ttprot_receive(const TtprotRequest &request) {
  const std::string target = dos_host_path(request.file);
  struct stat st {};
  const bool into_directory = stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!into_directory && lstat(target.c_str(), &st) == 0) {
    return refuse(request.file, "the file already exists; nothing was received");
  }
  if (into_directory && request.protocol == 'X') {
    return refuse(request.file, "is a directory; Xmodem needs a file name");
  }

  const std::string dir = into_directory ? target : dos_path_dirname(target);
  std::string scratch = dir + "/.ttprot-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) {
    return refuse("cannot receive into " + dir, std::strerror(errno));
  }

  // lrzsz's restricted mode, twice: no paths outside its directory, no
  // subdirectories or hidden files, never an existing file changed.
  std::vector<std::string> argv;
  if (request.protocol == 'X')
    argv = {"rx", "-b", "-c", "-R", "-R", "xmodem.dat"};
  else
    argv = {request.protocol == 'Z' ? "rz" : "rb", "-b", "-R", "-R"};
  const int status = ttprot_run(argv, scratch, request.flow);
  if (status != 0) {
    if (status > 0) {
      ttprot_message("receiving %s failed (status %d); nothing was stored", request.file.c_str(),
                     status);
    }
    remove_tree(scratch);
    return TTPROT_FAILED;
  }

  const std::vector<std::string> names = received_files(scratch);
  int result = names.empty() ? TTPROT_FAILED : TTPROT_DONE;
  if (names.empty()) ttprot_message("the caller sent no file");
  for (const std::string &name : names) {
    // One file takes the name asked for; a batch keeps the caller's names.
    const std::string wanted = !into_directory && names.size() == 1 ? target : dir + "/" + name;
    const std::string stored = ttprot_store(scratch + "/" + name, wanted);
    if (stored.empty()) {
      ttprot_message("cannot store %s: %s", wanted.c_str(), std::strerror(errno));
      result = TTPROT_FAILED;
    } else if (stored != target) {
      ttprot_message("received %s", stored.c_str());
    }
  }
  remove_tree(scratch);
  return result;
}
