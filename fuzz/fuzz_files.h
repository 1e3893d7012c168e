// Files for the harnesses that read through a path: one temporary file or
// directory per harness process, written afresh for every input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string fuzz_temp_file() {
  char name[] = "/tmp/fuzz-file-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  close(fd);
  return name;
}

inline std::string fuzz_temp_dir() {
  char name[] = "/tmp/fuzz-dir-XXXXXX";
  if (mkdtemp(name) == nullptr) std::abort();
  return name;
}

inline void fuzz_write(const std::string &path, const void *data, size_t size) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The whole file, or `missing` when it cannot be opened.
inline std::string fuzz_read(const std::string &path, const std::string &missing) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return missing;
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return bytes;
}
