// RELINER's command line, exit codes and messages, the walk and the finish,
// run as the real binary on real conference files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "conference_fixture.h"

namespace {

using reliner_test::Conference;
using reliner_test::repeat;
using reliner_test::StoredMessage;
using testkit::read_file;

// The text is 97 characters, with a space at index 69 and the next word ending at 73, past the 72
// a line may hold. The break therefore falls on that space. Tests that slice this string at 69 and
// 70 depend on the wording, so change them together.
const std::string LONG =
    "This line was typed without any line break by a caller whose terminal "
    "did not wrap, so it runs on";

// The plain log carries no control sequences, bells or CRs.
void expect_plain(const std::string &out) {
  // Line feeds are absent from the set because they end the log's own lines. The search stops at
  // the first forbidden byte, and the whole log is printed on failure.
  EXPECT_EQ(out.find_first_of("\x1b\a\r"), std::string::npos) << out;
}

// Three messages that need no rewrapping, with stored lengths of 23, 10 and 73 bytes including the
// NUL. The last is exactly 72 characters wide, the longest line that is left alone. Each NUL is
// appended as a separate character because a string literal converted to std::string would stop at
// it.
std::vector<StoredMessage> three_clean() {
  return {{"Hello all\rSecond line\r" + std::string(1, '\0')},
          {"Short one" + std::string(1, '\0')},
          {repeat('z', 72) + '\0'}};
}

// One failing start of the program. The test calls prepare on a fresh conference, runs the program
// with the arguments it returns, then checks the exit code and looks for message anywhere in the
// output.
struct ExitCase {
  const char *name;
  // Prepares the files and returns the arguments.
  std::function<std::vector<std::string>(Conference &)> prepare;
  // In the table below, 1 covers usage and file errors, 2 a missing configuration or keyword, and
  // 3 a conference number that is not accepted.
  int code;
  const char *message;
  bool conference_kept = true;  // HDR and TXT as written, no backups made
};

// Lets GoogleTest print a case by its name in failure reports instead of dumping the bytes of the
// struct.
std::ostream &operator<<(std::ostream &os, const ExitCase &c) { return os << c.name; }

// Writes a valid conference and returns arguments that would succeed. The cases start from this
// and spoil one thing, so the expected error can only come from that one change.
std::vector<std::string> standard(Conference &c) {
  c.write(three_clean());
  return {c.config(), "1"};
}

// Only the number varies here. The files written are still those of the fixture's own conference,
// 1, whatever number is passed.
std::vector<std::string> with_number(Conference &c, const char *number) {
  c.write(three_clean());
  return {c.config(), number};
}

const char *const USAGE = "Usage:   RELINER config_file msg_conf_number";
const char *const NO_DIR = "No \"NODE1MAINDIRECTORY\" in configuration file!";

// The lambdas run inside the test body, not when the table is built, so each one gets its own
// temporary directory. Names must be unique and made of letters, digits or underscores, because
// they become test names.
const ExitCase EXIT_CASES[] = {
    {"NoArguments",
     [](Conference &c) {
       // The returned arguments are dropped on purpose: the call is made for the files it writes,
       // which the test later checks are unchanged.
       standard(c);
       return std::vector<std::string>{};
     },
     1, USAGE},
    {"OneArgument", [](Conference &c) { return std::vector<std::string>{standard(c)[0]}; }, 1,
     USAGE},
    {"ThreeArguments",
     [](Conference &c) {
       auto a = standard(c);
       a.push_back("2");
       return a;
     },
     1, USAGE},
    {"MissingConfigFile",
     [](Conference &c) {
       standard(c);
       return std::vector<std::string>{c.root() + "/NONE.CFG", "1"};
     },
     2, NO_DIR},
    {"KeywordMissing",
     [](Conference &c) {
       auto a = standard(c);
       // Both halves of the keyword are present but on separate lines, so a reader that matched
       // only part of the name would wrongly accept this file.
       testkit::write_file(c.config(), "NODE=1\nMAINDIRECTORY=" + c.root() + "\n");
       return a;
     },
     2, NO_DIR},
    {"KeywordOnlyInComment",
     [](Conference &c) {
       auto a = standard(c);
       testkit::write_file(c.config(), ";NODE1MAINDIRECTORY=" + c.root() + "\n");
       return a;
     },
     2, NO_DIR},
    {"ConferenceZero", [](Conference &c) { return with_number(c, "0"); }, 3,
     "Bad conference number!"},
    {"Conference10000", [](Conference &c) { return with_number(c, "10000"); }, 3,
     "Bad conference number!"},
    {"ConferenceNegative", [](Conference &c) { return with_number(c, "-5"); }, 3,
     "Bad conference number!"},
    {"ConferenceNotANumber", [](Conference &c) { return with_number(c, "abc"); }, 3,
     "Bad conference number!"},
    {"HeaderFileMissing",
     [](Conference &c) {
       // Only the text file is written, so there is no header file to compare afterwards; that is
       // why the case ends with false.
       testkit::write_file(c.file("TXT"), "");
       return std::vector<std::string>{c.config(), "1"};
     },
     1, "Error opening data files.", false},
    {"TextFileMissing",
     [](Conference &c) {
       testkit::write_file(c.file("HDR"), "");
       return std::vector<std::string>{c.config(), "1"};
     },
     1, "Error opening data files.", false},
    {"OtherConference", [](Conference &c) { return with_number(c, "2"); }, 1,
     "Error opening data files."},
    {"MainDirectoryTooLong",
     [](Conference &c) {
       auto a = standard(c);
       // The keyword is found, so the result is an open error with code 1 and not the
       // configuration error with code 2.
       testkit::write_file(c.config(), "NODE1MAINDIRECTORY=" + c.root() + "/" + repeat('d', 100));
       return a;
     },
     1, "Error opening data files."},
    {"TextPastEndOfFile",
     [](Conference &c) {
       // The texts take 6 and 7 bytes, so the file is 13 bytes long. The second header claims 400
       // bytes from offset 6, which would end at 406.
       c.write({{"first" + std::string(1, '\0')}, {"second" + std::string(1, '\0'), 400}});
       return std::vector<std::string>{c.config(), "1"};
     },
     1, "Error reading from data files."},
    {"BackupNameTaken",
     [](Conference &c) {
       auto a = standard(c);
       // Creating a directory inside BTX makes BTX itself a non-empty directory, which neither
       // rename nor unlink can replace with a file. The test also expects no BHD afterwards, so a
       // blocked text backup must not leave a header backup behind.
       testkit::make_dirs(c.file("BTX") + "/inside");
       return a;
     },
     1, "Error creating backup files!"},
};

class ExitCodes : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, CodeMessageAndFilesLeftAlone) {
  const ExitCase &c = GetParam();
  Conference conf;
  auto args = c.prepare(conf);
  // Some cases leave one of the files out on purpose, so it is read only when it exists.
  std::string hdr = testkit::file_exists(conf.file("HDR")) ? read_file(conf.file("HDR")) : "";
  std::string txt = testkit::file_exists(conf.file("TXT")) ? read_file(conf.file("TXT")) : "";

  // The arguments are passed as the case gave them, not through the fixture's run, which would
  // supply a valid pair.
  auto r = testkit::run("reliner", args);
  EXPECT_EQ(r.exit_code, c.code) << r.out;
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  // The banner is expected in every case, including those that stop at the usage text.
  EXPECT_NE(r.out.find("RELINER v1.1 for TriBBS 10.0"), std::string::npos) << r.out;
  expect_plain(r.out);
  if (c.conference_kept) {
    EXPECT_EQ(read_file(conf.file("HDR")), hdr);
    EXPECT_EQ(read_file(conf.file("TXT")), txt);
    EXPECT_FALSE(testkit::file_exists(conf.file("BHD")));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitCodes, testing::ValuesIn(EXIT_CASES),
                         [](const testing::TestParamInfo<ExitCase> &param) {
                           return std::string(param.param.name);
                         });

TEST(Usage, ShowsAllThreeLines) {
  auto r = testkit::run("reliner", {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\nUsage:   RELINER config_file msg_conf_number\n\n"
                       "     config_file          Configuration file name.\n"
                       "     msg_conf_number      Conference number you want RELINER to fix.\n"),
            std::string::npos)
      << r.out;
}

// Even with nothing to fix, the program writes new files and swaps them in, so backups appear. The
// header file stays byte for byte the same because the texts already lie in header order without
// gaps, at offsets 0, 23 and 33.
TEST(Walk, CleanConferenceIsCopiedAsItWas) {
  Conference conf;
  conf.write(three_clean());
  std::string hdr = read_file(conf.file("HDR"));
  std::string txt = read_file(conf.file("TXT"));

  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  expect_plain(r.out);
  EXPECT_NE(r.out.find("\n3 physical messages in conference 1.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Message 1 (number 10, length 23): Line Length Fixup Not Needed\n"
                       "Message 2 (number 20, length 10): Line Length Fixup Not Needed\n"
                       "Message 3 (number 30, length 73): Line Length Fixup Not Needed\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(conf.file("HDR")), hdr);
  EXPECT_EQ(read_file(conf.file("TXT")), txt);
  EXPECT_EQ(read_file(conf.file("BHD")), hdr);
  EXPECT_EQ(read_file(conf.file("BTX")), txt);
  // P and T are the new header and text files under their working names; after a completed finish
  // they have been renamed away.
  EXPECT_FALSE(testkit::file_exists(conf.file("P")));
  EXPECT_FALSE(testkit::file_exists(conf.file("T")));
}

TEST(Walk, TextsOutOfHeaderOrderComeOutBackToBack) {
  Conference conf;
  std::vector<StoredMessage> messages = {
      {"first text" + std::string(1, '\0')},
      {LONG + "\rand more" + '\0'},
      {"third" + std::string(1, '\0')},
  };
  // With 7 junk bytes before each text, the old offsets are 20, 38 and 7 in header order. The new
  // ones must be 0, 11 and 118, as the first text takes 11 bytes and the second 107.
  conf.write(messages, {2, 0, 1}, 7);  // stored third, first, second, with gaps
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;

  auto h = conf.headers();
  ASSERT_EQ(h.size(), 3u);
  // The space at index 69 becomes the CR, and the old CR before "and more" becomes a space, since
  // the short remainder is joined to the following line. The fixed text therefore stays at 107
  // bytes.
  std::string fixed = LONG.substr(0, 69) + "\r" + LONG.substr(70) + " and more" + '\0';
  EXPECT_EQ(read_file(conf.file("TXT")), messages[0].text + fixed + messages[2].text);
  EXPECT_EQ(reliner_test::text_offset(h[0]), 0u);
  EXPECT_EQ(reliner_test::text_offset(h[1]), messages[0].text.size());
  EXPECT_EQ(reliner_test::text_offset(h[2]), messages[0].text.size() + fixed.size());
  EXPECT_EQ(reliner_test::text_length(h[1]), fixed.size());
  EXPECT_EQ(reliner_test::text_length(h[2]), messages[2].text.size());
  // Everything but the offsets and the fixed length is the old header.
  auto old = conf.headers("BHD");
  for (size_t i = 0; i < 3; ++i) {
    // Compares all bytes that precede the offset field, using the field's own position as the
    // length.
    EXPECT_EQ(std::memcmp(old[i].bytes, h[i].bytes, message_header::text_offset.offset), 0);
    EXPECT_EQ(field_i32(h[i].bytes, message_header::message_number), (i + 1) * 10);
    EXPECT_EQ(std::memcmp(old[i].bytes + 303, h[i].bytes + 303, MESSAGE_HEADER_SIZE - 303), 0);
  }
}

// Text that no header refers to is not carried over, but it survives in the BTX backup. An empty
// conference counts as success, and no message count is printed.
TEST(Walk, EmptyHeaderFileSwapsInEmptyFiles) {
  Conference conf;
  testkit::write_file(conf.file("HDR"), "");
  testkit::write_file(conf.file("TXT"), "orphan text");
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("physical messages"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Message 1 ("), std::string::npos) << r.out;
  EXPECT_EQ(read_file(conf.file("HDR")), "");
  EXPECT_EQ(read_file(conf.file("TXT")), "");
  EXPECT_EQ(read_file(conf.file("BHD")), "");
  EXPECT_EQ(read_file(conf.file("BTX")), "orphan text");
}

// A fixed conference must come through a second run unchanged. The backups are replaced each time,
// so after the second run BTX holds the first run's output and the original text is gone.
TEST(Walk, SecondRunBacksUpTheFirstRunsOutput) {
  Conference conf;
  conf.write({{LONG + '\0'}, {"fine" + std::string(1, '\0')}});
  std::string original_txt = read_file(conf.file("TXT"));
  ASSERT_EQ(conf.run().exit_code, 0);
  std::string first_hdr = read_file(conf.file("HDR"));
  std::string first_txt = read_file(conf.file("TXT"));
  EXPECT_NE(first_txt, original_txt);
  EXPECT_EQ(read_file(conf.file("BTX")), original_txt);

  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out.find("Corrected"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(conf.file("BHD")), first_hdr);
  EXPECT_EQ(read_file(conf.file("BTX")), first_txt);
  EXPECT_EQ(read_file(conf.file("HDR")), first_hdr);
  EXPECT_EQ(read_file(conf.file("TXT")), first_txt);
}

// The upper end of the accepted range; 10000 is refused in the exit code table.
TEST(Walk, HighestConferenceNumber) {
  Conference conf(9999);
  conf.write(three_clean());
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("3 physical messages in conference 9999."), std::string::npos);
  EXPECT_TRUE(testkit::file_exists(conf.file("BHD")));
}

TEST(Sharing, ConferenceInUseIsLeftAlone) {
  Conference conf;
  conf.write(three_clean());
  std::string hdr = read_file(conf.file("HDR"));
  for (const char *held : {"TXT", "HDR"}) {
    // Close-on-exec keeps the child from inheriting this descriptor, so the lock belongs to the
    // test alone and ends with the close below.
    int fd = ::open(conf.file(held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A shared lock conflicts only with an exclusive request, so a single reader is enough to make
    // the run give up. Each file is held in turn because both must be free.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);  // a node reading the file
    auto r = conf.run();
    ::close(fd);
    EXPECT_EQ(r.exit_code, 1) << held;
    // The system's text, then the file and the reason.
    EXPECT_NE(r.out.find("Error opening data files.\nHost file " + conf.file(held) +
                         ": in use by another program\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(read_file(conf.file("HDR")), hdr);
    EXPECT_FALSE(testkit::file_exists(conf.file("BHD")));
  }
}

// The fixture creates the directory and configuration but no conference files. With both missing,
// the text file is the one named.
TEST(Sharing, MissingConferenceIsNamed) {
  Conference conf(7);
  auto r = conf.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Error opening data files.\nHost file " + conf.file("TXT") +
                       ": No such file or directory\n"),
            std::string::npos)
      << r.out;
}

TEST(Walk, NewFilesKeepTheOldFilesAccess) {
  Conference conf;
  conf.write(three_clean());
  bool root = ::geteuid() == 0;
  for (const char *ext : {"HDR", "TXT"}) {
    // The mode is set explicitly so that the result does not depend on the umask. HDR and TXT are
    // newly created by the run and must take the mode over from the files they replace.
    ASSERT_EQ(::chmod(conf.file(ext).c_str(), 0640), 0);
    // Only root may give files away, so ownership is checked just in that case. The numeric ids
    // need not belong to an account.
    if (root) {
      ASSERT_EQ(::chown(conf.file(ext).c_str(), 4321, 4322), 0);
    }
  }
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  for (const char *ext : {"HDR", "TXT", "BHD", "BTX"}) {
    struct stat st {};
    ASSERT_EQ(::stat(conf.file(ext).c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << ext;
    if (root) {
      EXPECT_EQ(st.st_uid, 4321u) << ext;
      EXPECT_EQ(st.st_gid, 4322u) << ext;
    }
  }
}

// The main directory may be written in DOS or host form; components match
// whatever case the host stores.
struct PathCase {
  const char *name;
  const char *value;  // a leading "@" stands for the test root
  // When set, the run gets DOS_DRIVE_E pointing at the test root, so E:\BBS means the BBS
  // directory there.
  bool drive;
};

std::ostream &operator<<(std::ostream &os, const PathCase &c) { return os << c.name; }

class PathForms : public testing::TestWithParam<PathCase> {};

TEST_P(PathForms, FindsTheConference) {
  const PathCase &c = GetParam();
  testkit::TempDir root;
  // Stored as "Bbs", a spelling none of the cases uses, so each must be matched without regard to
  // case.
  std::string bbs_dir = root / "Bbs";
  testkit::make_dirs(bbs_dir + "/mwork");
  // An empty header file is enough for a successful run. The text file going from "old" to empty
  // then proves that the right conference was found and finished.
  testkit::write_file(bbs_dir + "/mwork/m0007.hdr", "");
  testkit::write_file(bbs_dir + "/mwork/m0007.txt", "old");
  std::string value = c.value;
  if (value[0] == '@') value.replace(0, 1, root.path());
  // The line ends in CR LF as a DOS editor would write it; the CR must not become part of the
  // directory name.
  testkit::write_file(root / "r.cfg", std::string("NODE1MAINDIRECTORY=") + value + "\r\n");
  testkit::RunOptions options;
  if (c.drive) options.env = {"DOS_DRIVE_E=" + root.path()};
  auto r = testkit::run("reliner", {root / "r.cfg", "7"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(bbs_dir + "/mwork/m0007.txt"), "");
  // The replaced text file keeps its stored lower-case name, while the backup, which did not exist
  // before, is created in upper case.
  EXPECT_EQ(read_file(bbs_dir + "/mwork/M0007.BTX"), "old");
}

const PathCase PATH_CASES[] = {
    {"HostPath", "@/bbs", false},
    {"HostPathWithSlash", "@/bbs/", false},
    {"HostPathWithBackslash", "@/bbs\\", false},
    {"DriveLetter", "E:\\BBS", true},
    {"DriveLetterLowerCase", "e:\\bbs\\", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PathForms, testing::ValuesIn(PATH_CASES),
                         [](const testing::TestParamInfo<PathCase> &param) {
                           return std::string(param.param.name);
                         });

}  // namespace

namespace {

// A generated conference whose texts lie in random order, far more text than
// one read window: every text comes out intact, in header order, back to back.
TEST(Walk, ShuffledConferenceComesOutInHeaderOrder) {
  testkit::TempDir dir;
  std::string root = dir / "bbs";
  // A fix fraction of 0 means no text changes length, which lets the test demand equal file sizes
  // and compare each text with its old bytes.
  auto made = testkit::run("mkconf", {root, "--messages", "3000", "--text-size", "300",
                                      "--fix-fraction", "0", "--shuffle", "--seed", "7"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto r = testkit::run("reliner", {root + "/RELINER.CFG", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.out;

  std::string old_hdr = read_file(root + "/MWORK/M0001.BHD");
  std::string old_txt = read_file(root + "/MWORK/M0001.BTX");
  std::string new_hdr = read_file(root + "/MWORK/M0001.HDR");
  std::string new_txt = read_file(root + "/MWORK/M0001.TXT");
  ASSERT_EQ(new_hdr.size(), old_hdr.size());
  ASSERT_EQ(new_txt.size(), old_txt.size());
  // Sum of the lengths seen so far, which is where the next text must start if there are no gaps.
  // With lengths of 300, for example, the third header must say 600.
  uint32_t expected_offset = 0;
  for (size_t i = 0; i < 3000; ++i) {
    // The fields are read in place from the file contents, so both strings must stay unmodified
    // while these pointers are in use.
    const auto *o = reinterpret_cast<const uint8_t *>(old_hdr.data() + i * MESSAGE_HEADER_SIZE);
    const auto *n = reinterpret_cast<const uint8_t *>(new_hdr.data() + i * MESSAGE_HEADER_SIZE);
    uint32_t length = field_u32(o, message_header::text_length);
    ASSERT_EQ(field_u32(n, message_header::text_offset), expected_offset) << i;
    ASSERT_EQ(field_u32(n, message_header::text_length), length) << i;
    // The old offset comes from the old header and the new one from the running sum, so this
    // follows a text from its shuffled place to its new one.
    ASSERT_EQ(new_txt.compare(expected_offset, length, old_txt,
                              field_u32(o, message_header::text_offset), length),
              0)
        << i;
    expected_offset += length;
  }
}

}  // namespace
