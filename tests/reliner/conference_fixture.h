// A message conference on disk for the line fixer's tests: builds the MWORK
// files and a configuration file in a temporary directory, runs the real
// binary on them and reads the results back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/message_header.h"
#include "support/record_field.h"
#include "testkit/testkit.h"

namespace reliner_test {

// One message as stored: its text bytes (NUL included as the caller wants)
// and the text_length to store (-1: the size of `text`).
struct StoredMessage {
  std::string text;
  int64_t length = -1;
  int32_t number = 0;  // 0: its physical position times ten
  std::string subject = "Test subject";
};

inline std::string repeat(char c, size_t n) { return std::string(n, c); }

class Conference {
 public:
  explicit Conference(int number = 1) : number_(number) {
    testkit::make_dirs(dir_ / "MWORK");
    config_ = dir_ / "RELINER.CFG";
    testkit::write_file(config_, "; test configuration\nNODE1MAINDIRECTORY=" + dir_.path() + "\n");
  }

  const std::string &root() const { return dir_.path(); }
  const std::string &config() const { return config_; }

  // Path of the conference file with extension `ext` (HDR, TXT, P, T, BHD, BTX).
  std::string file(const std::string &ext) const {
    char base[16];
    std::snprintf(base, sizeof base, "M%04d.", number_);
    return dir_.path() + "/MWORK/" + base + ext;
  }

  // Writes the header and text files; texts go into the text file in
  // `storage` order (indexes into `messages`; empty: header order), with
  // `gap` junk bytes before each.
  void write(const std::vector<StoredMessage> &messages, std::vector<size_t> storage = {},
             size_t gap = 0) {
    if (storage.empty()) {
      for (size_t i = 0; i < messages.size(); ++i) storage.push_back(i);
    }
    std::string txt;
    std::vector<uint32_t> offsets(messages.size());
    for (size_t i : storage) {
      txt += repeat('#', gap);
      offsets[i] = static_cast<uint32_t>(txt.size());
      txt += messages[i].text;
    }
    std::string hdr;
    for (size_t i = 0; i < messages.size(); ++i) {
      const StoredMessage &m = messages[i];
      MessageHeader h{};
      field_set_text(h.bytes, message_header::from, "Ann Walker");
      field_set_text(h.bytes, message_header::to, "All");
      field_set_text(h.bytes, message_header::subject, m.subject);
      field_set_text(h.bytes, message_header::date_time, "12/21/96 23:59");
      field_set_u32(h.bytes, message_header::text_offset, offsets[i]);
      field_set_u32(h.bytes, message_header::text_length,
                    static_cast<uint32_t>(m.length < 0 ? m.text.size() : m.length));
      field_set_i32(h.bytes, message_header::message_number,
                    m.number != 0 ? m.number : static_cast<int32_t>((i + 1) * 10));
      hdr.append(reinterpret_cast<const char *>(h.bytes), MESSAGE_HEADER_SIZE);
    }
    testkit::write_file(file("HDR"), hdr);
    testkit::write_file(file("TXT"), txt);
  }

  testkit::RunResult run(std::vector<std::string> env = {}) const {
    testkit::RunOptions options;
    options.env = std::move(env);
    return testkit::run("reliner", {config_, std::to_string(number_)}, options);
  }

  // The headers of a header file, whole ones only.
  std::vector<MessageHeader> headers(const std::string &ext = "HDR") const {
    std::string bytes = testkit::read_file(file(ext));
    std::vector<MessageHeader> out(bytes.size() / MESSAGE_HEADER_SIZE);
    for (size_t i = 0; i < out.size(); ++i) {
      std::memcpy(out[i].bytes, bytes.data() + i * MESSAGE_HEADER_SIZE, MESSAGE_HEADER_SIZE);
    }
    return out;
  }

  // The text bytes a header names in the text file with extension `ext`.
  std::string text_of(const MessageHeader &h, const std::string &ext = "TXT") const {
    std::string bytes = testkit::read_file(file(ext));
    uint32_t offset = field_u32(h.bytes, message_header::text_offset);
    uint32_t length = field_u32(h.bytes, message_header::text_length);
    if (offset > bytes.size()) return "<offset past end>";
    return bytes.substr(offset, length);
  }

 private:
  int number_;
  testkit::TempDir dir_;
  std::string config_;
};

inline uint32_t text_offset(const MessageHeader &h) {
  return field_u32(h.bytes, message_header::text_offset);
}
inline uint32_t text_length(const MessageHeader &h) {
  return field_u32(h.bytes, message_header::text_length);
}

}  // namespace reliner_test
