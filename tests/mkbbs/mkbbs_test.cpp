// mkbbs writes a whole sample BBS; these tests run the real program and read
// its files back with the data library, the configuration reader and plain
// byte checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbsdata/bbs_data.h"
#include "bbsdata/file_area_records.h"
#include "bbsdata/name_hash.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/system_record.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "support/conference_record.h"
#include "support/config.h"
#include "support/message_header.h"
#include "testkit/param_name.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// Runs mkbbs into temporary folders and checks that the files it writes agree with each other. One
// fixture builds a sample for a whole suite; its tests then open that sample through the data
// library or read raw bytes, walking indexes, message headers, listings and drop files and
// comparing the counters kept in one file with what is found in another. The library's state is
// global, so a test resets it, names the main directory, opens files and closes them again. The
// plain tests at the end build samples of their own for seeds, a DOS drive and refused arguments.
std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // With no CR LF left, the rest is the last line, and start passes the end and stops the loop.
    // "a\r\nb" gives "a" and "b"; "a\r\n" gives just "a", with no empty line after it.
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// Every file below a directory with its bytes, by relative path.
std::map<std::string, std::string> tree_contents(const std::string &root) {
  std::map<std::string, std::string> files;
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    // Directories are passed over, so an empty one does not show in a comparison of two trees.
    if (e.is_regular_file()) {
      files[fs::relative(e.path(), root).string()] = testkit::read_file(e.path().string());
    }
  }
  return files;
}

// Stands in for the library's error hook. It records a failure and returns, so the test goes on;
// the format is shown as it is, without its arguments filled in.
int keep_going(const char *format, ...) {
  ADD_FAILURE() << "data library error: " << format;
  return 0;
}

// The sample is costly to build and is made once per suite, while the library is set up afresh for
// each test. A derived fixture counts as a suite of its own and gets a new sample through the same
// static members, which works because teardown has cleared them by then.
class MkbbsSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir();
    root_ = *dir_ / "bbs";
    // The message option counts per conference: 4 conferences of 9 messages give the 36 in the
    // summary line below.
    const auto r = testkit::run("mkbbs", {"--users=60", "--conferences=4", "--messages=9",
                                          "--areas=3", "--files=9", "--nodes=3", root_});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("60 users, 4 conferences, 36 messages, 3 file areas, 3 nodes"),
              std::string::npos)
        << r.out;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The order matters to the tests: state left by an earlier test goes first, then the hook and
    // the directory are set, and only then does the test body open files.
    bbs_data_reset();
    error_hook = keep_going;  // a failure must not end the tests
    bbs_data_set_directory(main_directory, root_.c_str());
  }
  void TearDown() override { bbs_data_close_all(); }

  static std::string file(const std::string &relative) {
    return testkit::read_file(root_ + "/" + relative);
  }
  static std::string value(const std::string &config, const char *keyword) {
    char v[CONFIG_VALUE_SIZE] = {};
    // An EXPECT, because an ASSERT cannot return from a function that yields a value. After a
    // failed lookup the caller still gets a string, and the test carries on.
    EXPECT_EQ(config_lookup((root_ + "/CFG/" + config).c_str(), keyword, v), CONFIG_FOUND)
        << config << " " << keyword;
    return v;
  }

  // Static, since googletest makes a new fixture object for each test and the suite's setup has no
  // object at all.
  static testkit::TempDir *dir_;
  static std::string root_;
};

testkit::TempDir *MkbbsSample::dir_ = nullptr;
std::string MkbbsSample::root_;

TEST_F(MkbbsSample, EveryUserIsFoundByNameAndAliasAsTheBbsProbes) {
  bbs_data_open();
  ASSERT_EQ(users_count(), 60U);
  EXPECT_EQ(index_count(users_idx), INDEX_SLOTS);
  EXPECT_EQ(index_count(alias_idx), INDEX_SLOTS);
  EXPECT_EQ(conference_count, 4);
  EXPECT_EQ(file_area_count, 3);
  int aliases = 0;
  for (uint32_t n = 1; n <= 60; ++n) {
    users_read(n);
    const std::string name = field_text(users_file.record, user_record::name);
    ASSERT_FALSE(name.empty());
    // User numbers start at 1. Two users of the same name would fail here too, because one lookup
    // cannot return both numbers.
    EXPECT_EQ(user_find(name.c_str()), static_cast<int32_t>(n)) << name;
  }
  // Every alias entry leads back to its user, and sits on its probe chain.
  const std::string alias_bytes = file("MWORK/ALIAS.IDX");
  for (uint32_t s = 1; s <= INDEX_SLOTS; ++s) {
    // Slots count from 1 but bytes from 0, so slot 1 starts at offset 0 and slot 3 at twice the
    // record size.
    const char *slot = alias_bytes.data() + (s - 1) * INDEX_RECORD_SIZE;
    // A zero first byte marks a free slot.
    if (slot[0] == '\0') continue;
    ++aliases;
    // The user number is stored low byte first; the casts keep bytes above 127 from turning
    // negative. Bytes 0x2C and 0x01 give 44 + 256 = 300.
    const uint16_t number = static_cast<uint8_t>(slot[61]) | (static_cast<uint8_t>(slot[62]) << 8);
    EXPECT_EQ(index_find(alias_idx, slot), s);
    EXPECT_EQ(user_find(slot), number) << slot;
  }
  EXPECT_GE(aliases, 3);
  EXPECT_EQ(user_find("Night Owl"), 4);  // node 2's caller, known there by alias
  users_read(2);
  // Only month and day are compared; the year is left open.
  EXPECT_EQ(field_text(users_file.record, user_record::birthday).substr(0, 6), "01/15/");
}

TEST_F(MkbbsSample, ConferencesAndCountersAgreeWithTheMessages) {
  bbs_data_open();
  // Collects authors over all conferences, whereas "addressed" below starts empty for each one.
  // Looking up a name that is in neither map yields 0, which is the count then expected of that
  // user.
  std::map<std::string, uint32_t> posted;
  int long_line_messages = 0;
  for (int c = 1; c <= 4; ++c) {
    mconf_open();
    mconf_read(static_cast<uint32_t>(c));
    // Kept until the headers have been walked, then compared with the number of the last message.
    const int32_t last = field_i32(mconf_file.record, conference_record::last_message_number);
    mconf_close();
    msg_hdr_open(c);
    ASSERT_EQ(msg_hdr_count(), 9U);
    char name[8];
    std::snprintf(name, sizeof name, "M%04d", c);
    const std::string text = file(std::string("MWORK/") + name + ".TXT");
    std::map<std::string, int> addressed;
    int32_t previous = 0;
    uint32_t expected_offset = 0;
    for (uint32_t k = 1; k <= 9; ++k) {
      msg_hdr_read(k);
      const uint8_t *h = msg_hdr_file.record;
      const int32_t number = field_i32(h, message_header::message_number);
      // Numbers must rise, but gaps between them are allowed.
      EXPECT_GT(number, previous);
      previous = number;
      const std::string to = field_text(h, message_header::to);
      EXPECT_EQ(field_i32(h, message_header::to_hash), name_hash(to.c_str()));
      ++addressed[to];
      ++posted[field_text(h, message_header::from)];
      const uint32_t offset = field_u32(h, message_header::text_offset);
      const uint32_t length = field_u32(h, message_header::text_length);
      // Texts lie end to end in header order. Lengths of 100 and 50 would need offsets 0 and 100,
      // and a file of exactly 150 bytes, which the check after the loop demands.
      EXPECT_EQ(offset, expected_offset);
      expected_offset += length;
      // Stops the test before the reads below could run past the end of the text.
      ASSERT_LE(offset + length, text.size());
      EXPECT_EQ(text[offset + length - 1], '\0');
      // The stored length includes the closing zero byte, so the body is one byte shorter.
      const std::string body = text.substr(offset, length - 1);
      // Lines within a body end in a bare CR, which is why the split below uses '\r' and not CR
      // LF.
      EXPECT_EQ(body.find('\n'), std::string::npos);
      size_t longest = 0;
      std::istringstream lines(body);
      for (std::string line; std::getline(lines, line, '\r');)
        longest = std::max(longest, line.size());
      if (longest > 72) ++long_line_messages;
      EXPECT_EQ(field_text(h, message_header::date_time).size(), 14U);
    }
    EXPECT_EQ(expected_offset, text.size());
    EXPECT_EQ(previous, last);
    msg_hdr_close();
    // USERS.SPM holds, per user, the messages addressed to them here.
    users_spm_open();
    for (uint32_t u = 1; u <= 60; ++u) {
      users_read(u);
      const std::string user = field_text(users_file.record, user_record::name);
      // Records are grouped by user, one for each conference within the group. With 4 conferences,
      // user 3 in conference 2 has record 4 * 2 + 2 = 10.
      users_spm_read(conference_count * (u - 1) + static_cast<uint32_t>(c));
      EXPECT_EQ(field_i16(users_spm_file.record, user_conference_record::addressed),
                addressed[user])
          << user;
    }
  }
  // At least 12 of the 36 messages must have a line over 72 characters; the spread over
  // conferences is not checked.
  EXPECT_GE(long_line_messages, 4 * 3);
  // This needs a second pass: the totals by author are complete only after the last conference.
  for (uint32_t u = 1; u <= 60; ++u) {
    users_read(u);
    const std::string user = field_text(users_file.record, user_record::name);
    EXPECT_EQ(field_u32(users_file.record, user_record::messages_posted), posted[user]) << user;
  }
  EXPECT_EQ(users_spf_count(), 60U);
}

TEST_F(MkbbsSample, SystemNodesAndWhosOn) {
  bbs_data_open();
  const uint8_t *sys = sysdat1_file.record;
  EXPECT_EQ(field_text(sys, system_record::bbs_name), "Sample TriBBS");
  EXPECT_EQ(field_text(sys, system_record::sysop_name), "Joe Sysop");
  EXPECT_EQ(field_u16(sys, system_record::node_count), 3);
  // The system record's total must match 4 conferences of 9 messages.
  EXPECT_EQ(field_u16(sys, system_record::message_total), 36);
  EXPECT_EQ(field_u16(sys, system_record::window_minutes), 60);
  EXPECT_EQ(user_find("Joe Sysop"), 1);
  for (int n = 1; n <= 3; ++n) {
    const std::string node = "LINE" + std::to_string(n);
    const std::string rec = file(node + "/NODE.DAT");
    // Fatal on a wrong size, since the next check reads byte 159 directly.
    ASSERT_EQ(rec.size(), 4096U);
    EXPECT_EQ(static_cast<uint8_t>(rec[159]), n);
    // A host path with forward slashes, closed by one backslash. Only this prefix of the file is
    // compared, not what follows it.
    const std::string node_path =
        root_ + "/" + node + "\\";  // NOLINT(performance-inefficient-string-concatenation)
    EXPECT_EQ(file(node + "/SYSDAT2.DAT").substr(0, node_path.size()), node_path);
    EXPECT_EQ(file(node + "/NWORK/DOORS.TMP").size(), 42U);
  }
  whoson_open();
  const std::pair<uint32_t, const char *> on[] = {{1, "Carol Stone"}, {2, "Night Owl"}};
  for (const auto &[node, name] : on) {
    whoson_read(node);
    EXPECT_EQ(field_text(whoson_file.record, whoson_record::name), name);
    EXPECT_EQ(field_u16(whoson_file.record, whoson_record::write_position),
              field_u16(whoson_file.record, whoson_record::read_position));
  }
  whoson_close();
  EXPECT_EQ(file("MWORK/NETWORK.DAT").size(), 256U);
}

TEST_F(MkbbsSample, FileAreasListSomeSizesWrongly) {
  farea_open();
  ASSERT_EQ(farea_count(), 3U);
  int wrong = 0, right = 0, unlisted = 0, missing = 0;
  for (uint32_t a = 1; a <= 3; ++a) {
    farea_read(a);
    const std::string directory = field_text(farea_file.record, file_area_record::directory);
    const std::string listing = field_text(farea_file.record, file_area_record::listing);
    EXPECT_NE(directory.back(), '\\');
    EXPECT_FALSE(field_text(farea_file.record, file_area_record::name).empty());
    std::map<std::string, std::string> listed;
    for (const std::string &line : split_lines(testkit::read_file(listing))) {
      const size_t blank = line.find(' ');
      // The search for ".ZIP" runs backwards from the first blank, so only lines whose first word
      // holds it count as entries; a ".ZIP" later in a description does not.
      if (blank == std::string::npos || line.rfind(".ZIP", blank) == std::string::npos) continue;
      // The size is right-aligned in the seven columns from 14 on. It stays text once the blanks
      // are cut, so "12,345" can never equal a file size printed as "12345" and counts as wrong.
      std::string size = line.substr(14, 7);
      size.erase(0, size.find_first_not_of(' '));
      listed[line.substr(0, blank)] = size;
      // A full eight-letter name with its extension fills columns 0 to 11, the tightest case, and
      // must still leave a blank before the size.
      if (line.find(".ZIP") == 8) {
        EXPECT_EQ(line[13], ' ') << line;
      }
    }
    std::set<std::string> present;
    // Each file on disk falls into exactly one of three groups: unlisted, right or wrong. Names
    // listed without a file are counted separately after this loop.
    for (const auto &e : fs::directory_iterator(directory)) {
      const std::string name = e.path().filename().string();
      present.insert(name);
      if (listed.count(name) == 0) {
        ++unlisted;
      } else if (listed[name] == std::to_string(e.file_size())) {
        ++right;
      } else {
        ++wrong;
      }
    }
    for (const auto &[name, size] : listed) missing += present.count(name) == 0 ? 1 : 0;
  }
  EXPECT_GE(wrong, 2 * 3);  // every fourth size off, and a size word "12,345"
  EXPECT_GE(right, 3 * 3);
  // These two totals are exact, the two above are lower bounds; all four are summed over the three
  // areas.
  EXPECT_EQ(unlisted, 3);
  EXPECT_EQ(missing, 3);
}

TEST_F(MkbbsSample, ConfigurationsAndTheResponseFile) {
  EXPECT_EQ(value("QUIZPOST.CFG", "NODE"), "1");
  EXPECT_EQ(value("QUIZPOST.CFG", "NODE1MAINDIRECTORY"), root_);
  EXPECT_EQ(value("QUIZPOST.CFG", "QZPCONF"), "1");
  EXPECT_EQ(value("CAKEDAY.CFG", "NODE"), "1");
  EXPECT_EQ(value("RELINER.CFG", "NODE1MAINDIRECTORY"), root_);
  EXPECT_EQ(value("AREATALLY.CFG", "NODE1MAINDIRECTORY"), root_);
  const std::string greet = value("CAKEDAY.CFG", "CAKEDAYFILE");
  EXPECT_NE(testkit::read_file(greet).find("@FIRST@"), std::string::npos);
  // This configuration is read by line position and not by keyword, so value() does not serve
  // here.
  const auto header = split_lines(file("CFG/PAGEWAVE.CFG"));
  ASSERT_EQ(header.size(), 5U);
  EXPECT_EQ(header[0], "TRIBBS");
  EXPECT_EQ(header[1], root_ + "/LINE1");
  // The pager's transfer scripts, byte for byte (a shell reads them).
  const std::string samples = std::string(SUITE_SOURCE_DIR) + "/pagewave/samples/";
  EXPECT_EQ(file("PAGEWAVE/SEND.BAT"), testkit::read_file(samples + "send.bat"));
  EXPECT_EQ(file("PAGEWAVE/RECEIVE.BAT"), testkit::read_file(samples + "receive.bat"));

  const std::string answers = testkit::read_file(value("QUIZPOST.CFG", "RESPONSEFILE"));
  // The last "*" is wanted, as earlier entries may have their own.
  const size_t star = answers.rfind('*');
  ASSERT_NE(star, std::string::npos);
  // The entry starts two bytes after the last "*", at the LF of its CR LF.
  ASSERT_EQ(answers.substr(star + 1, 2), "\r\n");
  // CR and LF sit at star + 1 and star + 2, so the text starts at star + 3. With the star at 100
  // and the next CR at 150, the line is 50 - 3 = 47 characters from 103 on.
  const std::string first_line = answers.substr(star + 3, answers.find('\r', star + 3) - star - 3);
  EXPECT_EQ(first_line.find("Carol Stone"), 0U);
  const size_t at = first_line.find("at");
  ASSERT_NE(at, std::string::npos);
  // Skips "at" and its blank; the time is eight characters long. The first "at" in the line is
  // taken, so no word before it may contain those letters.
  EXPECT_EQ(first_line.substr(at + 3, 8), "10:15 PM");
}

// The line each drop-file reader reads last, and a field it takes.
struct DropCase {
  const char *file;
  // Least number of lines for a text file, but the exact size in bytes for a binary one.
  size_t lines;
  size_t field_line;  // 1-based; 0 for the binary PCBoard files
  // Must equal the whole line in a text file; in a binary file it may stand anywhere.
  const char *field;
};

class MkbbsDropFiles : public MkbbsSample, public ::testing::WithParamInterface<DropCase> {};

TEST_P(MkbbsDropFiles, CarryTheNodesCaller) {
  const DropCase &c = GetParam();
  const std::string bytes = file(std::string("LINE1/") + c.file);
  if (c.field_line == 0) {
    ASSERT_EQ(bytes.size(), c.lines);
    EXPECT_NE(bytes.find(c.field), std::string::npos);
    return;
  }
  const auto lines = split_lines(bytes);
  // Every row's field_line is at most its line count, so this check also keeps the index below in
  // range.
  ASSERT_GE(lines.size(), c.lines);
  EXPECT_EQ(lines[c.field_line - 1], c.field);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MkbbsDropFiles,
                         ::testing::Values(DropCase{"DOOR.SYS", 36, 10, "Carol Stone"},
                                           DropCase{"DOOR.SYS", 36, 36, "Pebbles"},
                                           DropCase{"PCBOARD.SYS", 128, 0, "Carol Stone"},
                                           DropCase{"USERS", 400, 0, "Springfield, IL"},
                                           DropCase{"SFDOORS.DAT", 24, 2, "Carol Stone"},
                                           DropCase{"DORINFO1.DEF", 12, 8, "Stone"},
                                           DropCase{"CALLINFO.BBS", 35, 35, "1"},
                                           DropCase{"TRIBBS.SYS", 19, 19, "Pebbles"},
                                           DropCase{"CHAIN.TXT", 21, 16, "3599"}),
                         [](const ::testing::TestParamInfo<DropCase> &i) {
                           // DOOR.SYS has two rows, and test names must be unique, so the line
                           // number is added.
                           return testkit::param_name(i.param.file) + "_line" +
                                  std::to_string(i.param.field_line);
                         });

TEST(Mkbbs, TheSameSeedGivesTheSameFilesAndAnotherSeedOthers) {
  testkit::TempDir dir;
  const std::vector<std::string> common = {"--drive=D", "--users=25", "--files=7"};
  // Each sample goes to a folder of its own. The drive option makes the records name D: paths
  // instead of that folder; without it, "a" and "b" would differ by their paths even with the same
  // seed.
  auto make = [&](const std::string &name, const std::string &seed) {
    std::vector<std::string> args = common;
    args.push_back(seed);
    args.push_back(dir / name);
    const auto r = testkit::run("mkbbs", args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tree_contents(dir / name);
  };
  const auto a = make("a", "--seed=7");
  const auto b = make("b", "--seed=7");
  const auto c = make("c", "--seed=8");
  EXPECT_EQ(a, b);
  // One file is enough to show that the seed matters; the others may or may not differ.
  EXPECT_NE(a.at("MWORK/USERS.DAT"), c.at("MWORK/USERS.DAT"));
  EXPECT_EQ(a.at("CFG/RELINER.CFG"), "NODE1MAINDIRECTORY=D:\\\r\n");
}

TEST(Mkbbs, TheSmallestSampleOnADosDrive) {
  testkit::TempDir dir;
  const std::string root = dir / "dos";
  const auto r = testkit::run(
      "mkbbs", {"--users=4", "--messages=0", "--files=0", "--nodes=1", "--drive=D", root});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // With no messages, the header and text files still exist but are empty.
  EXPECT_EQ(testkit::read_file(root + "/MWORK/M0001.HDR"), "");
  EXPECT_EQ(testkit::read_file(root + "/MWORK/M0003.TXT"), "");
  EXPECT_EQ(testkit::read_file(root + "/FILES/AREA01.LST").find(".ZIP"), std::string::npos);
  EXPECT_EQ(testkit::read_file(root + "/MWORK/WHOSON.DAT").size(), 4096U);
  EXPECT_FALSE(testkit::file_exists(root + "/LINE2"));

  // The records name DOS paths, which the library resolves through the drive.
  setenv("DOS_DRIVE_D", root.c_str(), 1);
  bbs_data_reset();
  bbs_data_set_directory(main_directory, "D:\\");
  bbs_data_open();
  EXPECT_EQ(user_find("Joe Sysop"), 1);
  // The last of the four users. The next test shows that three are refused.
  EXPECT_EQ(user_find("Night Owl"), 4);
  EXPECT_EQ(users_count(), 4U);
  farea_open();
  farea_read(1);
  EXPECT_EQ(field_text(farea_file.record, file_area_record::directory), "D:\\FILES\\AREA01");
  mconf_open();
  mconf_read(2);
  EXPECT_EQ(field_i32(mconf_file.record, conference_record::last_message_number), 0);
  // Files are closed while the drive still resolves. The variable is then removed, as the
  // environment is shared by all tests of the process.
  bbs_data_close_all();
  unsetenv("DOS_DRIVE_D");
}

TEST(Mkbbs, RefusesBadArgumentsAndKeepsWhatIsThere) {
  testkit::TempDir dir;
  // Besides being the file that must survive, this is what makes dir.path() a folder that is not
  // empty in the list below.
  testkit::write_file(dir / "KEEP.TXT", "mine");
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--users=3", dir / "x"},
      {"--users=ten", dir / "x"},
      {"--conferences=0", dir / "x"},
      {"--drive=1", dir / "x"},
      {"--now=2026-13-01T10:00", dir / "x"},
      {"--colour=blue", dir / "x"},
      {dir / "x", dir / "y"},
      {dir.path()},     // not empty
      {dir / "NODES"},  // "NODE" in the path would confuse NODE lookups
      {dir / "with blank"},
  };
  for (const auto &args : bad) {
    const auto r = testkit::run("mkbbs", args);
    EXPECT_EQ(r.exit_code, 1) << (args.empty() ? "" : args.back());
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(testkit::read_file(dir / "KEEP.TXT"), "mine");
  // Looked at after the loop, so one check covers all the refused runs aimed at "x": none may have
  // created it before giving up.
  EXPECT_FALSE(testkit::file_exists(dir / "x"));
  EXPECT_FALSE(testkit::file_exists(dir / "NODES"));
}

}  // namespace
