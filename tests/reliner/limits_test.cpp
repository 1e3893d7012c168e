// The choices where the described program would lose or garble messages:
// texts too large for the buffers, a partial trailing header, text lengths
// that disagree with their texts, a key stop's copy, and failures of the
// finish (through a fault-injecting preload in the real binary).
#include <cctype>
#include <cstdlib>

#include <gtest/gtest.h>

#include "conference_fixture.h"

namespace {

using reliner_test::Conference;
using reliner_test::repeat;
using reliner_test::StoredMessage;
using testkit::read_file;

const std::string NUL_BYTE(1, '\0');

// Lines of `width` characters made of 9-letter words, `count` of them.
std::string long_lines(size_t width, size_t count) {
  std::string line;
  while (line.size() + 10 <= width) line += "ninechars ";
  line.resize(width, 'x');
  std::string text;
  for (size_t i = 0; i < count; ++i) text += line + "\r";
  return text;
}

TEST(Limits, TextOver65000BytesIsCopiedUnchanged) {
  Conference conf;
  std::string huge = long_lines(100, 700) + NUL_BYTE;  // 70700 bytes, every line too long
  ASSERT_GT(huge.size(), 65000u);
  std::string big_tail = huge + "junk after the NUL";
  conf.write({{"needs " + repeat('x', 80) + NUL_BYTE}, {big_tail}, {"fine" + NUL_BYTE}});
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Message 2 (number 20, length 70719): Text Over 65000 Bytes, Copied "
                       "Unchanged"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Message 1 (number 10, length 88): Line Length Fixup Needed and Corrected"),
            std::string::npos)
      << r.out;
  auto h = conf.headers();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(conf.text_of(h[1]), big_tail);  // every byte, as stored
  EXPECT_EQ(conf.text_of(h[2]), "fine" + NUL_BYTE);
  EXPECT_EQ(reliner_test::text_offset(h[2]), reliner_test::text_offset(h[1]) + big_tail.size());
}

TEST(Limits, LargestTextIsStillFixed) {
  Conference conf;
  std::string text = long_lines(100, 640);
  std::string filler;
  while (filler.size() < 65000 - 1 - text.size()) filler += "ab ";
  text += filler.substr(0, 65000 - 1 - text.size()) + NUL_BYTE;
  ASSERT_EQ(text.size(), 65000u);
  conf.write({{text}});
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Line Length Fixup Needed and Corrected"), std::string::npos) << r.out;
  auto h = conf.headers();
  std::string fixed = conf.text_of(h[0]);
  EXPECT_LE(fixed.size(), 65000u);
  EXPECT_EQ(fixed.back(), '\0');
}

TEST(Limits, RewrapThatWouldPass65000IsCopiedUnchanged) {
  Conference conf;
  std::string text = repeat('n', 64999) + NUL_BYTE;  // every hard break adds a CR
  conf.write({{text}, {repeat('m', 73) + NUL_BYTE}});
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Message 1 (number 10, length 65000): Fixup Would Pass 65000 Bytes, "
                       "Copied Unchanged"),
            std::string::npos)
      << r.out;
  auto h = conf.headers();
  EXPECT_EQ(conf.text_of(h[0]), text);
  EXPECT_EQ(conf.text_of(h[1]), repeat('m', 72) + "\rm" + NUL_BYTE);
}

TEST(Limits, PartialTrailingHeaderIsReportedAndKeptInTheBackup) {
  for (size_t whole : {0, 2}) {
    Conference conf;
    std::vector<StoredMessage> messages;
    for (size_t i = 0; i < whole; ++i) messages.push_back({"text" + NUL_BYTE});
    conf.write(messages);
    std::string hdr = read_file(conf.file("HDR")) + repeat('\x01', 100);
    testkit::write_file(conf.file("HDR"), hdr);
    auto r = conf.run();
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Partial header of 100 bytes"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("physical messages") != std::string::npos, whole > 0) << r.out;
    EXPECT_EQ(read_file(conf.file("HDR")).size(), whole * MESSAGE_HEADER_SIZE);
    EXPECT_EQ(read_file(conf.file("BHD")), hdr);
  }
}

// text_length and the text's first NUL disagree: an unchanged copy ends at
// the NUL and keeps the stored length; a fixed one gets its new length.
struct LengthCase {
  const char *name;
  std::string stored;  // bytes in the text file
  int64_t length;      // stored text_length
  std::string copied;  // bytes in the new text file
  uint32_t new_length;
};

std::ostream &operator<<(std::ostream &os, const LengthCase &c) { return os << c.name; }

class TextLengths : public testing::TestWithParam<LengthCase> {};

TEST_P(TextLengths, CopyAndLength) {
  const LengthCase &c = GetParam();
  Conference conf;
  conf.write({{c.stored, c.length}, {"next" + NUL_BYTE}});
  auto r = conf.run();
  ASSERT_EQ(r.exit_code, 0) << r.out;
  auto h = conf.headers();
  ASSERT_EQ(h.size(), 2u);
  // The first text sits at offset 0: a kept length past the file's end is
  // backed by zeros there.
  std::string expected = c.copied + "next" + NUL_BYTE;
  if (expected.size() < c.new_length) expected.resize(c.new_length, '\0');
  EXPECT_EQ(read_file(conf.file("TXT")), expected);
  EXPECT_EQ(reliner_test::text_length(h[0]), c.new_length);
  EXPECT_EQ(reliner_test::text_offset(h[1]), c.copied.size());
}

const LengthCase LENGTH_CASES[] = {
    {"LongerThanItsText", "hello" + NUL_BYTE + repeat('j', 20), 26, "hello" + NUL_BYTE, 26},
    {"JunkAfterNulIsNotExamined", "ok" + NUL_BYTE + repeat('j', 90), 93, "ok" + NUL_BYTE, 93},
    {"NoNulWithinLength", "abc", 3, "abc" + NUL_BYTE, 3},
    {"ZeroLength", "", 0, NUL_BYTE, 0},
    {"FixedGetsNewLength", repeat('k', 80) + NUL_BYTE + "tail", 85,
     repeat('k', 72) + "\r" + repeat('k', 8) + NUL_BYTE, 82},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextLengths, testing::ValuesIn(LENGTH_CASES),
                         [](const testing::TestParamInfo<LengthCase> &param) {
                           return std::string(param.param.name);
                         });

// A kept length that reaches past the last copied text is backed by zeros at
// the end of the new text file, so the conference reads whole next time.
TEST(TextLengthRuns, LastLongerTextStaysWithinTheFileAndRunsTwice) {
  Conference conf;
  conf.write({{"first" + NUL_BYTE}, {"hello" + NUL_BYTE + repeat('j', 20), 26}});
  ASSERT_EQ(conf.run().exit_code, 0);
  auto h = conf.headers();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(reliner_test::text_length(h[1]), 26u);
  EXPECT_EQ(read_file(conf.file("TXT")),
            "first" + NUL_BYTE + "hello" + NUL_BYTE + std::string(20, '\0'));
  auto second = conf.run();
  EXPECT_EQ(second.exit_code, 0) << second.out;
  EXPECT_EQ(read_file(conf.file("TXT")), read_file(conf.file("BTX")));
}

// Failures injected into the real binary through a preload.
class Faults : public testing::Test {
 protected:
  void SetUp() override {
    // Texts stored out of header order: a mixed pair reads the wrong texts.
    std::vector<StoredMessage> messages = {{"needs " + repeat('x', 80) + NUL_BYTE},
                                           {"fine" + NUL_BYTE}};
    conf_.write(messages, {1, 0});
    hdr_ = read_file(conf_.file("HDR"));
    txt_ = read_file(conf_.file("TXT"));
    Conference clean;
    clean.write(messages, {1, 0});
    EXPECT_EQ(clean.run().exit_code, 0);
    new_hdr_ = read_file(clean.file("HDR"));
    new_txt_ = read_file(clean.file("TXT"));
  }
  // The conference is the new pair, with the old pair as its backups and
  // nothing of the finish left over.
  void expect_finished() {
    EXPECT_EQ(read_file(conf_.file("HDR")), new_hdr_);
    EXPECT_EQ(read_file(conf_.file("TXT")), new_txt_);
    EXPECT_EQ(read_file(conf_.file("BHD")), hdr_);
    EXPECT_EQ(read_file(conf_.file("BTX")), txt_);
    for (const char *ext : {"FIN", "FI$", "BH$", "BT$", "T", "P"}) {
      EXPECT_FALSE(testkit::file_exists(conf_.file(ext))) << "left over: " << ext;
    }
  }
  testkit::RunResult run(const std::string &fault) { return run(std::vector{fault}); }
  testkit::RunResult run(const std::vector<std::string> &faults) {
    // The sanitizer runtime wants to come first; the preload only wraps file
    // calls, so it may come before it. env(1) sets the variables over any the
    // test inherited.
    const char *asan = std::getenv("ASAN_OPTIONS");
    std::string asan_options = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                               (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    std::vector<std::string> args = {asan_options, std::string("LD_PRELOAD=") + RELINER_FAULT_SHIM};
    args.insert(args.end(), faults.begin(), faults.end());
    args.insert(args.end(), {testkit::bin("reliner"), conf_.config(), "1"});
    return testkit::run("/usr/bin/env", args);
  }
  Conference conf_;
  std::string hdr_;
  std::string txt_;
  std::string new_hdr_;
  std::string new_txt_;
};

TEST(OutOfMemory, ComesBeforeTheArguments) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime owns malloc";
#endif
  auto r = testkit::run(
      "reliner", {},
      {"", {std::string("LD_PRELOAD=") + RELINER_MALLOC_SHIM, "FAULT_MALLOC_MIN=65000"}, ""});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.out.find("Out of memory!"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Usage"), std::string::npos) << r.out;
}

TEST_F(Faults, ShortHeaderReadNamesTheFileAndLeavesTheConference) {
  auto r = run("FAULT_FREAD_SHORT=2");
  EXPECT_EQ(r.exit_code, 1);
  std::string directory = conf_.root();  // upper-cased on its way to MWORK
  for (char &c : directory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string named = "Error reading from...[" + directory;
  EXPECT_NE(r.out.find(named), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MWORK\\M0001.HDR]\nError reading from data files.\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(conf_.file("HDR")), hdr_);
  EXPECT_EQ(read_file(conf_.file("TXT")), txt_);
  EXPECT_FALSE(testkit::file_exists(conf_.file("BHD")));
  EXPECT_TRUE(testkit::file_exists(conf_.file("P")));  // the partial new files stay
}

TEST_F(Faults, NewFilesThatCannotReachTheDiskLeaveTheConference) {
  auto r = run("FAULT_FSYNC=1");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Error writing to data files."), std::string::npos) << r.out;
  EXPECT_EQ(read_file(conf_.file("HDR")), hdr_);
  EXPECT_EQ(read_file(conf_.file("TXT")), txt_);
  EXPECT_FALSE(testkit::file_exists(conf_.file("BTX")));
}

TEST_F(Faults, FailedBackupKeepsTheConferenceWhole) {
  // No hard link and no room for a copy of the old header file.
  testkit::write_file(conf_.file("BHD"), "previous backup");
  auto r = run({"FAULT_LINK_TO=*", "FAULT_ERRNO=1", "FAULT_RENAME_TO=.BHD"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Error creating backup files!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the next run completes it"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(conf_.file("HDR")), hdr_);
  EXPECT_EQ(read_file(conf_.file("TXT")), txt_);
  EXPECT_EQ(read_file(conf_.file("BHD")), "previous backup");  // kept: no new one exists
  // The next run completes the marked finish, and does nothing else.
  r = run(std::vector<std::string>{});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("completing it"), std::string::npos) << r.out;
  expect_finished();
}

TEST_F(Faults, NoHardLinksBacksUpByCopy) {
  // FAT, exFAT and many network mounts refuse link() with EPERM or ENOTSUP.
  for (const char *no_links : {"FAULT_ERRNO=1", "FAULT_ERRNO=95"}) {
    testkit::write_file(conf_.file("HDR"), hdr_);
    testkit::write_file(conf_.file("TXT"), txt_);
    auto r = run(std::vector<std::string>{"FAULT_LINK_TO=*", no_links});
    EXPECT_EQ(r.exit_code, 0) << no_links << r.out;
    expect_finished();
  }
}

TEST_F(Faults, FailedRenameIsCompletedByTheNextRun) {
  for (const char *target : {".TXT", ".HDR"}) {
    testkit::write_file(conf_.file("HDR"), hdr_);
    testkit::write_file(conf_.file("TXT"), txt_);
    auto r = run(std::string("FAULT_RENAME_TO=") + target);
    EXPECT_EQ(r.exit_code, 1) << target;
    EXPECT_NE(r.out.find("Error renaming files!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the next run completes it"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(conf_.file("BHD")), hdr_);
    EXPECT_EQ(read_file(conf_.file("BTX")), txt_);
    EXPECT_TRUE(testkit::file_exists(conf_.file("FIN")));
    r = run(std::vector<std::string>{});
    EXPECT_EQ(r.exit_code, 0) << target << r.out;
    expect_finished();
  }
}

TEST_F(Faults, FailedDirectorySyncIsAWriteError) {
  auto r = run("FAULT_FSYNC_DIR=1");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Error writing to data files."), std::string::npos) << r.out;
  EXPECT_EQ(read_file(conf_.file("HDR")), hdr_);  // the mark could not be made durable
  EXPECT_EQ(read_file(conf_.file("TXT")), txt_);
}

TEST_F(Faults, MarkThatDoesNotMatchChangesNothing) {
  auto r = run("FAULT_RENAME_TO=.HDR");
  EXPECT_EQ(r.exit_code, 1);
  testkit::write_file(conf_.file("P"), "not the new header file");
  std::string text = read_file(conf_.file("TXT"));
  r = run(std::vector<std::string>{});
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.out.find("Unended finish does not match the conference files!"), std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(conf_.file("TXT")), text);
  EXPECT_EQ(read_file(conf_.file("HDR")), hdr_);
  EXPECT_TRUE(testkit::file_exists(conf_.file("FIN")));
}

}  // namespace
