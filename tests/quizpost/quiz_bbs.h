// A small BBS installation on disk for the poster's tests, written byte by
// byte from the record layouts: system record, user files with both hashed
// indexes, WHOSON.DAT, MCONF.DAT, conference files, a response file and a
// configuration file; and the readers that check what a run left behind.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace quizbbs {

struct BbsSetup {
  std::string sysop = "Joe Sysop";
  // Users 1..n of USERS.DAT (the sysop among them), each in USERS.IDX.
  std::vector<std::string> users = {"Joe Sysop", "John Doe", "Pat Smith", "Mary Major"};
  // Aliases in ALIAS.IDX: {alias, user number}.
  std::vector<std::pair<std::string, uint16_t>> aliases = {{"Doc", 2}};
  // Names in WHOSON.DAT, one record per node.
  std::vector<std::string> on_node = {"", "Pat Smith", "John Doe", "Mary Major"};
  int conferences = 3;
  int32_t last_message_number = 40;  // in every conference record
  uint16_t window_minutes = 60;
  uint16_t message_total = 7;
  bool write_conference_files = true;  // empty .HDR and .TXT for each conference
};

// The name hash of the user indexes and message headers.
int32_t name_hash(const std::string &name);

// Seconds since the epoch of a UTC date and time "YYYY-MM-DD HH:MM:SS".
std::time_t utc(const std::string &when);

struct Message {
  std::string text;  // stored with a NUL after it
  int32_t number;
};

class QuizBbs {
 public:
  explicit QuizBbs(const BbsSetup &setup = BbsSetup{});

  const std::string &root() const { return root_; }
  std::string mwork(const std::string &name) const { return root_ + "/MWORK/" + name; }
  std::string conference_file(int conference, const char *extension) const;
  std::string response_path() const { return dir_ / "ANSWERS.TXT"; }
  std::string config_path() const { return dir_ / "QUIZPOST.CFG"; }

  // Writes the configuration file: NODE and QZPCONF first, so no other line
  // holding those words comes before them.
  void write_config(int node, int conference);
  void write_config_text(const std::string &text);
  // A configuration file of its own for a node, with its own response file.
  void write_config_file(const std::string &path, int node, int conference,
                         const std::string &response) const;
  // Writes the response file and gives it a modification time.
  void write_response(const std::string &bytes, std::time_t written);

  // Appends messages to a conference and sets its last_message_number to the
  // number of the last one.
  void add_messages(int conference, const std::vector<Message> &messages);

  // Runs the real quizpost on the configuration file with the clock at the
  // given UTC time (libfaketime), and extra environment entries.
  testkit::RunResult run_at(const std::string &when) const;
  // The environment of a run: UTC, libfaketime from that time on.
  static std::vector<std::string> clock_env(const std::string &when);
  // The same with the arguments given (none at all when empty).
  testkit::RunResult run_with(const std::string &when, const std::vector<std::string> &args,
                              const std::vector<std::string> &env = {}) const;

  // What the files hold now.
  std::string record(const std::string &file, size_t size, uint32_t n) const;
  int32_t last_message_number(int conference) const;
  uint16_t message_total() const;
  int16_t addressed_count(uint32_t user, int conference) const;
  std::vector<std::string> headers(int conference) const;  // 1024 bytes each
  std::string text_file(int conference) const;

  const BbsSetup &setup() const { return setup_; }

 private:
  void write_system_record();
  void write_users();
  void write_index(const std::string &path,
                   const std::vector<std::pair<std::string, uint16_t>> &entries);
  void write_whoson();
  void write_conferences();

  BbsSetup setup_;
  testkit::TempDir dir_;
  std::string root_;
};

// The bytes 0..n-1 of a record as they were written to the fixture's files
// before a run (for checking that a run kept them).
std::string fixture_conference_record(int conference, int32_t last_message_number);
std::string fixture_system_record(const BbsSetup &setup);
std::string fixture_user_record(const std::string &name, uint32_t number);

// Writes a file and gives it a modification time.
void write_dated(const std::string &path, const std::string &bytes, std::time_t written);

// Text of a field: up to its first NUL within the width.
std::string field(const std::string &record, size_t offset, size_t width);
uint32_t u32(const std::string &record, size_t offset);
uint16_t u16(const std::string &record, size_t offset);

// The console form of the poster's output when standard output is not a
// terminal: the title, then what follows it.
std::string title_block();

}  // namespace quizbbs
