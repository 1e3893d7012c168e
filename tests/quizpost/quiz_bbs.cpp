// Writing the test installation and reading it back.
#include "quiz_bbs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace quizbbs {

namespace {

// Slots are numbered from 1 to this count, and name_hash reduces by the same number, written there
// as a literal. The two must change together, or names land in the wrong slots.
constexpr uint32_t INDEX_SLOTS = 65521;
constexpr size_t INDEX_RECORD = 65;

// Stores the low byte first whatever the host's byte order: 1000 (0x03E8) becomes E8 03. The
// record must already be at least at + 2 bytes long.
void put16(std::string &r, size_t at, uint16_t v) {
  r[at] = static_cast<char>(v & 0xFF);
  r[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string &r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Adds no terminator and checks no bounds. The records start out zero-filled, so the byte after
// the text serves as its NUL; the text must fit before the next field.
void put_text(std::string &r, size_t at, const std::string &text) {
  std::memcpy(r.data() + at, text.data(), text.size());
}

// Opened without O_TRUNC, so the records around the written range keep their bytes. A short write
// counts as a failure.
void write_at(const std::string &path, off_t offset, const std::string &bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    throw std::runtime_error("cannot write " + path);
  }
  ::close(fd);
}

// A range that runs past the end of the file gives an empty string, never a partial record.
std::string read_at(const std::string &path, off_t offset, size_t size) {
  std::string all = testkit::read_file(path);
  if (static_cast<size_t>(offset) + size > all.size()) return {};
  return all.substr(static_cast<size_t>(offset), size);
}

}  // namespace

// Reads the name as a base-256 number modulo 65521, with a-z folded to A-Z so that case makes no
// difference. "Doc" goes 68, then 68 * 256 + 79 = 17487, then 17487 * 256 + 67 = 4476739, which
// leaves 21311. The remainder stays below 65521 in magnitude, so the next multiplication cannot
// overflow 32 bits.
int32_t name_hash(const std::string &name) {
  int32_t h = 0;
  for (char ch : name) {
    auto b = static_cast<uint8_t>(ch);
    if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 32);
    // Byte 0xFF counts as -1, so the result can be negative: a name of that single byte hashes to
    // -1.
    int32_t value = b == 0xFF ? -1 : b;
    h = (h * 256 + value) % 65521;
  }
  return h;
}

// timegm reads the fields as UTC, so the time zone of the machine running the tests has no effect.
std::time_t utc(const std::string &when) {
  std::tm t{};
  if (strptime(when.c_str(), "%Y-%m-%d %H:%M:%S", &t) == nullptr) {
    throw std::runtime_error("bad time " + when);
  }
  return timegm(&t);
}

// A field without a NUL comes back at full width. An offset beyond the end of the record makes
// substr throw.
std::string field(const std::string &record, size_t offset, size_t width) {
  std::string f = record.substr(offset, width);
  size_t nul = f.find('\0');
  return nul == std::string::npos ? f : f.substr(0, nul);
}
// Reverses put32 by starting from the highest byte. The cast to uint8_t keeps bytes of 0x80 and
// above from being sign-extended into the upper bits.
uint32_t u32(const std::string &r, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(r[at + i]);
  return v;
}
uint16_t u16(const std::string &r, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(r[at]) |
                               (static_cast<uint8_t>(r[at + 1]) << 8));
}

// The number at 1431 is the one message_total() reads back. The 0xFF and 0xAA runs are nonzero
// filler, so a run that clears or shifts those bytes shows up in a comparison.
std::string fixture_system_record(const BbsSetup &setup) {
  std::string r(4096, '\0');
  put_text(r, 81, "Test BBS");
  put_text(r, 122, setup.sysop);
  put_text(r, 203, "SCAN.EXE %F /ALL /NOMEM");
  put16(r, 1427, 4);
  put16(r, 1431, setup.message_total);
  put16(r, 1437, 60);
  put16(r, 1447, setup.window_minutes);
  for (int i = 0; i < 10; ++i) r[1461 + i] = static_cast<char>(0xFF);
  for (size_t i = 1471; i < 4096; ++i) r[i] = static_cast<char>(0xAA);
  return r;
}

std::string fixture_user_record(const std::string &name, uint32_t number) {
  std::string r(1024, '\0');
  put_text(r, 0, name);
  // The pattern depends on the user number, so a record written to another user's place can be
  // told apart.
  for (size_t i = 100; i < 300; ++i) r[i] = static_cast<char>((i + number) & 0x7F);
  put_text(r, 355, "01/01/90");
  put32(r, 448, 5 + number);
  for (int i = 0; i < 10; ++i) r[458 + i] = static_cast<char>(0xFF);
  for (size_t i = 468; i < 1024; ++i) r[i] = static_cast<char>(0x33);
  return r;
}

// The first 47 bytes vary with the conference, so swapped records are noticeable. Offset 47 holds
// the counter that last_message_number() reads and add_messages() updates.
std::string fixture_conference_record(int conference, int32_t last_message_number) {
  std::string r(1024, '\0');
  for (size_t i = 0; i < 47; ++i) r[i] = static_cast<char>((i * 7 + conference) & 0xFF);
  put32(r, 47, static_cast<uint32_t>(last_message_number));
  r[51] = 0x12;
  r[52] = 0x34;
  for (int i = 0; i < 10; ++i) r[53 + i] = static_cast<char>(0xFF);
  for (size_t i = 63; i < 1024; ++i) r[i] = static_cast<char>(0x55);
  return r;
}

// dir_ is declared before root_, so the temporary directory exists when root_ takes its path.
// MWORK has to be made before the writers below put files in it.
QuizBbs::QuizBbs(const BbsSetup &setup) : setup_(setup), root_(dir_ / "BBS") {
  testkit::make_dirs(root_ + "/MWORK");
  write_system_record();
  write_users();
  write_whoson();
  write_conferences();
  testkit::write_file(mwork("FAREA.DAT"), std::string(4096, '\0'));
}

void QuizBbs::write_system_record() {
  testkit::write_file(root_ + "/SYSDAT1.DAT", fixture_system_record(setup_));
}

// A user's number is the position in setup_.users counted from 1, and both the record order and
// USERS.IDX follow it. Alias numbers come straight from the setup and must match those positions.
void QuizBbs::write_users() {
  std::string users;
  std::vector<std::pair<std::string, uint16_t>> entries;
  for (size_t i = 0; i < setup_.users.size(); ++i) {
    users += fixture_user_record(setup_.users[i], static_cast<uint32_t>(i + 1));
    entries.emplace_back(setup_.users[i], static_cast<uint16_t>(i + 1));
  }
  testkit::write_file(mwork("USERS.DAT"), users);
  write_index(mwork("USERS.IDX"), entries);
  write_index(mwork("ALIAS.IDX"), setup_.aliases);

  std::string spm;
  // One 13-byte record per user and conference, with the conference changing fastest;
  // addressed_count() relies on this order. The starting count is user * 10 + conference, so user
  // 2 in conference 1 starts at 21.
  for (size_t u = 1; u <= setup_.users.size(); ++u) {
    for (int c = 1; c <= setup_.conferences; ++c) {
      std::string r(13, '\0');
      for (int i = 0; i < 8; ++i) r[i] = static_cast<char>(0x40 + i);
      put16(r, 8, static_cast<uint16_t>(u * 10 + static_cast<size_t>(c)));
      r[10] = 0x61;
      r[11] = 0x62;
      r[12] = static_cast<char>(0xFF);
      spm += r;
    }
  }
  testkit::write_file(mwork("USERS.SPM"), spm);
  testkit::write_file(mwork("USERS.SPF"), std::string(setup_.users.size(), '\x01'));
}

void QuizBbs::write_index(const std::string &path,
                          const std::vector<std::pair<std::string, uint16_t>> &entries) {
  // All 65521 slots, mostly holes; names go to their home slot or the next
  // free one, as the BBS stores them.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Extending the emptied file gives it its full 65521 * 65 = 4258865 bytes at once, and slots not
  // written later read as zeros.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(INDEX_SLOTS) * INDEX_RECORD) != 0) {
    throw std::runtime_error("cannot size " + path);
  }
  ::close(fd);
  // The extra element lets slots be indexed from 1. An empty string marks a free slot, so the
  // entries need nonempty names.
  std::vector<std::string> taken(INDEX_SLOTS + 1);
  for (const auto &[name, number] : entries) {
    // The cast to unsigned keeps a negative hash from giving a negative slot. "Doc" hashes to
    // 21311 and takes slot 21312, at byte 21311 * 65 = 1385215. The probing below wraps from the
    // last slot to 1 and ends only while a slot is free.
    uint32_t slot = static_cast<uint32_t>(name_hash(name)) % INDEX_SLOTS + 1;
    while (!taken[slot].empty()) slot = slot == INDEX_SLOTS ? 1 : slot + 1;
    taken[slot] = name;
    std::string r(INDEX_RECORD, '\0');
    put_text(r, 0, name);
    put16(r, 61, number);
    write_at(path, static_cast<off_t>(slot - 1) * INDEX_RECORD, r);
  }
}

// A record's position is its node number, so an empty name still gets a zeroed record to keep the
// later nodes in place.
void QuizBbs::write_whoson() {
  std::string whoson;
  for (const std::string &name : setup_.on_node) {
    std::string r(4096, '\0');
    put_text(r, 0, name);
    whoson += r;
  }
  testkit::write_file(mwork("WHOSON.DAT"), whoson);
}

void QuizBbs::write_conferences() {
  std::string mconf;
  for (int c = 1; c <= setup_.conferences; ++c) {
    mconf += fixture_conference_record(c, setup_.last_message_number);
    if (setup_.write_conference_files) {
      testkit::write_file(conference_file(c, "HDR"), "");
      testkit::write_file(conference_file(c, "TXT"), "");
    }
  }
  testkit::write_file(mwork("MCONF.DAT"), mconf);
}

// The number is padded to four digits: conference 2 with "HDR" gives M0002.HDR.
std::string QuizBbs::conference_file(int conference, const char *extension) const {
  char name[32];
  std::snprintf(name, sizeof name, "M%04d.%s", conference, extension);
  return mwork(name);
}

void QuizBbs::write_config(int node, int conference) {
  write_config_file(config_path(), node, conference, response_path());
}

// The directory line is written as NODE1 whatever the node, so configurations for different nodes
// all lead to the same installation.
void QuizBbs::write_config_file(const std::string &path, int node, int conference,
                                const std::string &response) const {
  testkit::write_file(
      path, "NODE=" + std::to_string(node) + "\r\nQZPCONF=" + std::to_string(conference) +
                "\r\nNODE1MAINDIRECTORY=" + root_ + "\r\nRESPONSEFILE=" + response + "\r\n");
}

void QuizBbs::write_config_text(const std::string &text) {
  testkit::write_file(config_path(), text);
}

void QuizBbs::write_response(const std::string &bytes, std::time_t written) {
  write_dated(response_path(), bytes, written);
}

// The date is set after the content, since writing would move the modification time back to the
// present.
void write_dated(const std::string &path, const std::string &bytes, std::time_t written) {
  testkit::write_file(path, bytes);
  timespec times[2] = {{written, 0}, {written, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot date " + path);
  }
}

void QuizBbs::add_messages(int conference, const std::vector<Message> &messages) {
  std::string hdr_path = conference_file(conference, "HDR");
  std::string txt_path = conference_file(conference, "TXT");
  // A missing file counts as empty, so this also works when the setup left the conference files
  // out.
  std::string headers = testkit::file_exists(hdr_path) ? testkit::read_file(hdr_path) : "";
  std::string texts = testkit::file_exists(txt_path) ? testkit::read_file(txt_path) : "";
  for (const Message &m : messages) {
    std::string h(1024, '\0');
    put_text(h, 0, "Some Caller");
    put_text(h, 61, setup_.sysop);
    put_text(h, 122, "Hello");
    put_text(h, 264, "03/01/26 10:00");
    // The offset is taken before the text is appended, and the length includes the NUL. After a
    // 14-character text at offset 0 with length 15, the next one starts at 15.
    put32(h, 295, static_cast<uint32_t>(texts.size()));
    put32(h, 299, static_cast<uint32_t>(m.text.size() + 1));
    put32(h, 303, static_cast<uint32_t>(m.number));
    put32(h, 315, static_cast<uint32_t>(name_hash(setup_.sysop)));
    headers += h;
    texts += m.text;
    texts += '\0';
  }
  testkit::write_file(hdr_path, headers);
  testkit::write_file(txt_path, texts);
  // Reads the record and writes it back with only the counter changed. The last message's number
  // is used, not the highest, so callers list messages in ascending order. The system total and
  // USERS.SPM are left alone.
  if (!messages.empty()) {
    std::string r = record(mwork("MCONF.DAT"), 1024, static_cast<uint32_t>(conference));
    put32(r, 47, static_cast<uint32_t>(messages.back().number));
    write_at(mwork("MCONF.DAT"), static_cast<off_t>(conference - 1) * 1024, r);
  }
}

// The time zone is fixed because the faked time is given as local time. The link-order check is
// turned off because a preloaded library comes ahead of the AddressSanitizer runtime, which would
// otherwise refuse to start.
std::vector<std::string> QuizBbs::clock_env(const std::string &when) {
  // File times stay real: the response file's date is set by the test.
  return {"TZ=UTC", std::string("LD_PRELOAD=") + FAKETIME_LIBRARY, "FAKETIME=@" + when,
          "NO_FAKE_STAT=1", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1"};
}

testkit::RunResult QuizBbs::run_at(const std::string &when) const {
  return run_with(when, {config_path()});
}

// The extra entries are added after those of clock_env. The configuration path is not added here;
// run_at passes it as the sole argument.
testkit::RunResult QuizBbs::run_with(const std::string &when, const std::vector<std::string> &args,
                                     const std::vector<std::string> &env) const {
  testkit::RunOptions options;
  options.env = clock_env(when);
  options.env.insert(options.env.end(), env.begin(), env.end());
  return testkit::run("quizpost", args, options);
}

// Records count from 1, so n must not be 0. One past the end of the file comes back empty.
std::string QuizBbs::record(const std::string &file, size_t size, uint32_t n) const {
  return read_at(file, static_cast<off_t>(n - 1) * static_cast<off_t>(size), size);
}

int32_t QuizBbs::last_message_number(int conference) const {
  std::string r = record(mwork("MCONF.DAT"), 1024, static_cast<uint32_t>(conference));
  return static_cast<int32_t>(u32(r, 47));
}

uint16_t QuizBbs::message_total() const {
  return u16(testkit::read_file(root_ + "/SYSDAT1.DAT"), 1431);
}

// Mirrors the order write_users() stores: with 3 conferences, user 2 in conference 1 is record 3 *
// 1 + 1 = 4.
int16_t QuizBbs::addressed_count(uint32_t user, int conference) const {
  uint32_t n =
      static_cast<uint32_t>(setup_.conferences) * (user - 1) + static_cast<uint32_t>(conference);
  return static_cast<int16_t>(u16(record(mwork("USERS.SPM"), 13, n), 8));
}

// Bytes after the last whole header are left out, so a torn header has to be detected from the
// file size, as the crash test does.
std::vector<std::string> QuizBbs::headers(int conference) const {
  std::string path = conference_file(conference, "HDR");
  std::vector<std::string> out;
  if (!testkit::file_exists(path)) return out;
  std::string all = testkit::read_file(path);
  for (size_t at = 0; at + 1024 <= all.size(); at += 1024) out.push_back(all.substr(at, 1024));
  return out;
}

std::string QuizBbs::text_file(int conference) const {
  std::string path = conference_file(conference, "TXT");
  return testkit::file_exists(path) ? testkit::read_file(path) : "";
}

// Each text line is a square, a space, 58 columns, a space and a square, matching the 62 squares
// of the frame. A square is three bytes in UTF-8, so widths count characters, not bytes. Text must
// not exceed 58 bytes, or the unsigned padding length wraps around.
std::string title_block() {
  const std::string square = "\xE2\x96\xA0";
  std::string frame;
  for (int i = 0; i < 62; ++i) frame += square;
  auto line = [&](const std::string &text) {
    std::string padded = text + std::string(58 - text.size(), ' ');
    return square + " " + padded + " " + square + "\r\n";
  };
  return frame + "\r\n" + line("QuizPost 3.0 for TriBBS 10.0") +
         line("Posts questionnaire answers to a message conference") + frame + "\r\n";
}

}  // namespace quizbbs
