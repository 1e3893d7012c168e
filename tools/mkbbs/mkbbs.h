// mkbbs: the options, the deterministic plan of a sample BBS (users,
// conferences, messages, file areas, nodes) and the writers of each part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_cli.h"

struct MkbbsOptions {
  std::string directory;  // host directory that becomes the BBS main directory
  char drive = 0;         // 'A'-'Z': write DOS-form paths X:\... rooted there
  uint32_t users = 40;
  uint32_t conferences = 3;
  uint32_t messages = 12;  // per conference
  uint32_t areas = 2;
  uint32_t files = 8;  // per file area
  uint32_t nodes = 2;
  uint64_t seed = 1;
  // The moment the sample is "made at": dates of messages and files, the
  // caller's birthday and the questionnaire answer.
  int year = 2026, month = 1, day = 15, hour = 22, minute = 15;
};

// Parses the command line; on failure prints the reason and usage to
// standard error and gives false.
bool mkbbs_parse_options(int argc, char **argv, MkbbsOptions *options);
void mkbbs_usage();
extern const CliProgram MKBBS_PROGRAM;  // what --help and --version say

// A small, fast and fully deterministic generator (splitmix64).
struct MkbbsRng {
  uint64_t state;
  uint64_t next();
  uint32_t below(uint32_t n);  // 0 .. n-1
};

struct PlannedUser {
  std::string name;
  std::string alias;     // empty: none in ALIAS.IDX
  std::string birthday;  // MM/DD/YY
  std::string location;
  std::string phone;
  uint16_t security = 10;
  uint8_t flags = 0;    // bits 0-7 of the user's flag field
  uint32_t posted = 0;  // messages sent, counted while planning messages
};

struct PlannedMessage {
  int32_t number;
  uint32_t from;  // user number
  uint32_t to;    // user number, 0: "All"
  std::string subject;
  std::string date_time;  // MM/DD/YY HH:MM
  std::string text;       // lines separated by CR, without the NUL
  bool long_lines;
};

struct PlannedConference {
  std::vector<PlannedMessage> messages;
  std::vector<uint16_t> addressed;  // per user (index user - 1)
};

struct PlannedFile {
  std::string name;
  uint32_t size;
  uint32_t listed_size;   // the size written in the listing
  std::string size_text;  // the listing's size word (usually listed_size)
  bool listed;            // a line in the listing
  bool present;           // a file in the directory
  std::string description;
  long long mtime;
};

struct PlannedArea {
  std::string name;
  std::string directory_name;  // below FILES
  std::vector<PlannedFile> files;
};

struct MkbbsPlan {
  MkbbsOptions options;
  std::vector<PlannedUser> users;  // user n is users[n - 1]
  std::vector<PlannedConference> conferences;
  std::vector<PlannedArea> areas;
  std::vector<uint32_t> node_users;  // user on node n (index n - 1), 0 nobody
  uint32_t message_total = 0;
  long long now = 0;  // the options' moment as host time
};

inline constexpr const char *MKBBS_BBS_NAME = "Sample TriBBS";
inline constexpr const char *MKBBS_SYSOP = "Joe Sysop";
inline constexpr uint32_t MKBBS_MAX_USERS = 30000;

MkbbsPlan mkbbs_plan(const MkbbsOptions &options);

// Paths of the sample as the BBS and the programs see them: host form below
// the directory, or DOS form on the chosen drive. `relative` uses "\".
std::string mkbbs_bbs_path(const MkbbsOptions &options, const std::string &relative);
// The same place as a host path, for mkbbs's own plain file writes.
std::string mkbbs_host_path(const MkbbsOptions &options, const std::string &relative);
// Name of node n's directory below the main directory ("LINE1" ...; a name
// without "NODE" so that the NODE keyword never matches a path).
std::string mkbbs_node_name(uint32_t node);
// MM/DD/YY HH:MM of a host time.
std::string mkbbs_date_time(long long when);

// The writers, each for one group of files; every data file goes through
// the data library with its settings pointed at the sample.
void mkbbs_write_system(const MkbbsPlan &plan);
void mkbbs_write_users(const MkbbsPlan &plan);
void mkbbs_write_messages(const MkbbsPlan &plan);
void mkbbs_write_file_areas(const MkbbsPlan &plan);
void mkbbs_write_nodes(const MkbbsPlan &plan);
void mkbbs_write_texts(const MkbbsPlan &plan);

// Plain file helpers: a whole file written at once (parent directories
// made), and a host modification time.
void mkbbs_write_file(const std::string &host_path, const std::string &bytes);
void mkbbs_set_mtime(const std::string &host_path, long long when);
void mkbbs_make_dirs(const std::string &host_path);
