// doorconsole serve: the sysop's access token in the config directory, and
// the small text helpers of requests (cookies, queries, JSON strings).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doorconsole/serve.h"
#include "platform/host/host.h"

namespace {

// The token is one line in a file in the config directory: serve_token_load reads it, or makes it
// when missing, and refuses a directory or file with the wrong owner or mode. The other functions
// are helpers for requests and answers, where serve_query leans on serve_cookie for its parsing. A
// failed load returns false with *error filled; a failed lookup or random draw returns an empty
// string, which serve_same_secret does not accept.
constexpr const char *TOKEN_FILE = "console-token";
constexpr size_t TOKEN_BYTES = 32;

// A directory of this user's that nobody else may change, made 0700 when
// missing.
bool private_dir(const std::string &dir, std::string *error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in the directory's place is refused. 022 is
  // write permission for group and others: 0755 passes, 0775 does not.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 022) != 0) {
    *error = dir + " is not a directory of this user's that only this user may change";
    return false;
  }
  return true;
}

bool read_token(int fd, const std::string &path, std::string *token, std::string *error) {
  struct stat st {};
  // Asked of the open descriptor, so the file checked is the one read. With 077 no bit for group
  // or others may be set: 0600 passes, 0640 does not.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    *error = path + " is not a file of this user's with mode 0600";
    return false;
  }
  char buffer[256];
  const ssize_t n = host_retry([&] { return ::read(fd, buffer, sizeof buffer); });
  // A failed read leaves the token empty, and the length test below refuses it.
  token->assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  while (!token->empty() && (token->back() == '\n' || token->back() == '\r')) token->pop_back();
  if (token->size() < 32) {
    *error = path + " holds no token (32 characters or more); remove it for a new one";
    return false;
  }
  return true;
}

}  // namespace

std::string serve_config_dir() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // A relative path is passed over, as it would depend on the working directory.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/tribbs-suite";
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/tribbs-suite";
  return "";
}

bool serve_token_load(const std::string &dir, std::string *token, std::string *error) {
  if (dir.empty()) {
    *error = "neither XDG_CONFIG_HOME nor HOME names a directory for the token";
    return false;
  }
  // Makes the parent as well, one level up, since a new account may have no .config yet. Only dir
  // itself goes through private_dir.
  const size_t slash = dir.rfind('/');
  if (slash != 0 && slash != std::string::npos &&
      ::mkdir(dir.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
    *error = dir.substr(0, slash) + ": " + std::strerror(errno);
    return false;
  }
  if (!private_dir(dir, error)) return false;
  const std::string path = dir + "/" + TOKEN_FILE;
  // The second round reads a file that appeared between the failed open and the O_EXCL create.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      const bool ok = read_token(fd, path, token, error);
      ::close(fd);
      return ok;
    }
    // Only a missing file leads to a new one. Other failures, such as a symbolic link under that
    // name, keep their errno for the message at the end.
    if (errno != ENOENT) break;
    const int made =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
      if (errno == EEXIST) continue;  // another serve made it first
      break;
    }
    *token = serve_random_hex(TOKEN_BYTES);
    const std::string line = *token + "\n";
    const bool written = host_write_all(made, line.data(), line.size());
    ::close(made);
    // The unfinished file is removed, or the next start would find it and fail in read_token.
    if (!written || token->empty()) {
      ::unlink(path.c_str());
      *error = path + ": cannot write the token";
      return false;
    }
    return true;
  }
  *error = path + ": " + std::strerror(errno);
  return false;
}

std::string serve_random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    // getrandom may give fewer bytes than asked, so the loop goes on from where it stopped. A
    // failure gives up the whole string, not a shorter one.
    const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (const char c : raw) {
    // High half first: the byte 0xA7 becomes "a7". The cast keeps a signed char from going
    // negative.
    out += HEX[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += HEX[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

bool serve_same_secret(const std::string &a, const std::string &b) {
  // Two empty strings do not match, so a missing cookie cannot pass against an empty token.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Goes through all the bytes without stopping early, so the time taken does not show where the
    // first difference is.
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return differ == 0;
}

std::string serve_cookie(const std::string &header, const std::string &name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    size_t start = at;
    while (start < end && header[start] == ' ') ++start;
    const std::string pair = header.substr(start, end - start);
    // The '=' must come right after the name: for "t", the pair "tab=1" has 'a' there and is
    // passed over. The first match wins.
    if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 &&
        pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return "";
}

std::string serve_query(const std::string &target, const std::string &name) {
  const size_t question = target.find('?');
  if (question == std::string::npos) return "";
  // "/login?t=ab&x=1" becomes "t=ab;x=1" and gives "ab" for t. Percent escapes are left as they
  // are.
  std::string query = target.substr(question + 1);
  for (char &c : query) {
    if (c == '&') c = ';';  // then it reads as a cookie header does
  }
  return serve_cookie(query, name);
}

std::string serve_json_string(const std::string &text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      // Bytes from 0x80 up pass unchanged, so UTF-8 text stays whole.
      out += c;
    }
  }
  return out + "\"";
}
