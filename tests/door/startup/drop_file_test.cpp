// Door start-up through a real door binary: configuration headers and the
// eight drop-file formats written as BBS software writes them (CR LF and
// bare LF), the local logon typed at a pseudo-terminal console, and every
// start-up failure as the sysop's terminal (libvterm) shows it.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pty_console.h"
#include "testkit/testkit.h"

namespace {

using Fields = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// Lines joined with the given line end, one after the last line too.
std::string text_file(const Lines &lines, const std::string &eol) {
  // An empty entry still writes its line end, so the lines after it keep their numbers.
  std::string out;
  for (const auto &line : lines) out += line + eol;
  return out;
}

// `count` lines, all "0", with the given lines set (numbered from 1).
Lines numbered(size_t count, const std::map<size_t, std::string> &set) {
  // The numbers in the set must run from 1 to count, because the index is not checked.
  Lines lines(count, "0");
  for (const auto &[number, text] : set) lines[number - 1] = text;
  return lines;
}

struct ProbeRun {
  int exit_code = -1;
  Fields fields;
  std::string screen;  // row 1 of the sysop's terminal once the program ended
  std::string errors;  // standard error
  int bells = 0;
};

// One temporary directory stands for both drive C and drive D, so C:\BBS and D:\BBS are the same
// host directory. The configuration lies at its root and the drop files in BBS. Tests write the
// files first and then call run, which starts a new probe process each time.
class DoorStartup : public ::testing::Test {
 protected:
  testkit::TempDir dir;

  void SetUp() override { testkit::make_dirs(dir / "BBS"); }

  // The five header lines and a program keyword after them, as C:\DOOR.CFG.
  void write_config(const std::string &type, const std::string &directory = "D:\\BBS",
                    const std::string &eol = "\r\n") {
    write_header({type, directory, "The Cake Shop BBS", "Sysop Stan", "0"}, eol);
  }
  void write_header(Lines header, const std::string &eol = "\r\n") {
    // The header is taken by value because this keyword line is added to it.
    header.emplace_back("GREETFILE C:\\BBS\\GREET.TXT");
    testkit::write_file(dir / "DOOR.CFG", text_file(header, eol));
  }
  // The bytes go out unchanged, so binary records and files cut short can be written as well as
  // text.
  void write_drop(const std::string &name, const std::string &bytes) {
    testkit::write_file(dir / ("BBS/" + name), bytes);
  }

  // Starts the probe on a pseudo-terminal and collects what it leaves behind. Its standard output
  // carries the caller record as name=value lines; the terminal carries what the sysop sees. Extra
  // arguments follow the configuration name, and typed text is sent only when it is not empty.
  ProbeRun run(const Lines &extra_args = {}, Lines env = {}, const std::string &typed = "") {
    // The name is in lower case although the file is written as DOOR.CFG, so each run also depends
    // on the case-blind file lookup.
    Lines args{"C:\\door.cfg"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    env.push_back("DOS_DRIVE_C=" + dir.path());
    env.push_back("DOS_DRIVE_D=" + dir.path());
    ptytest::PtyConsole pty(testkit::bin("door_startup_probe"), args, {env});
    if (!typed.empty()) {
      // Keys typed before the console is in raw mode would be flushed.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // A cleared ICANON flag shows that the console has entered raw mode. After ten seconds the
      // keys are sent anyway, so a probe that never gets there cannot hold the loop for good.
      while ((pty.terminal_modes().c_lflag & ICANON) != 0 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      pty.type(typed);
    }
    ProbeRun r;
    // Reading stops at the first empty line. The split is at the first equals sign, so a value may
    // contain more of them, and a line without one is passed over.
    for (std::string line; !(line = pty.wait_line("")).empty();) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) r.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    r.exit_code = pty.wait_exit();
    r.screen = pty.text(1, 1, 80);
    // On a blank row find_last_not_of returns npos, and npos + 1 is 0, so the whole string is
    // erased and the screen compares equal to "".
    r.screen.erase(r.screen.find_last_not_of(' ') + 1);
    r.errors = pty.errors();
    r.bells = pty.bells();
    return r;
  }

  // A start-up failure: exit code 1, nothing on standard output, the
  // message left on the sysop's terminal with its two bells.
  void expect_failure(const ProbeRun &r, const std::string &message) {
    EXPECT_EQ(r.exit_code, 1);
    // No fields at all means that the probe gave up before it reported any part of the record.
    EXPECT_TRUE(r.fields.empty());
    EXPECT_EQ(r.screen, "\u25A0 " + message);
    EXPECT_EQ(r.bells, 2);
    EXPECT_EQ(r.errors, "");
  }
};

// ---- the eight formats -------------------------------------------------

struct FormatCase {
  const char *name;
  const char *keyword;
  const char *file;
  // When this is empty, the test writes the two binary records from pcboard_bytes and users_bytes
  // instead.
  Lines lines;      // text formats; empty for PCB
  // Fields not named here are not compared, so a case need not list the whole record.
  Fields expected;  // fields that must hold these values
};

Lines door_sys_lines() {
  return {"COM2:",
          "38400",
          "8",
          "3",
          "38400",
          "Y",
          "Y",
          "Y",
          "Y",
          "Susan Baker",
          "Portland, OR",
          "503-555-0101",
          "503-555-0102",
          "SECRET",
          "110",
          "42",
          "12/21/26",
          "3540",
          "59",
          "GR",
          "24",
          "N",
          "1,2,3",
          "1",
          "12/31/99",
          "17",
          "Y",
          "0",
          "0",
          "0",
          "9999",
          "",
          "",
          "",
          "",
          "Sue B",
          "12:34",
          "Y",
          "N",
          "Y",
          "7",
          "1",
          "01/01/26",
          "00:00",
          "00:00",
          "32768",
          "0",
          "0",
          "0",
          "Comment",
          "0",
          "100"};
}

Lines sfdoors_lines() {
  return {"17",     "Tom Hanson", "SECRET", "Tom", "19200", "1", "45", "12:00",
          "C:\\SF", "TRUE",       "50",     "0",   "0",     "0", "0",  "0",
          "0",      "0",          "0",      "0",   "TRUE",  "0", "0",  "3"};
}

Lines dorinfo_lines() {
  return {"The Cake Shop BBS", "STAN", "SYSOP", "COM1", "2400 BAUD,N,8,1", "0", "MARY", "JONES",
          "Austin, TX",        "1",    "30",    "25"};
}

Lines callinfo_lines() {
  return numbered(35, {{1, "Pat Quinn"},
                       {2, "3"},
                       {3, "Denver, CO"},
                       {4, "20"},
                       {5, "15"},
                       {6, "COLOR"},
                       {17, "303-555-0177"},
                       {29, "COM3"},
                       {33, "MNP/ARQ Connection"},
                       {35, "4"}});
}

Lines tribbs_lines() {
  return {"12",          "Lee Chen", "SECRET", "75", "Y",     "Y",     "88", "206-555-0190",
          "Seattle, WA", "12/21/26", "2",      "4",  "57600", "57600", "N",  "Y",
          "Y",           "N",        "Lee"};
}

Lines chain_lines() {
  return numbered(21, {{1, "9"},
                       {2, "DJ"},
                       {3, "Dana Jones"},
                       {11, "30"},
                       {14, "1"},
                       {16, "1800"},
                       {20, "14400"},
                       {21, "2"}});
}

const FormatCase FORMAT_CASES[] = {
    {"door_sys",
     "GAP",
     "DOOR.SYS",
     door_sys_lines(),
     {{"com_port", "2"},
      {"baud_rate", "38400"},
      {"node", "3"},
      {"user_name", "Susan Baker"},
      {"first_name", "Susan"},
      {"location", "Portland, OR"},
      {"phone", "503-555-0101"},
      {"security_level", "110"},
      {"time_limit", "59"},
      {"ansi_enabled", "1"},
      {"alias", "Sue B"},
      {"error_correcting", "0"}}},
    {"pcboard_sys",
     "PCB",
     "PCBOARD.SYS",
     {},
     {{"ansi_enabled", "1"},
      {"baud_rate", "9600"},
      {"user_name", "RAY SMITH"},
      {"first_name", "RAY"},
      {"alias", "RAY SMITH"},
      {"time_limit", "47"},
      {"node", "5"},
      {"com_port", "1"},
      {"location", "Tulsa, OK"},
      {"phone", "918-555-0123"},
      {"security_level", "200"}}},
    {"sfdoors_dat",
     "SF",
     "SFDOORS.DAT",
     sfdoors_lines(),
     {{"user_name", "Tom Hanson"},
      {"alias", "Tom Hanson"},
      {"baud_rate", "19200"},
      {"com_port", "1"},
      {"time_limit", "45"},
      {"ansi_enabled", "1"},
      {"security_level", "50"},
      {"error_correcting", "1"},
      {"node", "3"},
      {"location", ""}}},
    {"dorinfo1_def",
     "RBBS",
     "DORINFO1.DEF",
     dorinfo_lines(),
     {{"com_port", "1"},
      {"baud_rate", "2400"},
      {"user_name", "MARY JONES"},
      {"first_name", "MARY"},
      {"alias", "MARY JONES"},
      {"location", "Austin, TX"},
      {"ansi_enabled", "1"},
      {"security_level", "30"},
      {"time_limit", "25"},
      {"node", "1"}}},
    {"callinfo_bbs",
     "WC",
     "CALLINFO.BBS",
     callinfo_lines(),
     {{"user_name", "Pat Quinn"},
      {"baud_rate", "9600"},
      {"location", "Denver, CO"},
      {"security_level", "20"},
      {"time_limit", "15"},
      {"ansi_enabled", "1"},
      {"phone", "303-555-0177"},
      {"com_port", "3"},
      {"error_correcting", "1"},
      {"node", "4"},
      {"alias", "Pat Quinn"}}},
    {"tribbs_sys",
     "TRIBBS",
     "TRIBBS.SYS",
     tribbs_lines(),
     {{"user_name", "Lee Chen"},
      {"security_level", "75"},
      {"ansi_enabled", "1"},
      {"time_limit", "88"},
      {"phone", "206-555-0190"},
      {"node", "2"},
      {"com_port", "4"},
      {"baud_rate", "57600"},
      {"error_correcting", "1"},
      {"alias", "Lee"},
      {"location", ""}}},
    {"chain_txt",
     "WWIV",
     "CHAIN.TXT",
     chain_lines(),
     {{"alias", "DJ"},
      {"user_name", "Dana Jones"},
      {"first_name", "Dana"},
      {"security_level", "30"},
      {"ansi_enabled", "1"},
      {"time_limit", "30"},
      {"baud_rate", "14400"},
      {"com_port", "2"},
      {"node", "1"}}},
};

// PCBOARD.SYS (128 bytes) and the caller's USERS record (400 bytes).
std::string pcboard_bytes() {
  // Offsets count from 0. Each replacement is as long as the part it replaces, which keeps the
  // record at exactly 128 bytes; ShortPcboardFiles shows that 127 are refused.
  std::string b(128, ' ');
  b.replace(0, 2, "-1");
  b[11] = 'Y';
  b.replace(18, 5, " 9600");
  b.replace(84, 25, "RAY SMITH                ");
  b[109] = 47;
  // The blank fill would leave the value 32 in this byte, so it is cleared explicitly.
  b[110] = 0;
  b[111] = 5;
  b[125] = '1';
  return b;
}
std::string users_bytes() {
  std::string b(400, '\0');
  b.replace(0, 25, "RAY SMITH                ");
  b.replace(25, 24, "Tulsa, OK               ");
  b.replace(61, 13, "918-555-0123 ");
  // 200 does not fit a signed char, hence the cast. The expected security level is 200, so this
  // byte is read as unsigned, unlike the node byte in PCBOARD.SYS.
  b[107] = static_cast<char>(200);
  return b;
}

// The pointer refers to an entry of FORMAT_CASES, which lives as long as the program, so copies of
// the parameter stay valid.
struct FormatParam {
  const FormatCase *format;
  const char *eol;
};

class DropFormat : public DoorStartup, public ::testing::WithParamInterface<FormatParam> {};

TEST_P(DropFormat, FillsTheCallerRecord) {
  const FormatCase &c = *GetParam().format;
  const std::string eol = GetParam().eol;
  // The configuration gets the same line end as the drop file, so both readers are tested with CR
  // LF and with bare LF.
  write_config(c.keyword, "D:\\BBS", eol);
  if (c.lines.empty()) {
    write_drop("PCBOARD.SYS", pcboard_bytes());
    write_drop("USERS", users_bytes());
  } else {
    write_drop(c.file, text_file(c.lines, eol));
  }
  const ProbeRun r = run();
  // Stopping here matters: after a failed start the field map is empty, and at() would throw
  // instead of showing the message on the screen.
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  for (const auto &[field, value] : c.expected) EXPECT_EQ(r.fields.at(field), value) << field;
  EXPECT_EQ(r.fields.at("bbs_name"), "The Cake Shop BBS");
  EXPECT_EQ(r.fields.at("header_text"), "Sysop Stan");
  EXPECT_EQ(r.fields.at("drop_directory"), "D:\\BBS\\");
  EXPECT_EQ(r.fields.at("locked_rate"), "0");
  EXPECT_EQ(r.screen, "");  // nothing left on the sysop's terminal
}

std::vector<FormatParam> format_params() {
  std::vector<FormatParam> out;
  // The loop variable must be a reference, because its address is kept; the address of a copy
  // would dangle after the round.
  for (const auto &c : FORMAT_CASES) {
    out.push_back({&c, "\r\n"});
    out.push_back({&c, "\n"});
  }
  return out;
}

// Both runs of a format share its name, so the first character of the line end supplies the suffix
// that keeps the test names unique.
std::string format_name(const ::testing::TestParamInfo<FormatParam> &p) {
  return std::string(p.param.format->name) + (p.param.eol[0] == '\r' ? "_crlf" : "_lf");
}

INSTANTIATE_TEST_SUITE_P(Formats, DropFormat, ::testing::ValuesIn(format_params()), format_name);

// ---- edge cases ---------------------------------------------------------

TEST_F(DoorStartup, LocalInAnyCaseSkipsTheDropFileEvenWithAnUnknownType) {
  for (const char *word : {"LOCAL", "local", "LoCaL"}) {
    // Neither the type nor the directory exists, so any attempt to find a drop file would fail the
    // start.
    write_config("NOSUCHBBS", "D:\\NOWHERE");
    // An empty answer asks again; the name has no blank.
    const ProbeRun r = run({word}, {}, "\rStanley\r");
    ASSERT_EQ(r.exit_code, 0) << word << ": " << r.screen;
    EXPECT_EQ(r.fields.at("user_name"), "Stanley");
    EXPECT_EQ(r.fields.at("alias"), "Stanley");
    EXPECT_EQ(r.fields.at("first_name"), "Stanley");
    EXPECT_EQ(r.fields.at("baud_rate"), "0");
    EXPECT_EQ(r.fields.at("ansi_enabled"), "1");
    EXPECT_EQ(r.fields.at("time_limit"), "60");
    EXPECT_EQ(r.fields.at("security_level"), "0");
    EXPECT_EQ(r.fields.at("node"), "1");
    EXPECT_EQ(r.fields.at("irq"), "0");
    EXPECT_EQ(r.fields.at("drop_directory"), "");
  }
}

TEST_F(DoorStartup, LocalLogonTakesEightyCharactersAndBackspace) {
  write_config("GAP");
  // The backspace takes the X away, which leaves 10 characters. Of the 90 z's, 70 fill the name up
  // to 80 and the other 20 are dropped, yet the carriage return after them still ends the entry.
  const std::string typed = "Stan X\bSmith" + std::string(90, 'z') + "\r";
  const ProbeRun r = run({"local"}, {}, typed);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("user_name"), "Stan Smith" + std::string(70, 'z'));
  EXPECT_EQ(r.fields.at("first_name"), "Stan");
}

TEST_F(DoorStartup, LocalLogonWithoutConsoleReadsStandardInput) {
  write_config("GAP");
  testkit::RunOptions options;
  options.env = {"DOS_DRIVE_C=" + dir.path(), "DOOR_CONSOLE=none"};
  // The empty first line is refused and the name on the second is taken, which is why the prompt
  // appears twice in the expected error output. Input from a pipe is not echoed, so the two
  // prompts stand on one line.
  options.input = "\nJo Ann Lee\n";
  auto r = testkit::run("door_startup_probe", {"C:\\DOOR.CFG", "LOCAL"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("user_name=Jo Ann Lee\n"), std::string::npos);
  EXPECT_NE(r.out.find("first_name=Jo\n"), std::string::npos);
  EXPECT_EQ(r.err,
            "\u25A0 Local Logon\n\u25A0 Please enter your name: \u25A0 Please enter your name: ");

  // Nobody will ever answer: a clear failure instead of asking for good.
  options.input = "\n";
  r = testkit::run("door_startup_probe", {"C:\\DOOR.CFG", "LOCAL"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("No name entered for the local logon!\a\a\n"), std::string::npos);
}

TEST_F(DoorStartup, PortZeroInDoorSysIsLocalWhateverTheSpeed) {
  write_config("GAP");
  Lines lines = door_sys_lines();
  // The speed lines still say 38400, so the expected speed of 0 can only come from the port.
  lines[0] = "COM0:";
  write_drop("DOOR.SYS", text_file(lines, "\r\n"));
  const ProbeRun r = run();
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("com_port"), "0");
  EXPECT_EQ(r.fields.at("baud_rate"), "0");
}

TEST_F(DoorStartup, CallinfoSpeedCodes) {
  // 6 and 7 as later BBS packages write them: 38400, and the DTE rate of
  // line 31, which the other codes ignore.
  const std::pair<const char *, const char *> codes[] = {
      {"0", "2400"},  {"1", "300"},    {"2", "1200"}, {"4", "19200"}, {"5", "0"},
      {"6", "38400"}, {"7", "115200"}, {"8", "0"},    {"-1", "0"}};
  // The configuration stays the same for the whole loop; only the drop file is written again for
  // each code.
  write_config("wc");  // the keyword in any case
  for (const auto &[code, speed] : codes) {
    Lines lines = callinfo_lines();
    lines[1] = code;
    lines[30] = "115200";
    write_drop("CALLINFO.BBS", text_file(lines, "\n"));
    const ProbeRun r = run();
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.fields.at("baud_rate"), speed) << "code " << code;
  }
}

TEST_F(DoorStartup, ChainTxtSecondsLeftAreWholeMinutesOfASigned16BitNumber) {
  const std::pair<const char *, const char *> cases[] = {
      {"119", "1"}, {"59", "0"}, {"120", "2"}, {"40000", "-425"}, {"-90", "-1"}};
  write_config("WWIV");
  for (const auto &[seconds, minutes] : cases) {
    Lines lines = chain_lines();
    // 40000 does not fit a signed 16-bit number and becomes 40000 - 65536 = -25536. Dividing by 60
    // gives -425.6, cut toward zero to -425. In the same way -90 seconds give -1 and 59 give 0.
    lines[15] = seconds;
    write_drop("CHAIN.TXT", text_file(lines, "\r\n"));
    const ProbeRun r = run();
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.fields.at("time_limit"), minutes) << seconds << " seconds";
  }
}

TEST_F(DoorStartup, DropDirectoryIsKeptAsWrittenWithOneSeparator) {
  // One file serves all the rounds, because each spelling of the directory leads to the same host
  // directory. Only the configuration changes.
  write_drop("TRIBBS.SYS", text_file(tribbs_lines(), "\r\n"));
  const std::pair<const char *, const char *> directories[] = {
      {"D:\\BBS", "D:\\BBS\\"}, {"d:\\bbs\\", "d:\\bbs\\"},
      {"d:/bbs/", "d:/bbs/"},   {"d:/bbs", "d:/bbs/"},  // written with slashes: a slash is added
      {"d:/Bbs\\", "d:/Bbs\\"},
  };
  for (const auto &[directory, kept] : directories) {
    write_config("tribbs", directory);
    const ProbeRun r = run();
    ASSERT_EQ(r.exit_code, 0) << directory << ": " << r.screen;
    EXPECT_EQ(r.fields.at("drop_directory"), kept);
    EXPECT_EQ(r.fields.at("user_name"), "Lee Chen");
  }
}

TEST_F(DoorStartup, EmptyDirectoryLineIsTheDriveRoot) {
  // No drop file is written, so the error message shows which path was tried: the empty directory
  // has become a single backslash.
  write_config("TRIBBS", "");
  const ProbeRun r = run();
  expect_failure(r, "ERROR: \\TRIBBS.SYS not found!");
}

TEST_F(DoorStartup, NumbersAndLockedRate) {
  write_header({"GAP", "D:\\BBS", "BBS", "x", "  57600 bps"});
  Lines lines = door_sys_lines();
  lines[1] = "+14400";     // sign taken
  lines[3] = "  7 nodes";  // leading blanks, trailing text
  lines[14] = "lots";      // no digits: 0
  // 70000 - 65536 = 4464, the time limit expected below.
  lines[18] = "70000";     // 16-bit wrap
  lines[19] = "gr";        // flags are exact, case included
  write_drop("DOOR.SYS", text_file(lines, "\r\n"));
  const ProbeRun r = run();
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("locked_rate"), "57600");
  EXPECT_EQ(r.fields.at("baud_rate"), "14400");
  EXPECT_EQ(r.fields.at("node"), "7");
  EXPECT_EQ(r.fields.at("security_level"), "0");
  EXPECT_EQ(r.fields.at("time_limit"), "4464");
  EXPECT_EQ(r.fields.at("ansi_enabled"), "0");
}

TEST_F(DoorStartup, LongLinesAreCutAndCountedAsOneLine) {
  write_config("GAP");
  Lines lines = door_sys_lines();
  // The right location on the next line shows that the rest of the 300 characters was thrown away
  // and not read as further lines.
  lines[9] = std::string(300, 'N');  // past the line buffer and the field
  write_drop("DOOR.SYS", text_file(lines, "\n"));
  const ProbeRun r = run();
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("user_name"), std::string(80, 'N'));
  EXPECT_EQ(r.fields.at("location"), "Portland, OR");
}

TEST_F(DoorStartup, PcboardFixedFieldsAreTrimmed) {
  write_config("PCB");
  std::string pcb = pcboard_bytes();
  // Blanks are expected to go from both ends. The USERS record still holds the other name, so this
  // also shows that the caller's name comes from PCBOARD.SYS.
  pcb.replace(84, 25, "   ALI                   ");
  // 0xFE is 254 unsigned and 254 - 256 = -2 signed, which is the node expected below.
  pcb[111] = static_cast<char>(0xFE);  // the node byte is signed
  write_drop("PCBOARD.SYS", pcb);
  std::string users = users_bytes();
  // A field of nothing but blanks must become empty. The 24 blanks keep the record at its full
  // length.
  users.replace(25, 24, std::string(24, ' '));
  write_drop("USERS", users);
  const ProbeRun r = run();
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("user_name"), "ALI");
  EXPECT_EQ(r.fields.at("first_name"), "ALI");
  EXPECT_EQ(r.fields.at("node"), "-2");
  EXPECT_EQ(r.fields.at("location"), "");
}

TEST_F(DoorStartup, IrqArgument) {
  write_config("SF");
  write_drop("SFDOORS.DAT", text_file(sfdoors_lines(), "\r\n"));
  // The argument after the configuration name is read as the IRQ number.
  ProbeRun r = run({"5"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("irq"), "5");
  EXPECT_EQ(r.fields.at("fossil"), "0");

  // The text has no leading digits, so it counts as 0 and the start goes on, while a number out of
  // range stops it.
  r = run({"/NOIRQ"});  // a door's own argument in that place: IRQ 0
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.fields.at("irq"), "0");

  // With a FOSSIL driver the argument is not examined.
  r = run({"99"}, {"DOOR_FOSSIL=1"});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(r.fields.at("fossil"), "1");
  EXPECT_EQ(r.fields.at("irq"), "0");

  // The PC's interrupt lines are numbered 0 to 15, so 16 is the nearest wrong value above and -1
  // the nearest below.
  for (const char *bad : {"99", "16", "-1"}) {
    expect_failure(run({bad}), "ERROR: Invalid Nonstandard IRQ!");
  }
}

// ---- start-up failures ----------------------------------------------------

TEST_F(DoorStartup, MissingOrUnreadableConfiguration) {
  // The console is started directly because run passes a configuration name each time. The message
  // with its block character and blank is 56 columns wide.
  ptytest::PtyConsole pty(testkit::bin("door_startup_probe"), {});
  EXPECT_EQ(pty.wait_exit(), 1);
  EXPECT_EQ(pty.text(1, 1, 56), "\u25A0 ERROR: Config file name not specified on command line!");

  // The name as given on the command line.
  expect_failure(run(), "ERROR: Unable to open file: C:\\door.cfg!");

  // Written without write_header, whose added keyword line would count as the fifth header line
  // and hide the gap.
  testkit::write_file(dir / "DOOR.CFG", "GAP\r\nD:\\BBS\r\nBBS\r\nx\r\n");  // one line short
  expect_failure(run(), "Error reading file: C:\\door.cfg!");
}

TEST_F(DoorStartup, UnknownBbsTypeIsShownUpperCased) {
  write_config("Maximus");
  expect_failure(run(), "Invalid BBS type MAXIMUS!");
}

TEST_F(DoorStartup, MissingDropFileNamesItsFullPath) {
  // The directory appears in the message as the configuration spells it, in lower case, and the
  // file name follows in upper case.
  write_config("RBBS", "d:\\bbs");
  expect_failure(run(), "ERROR: d:\\bbs\\DORINFO1.DEF not found!");
  write_config("PCB");
  // This format needs two files. With the first in place, the message must name the second.
  write_drop("PCBOARD.SYS", pcboard_bytes());
  expect_failure(run(), "ERROR: D:\\BBS\\USERS not found!");
}

TEST_F(DoorStartup, DropFileHeldByAnotherProgramCannotBeOpened) {
  write_config("GAP");
  write_drop("DOOR.SYS", text_file(door_sys_lines(), "\r\n"));
  const int fd = open((dir / "BBS/DOOR.SYS").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The lock belongs to this open descriptor and lasts until it is closed, so the close must come
  // after the run. The probe opens the file on its own and meets the lock there.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);  // as a deny-all open holds it
  expect_failure(run(), "ERROR opening file: D:\\BBS\\DOOR.SYS!");
  close(fd);
}

// The lines without the last `drop` of them.
Lines shortened(const Lines &lines, size_t drop) {
  // drop must not be larger than the number of lines, or the end would lie before the beginning.
  return Lines(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(drop));
}

struct ShortCase {
  const char *keyword;
  const char *file;
  Lines lines;
};

TEST_F(DoorStartup, DropFileOneLineShortNamesItsFullPath) {
  const ShortCase cases[] = {
      {"GAP", "DOOR.SYS", shortened(door_sys_lines(), door_sys_lines().size() - 35)},
      {"SF", "SFDOORS.DAT", shortened(sfdoors_lines(), 1)},
      {"RBBS", "DORINFO1.DEF", shortened(dorinfo_lines(), 1)},
      {"WC", "CALLINFO.BBS", shortened(callinfo_lines(), 1)},
      {"TRIBBS", "TRIBBS.SYS", shortened(tribbs_lines(), 1)},
      {"WWIV", "CHAIN.TXT", shortened(chain_lines(), 1)},
  };
  // Files from earlier rounds stay in the directory. They do no harm, because each round
  // configures the type that matches its own file.
  for (const auto &c : cases) {
    write_config(c.keyword);
    write_drop(c.file, text_file(c.lines, "\r\n"));
    expect_failure(run(), std::string("Error reading file: D:\\BBS\\") + c.file + "!");
  }
  // The last line without its line end still counts.
  write_config("WWIV");
  std::string chain = text_file(chain_lines(), "\r\n");
  chain.resize(chain.size() - 2);
  write_drop("CHAIN.TXT", chain);
  EXPECT_EQ(run().exit_code, 0);
}

TEST_F(DoorStartup, ShortPcboardFiles) {
  write_config("PCB");
  // One byte short of the 128-byte record. USERS is complete, so the message can only concern
  // PCBOARD.SYS.
  write_drop("PCBOARD.SYS", pcboard_bytes().substr(0, 127));
  write_drop("USERS", users_bytes());
  expect_failure(run(), "Error reading file: D:\\BBS\\PCBOARD.SYS!");
  // The first file is made whole again, so that the start gets as far as the USERS record, now 399
  // bytes instead of 400.
  write_drop("PCBOARD.SYS", pcboard_bytes());
  write_drop("USERS", users_bytes().substr(0, 399));
  expect_failure(run(), "Error reading file: D:\\BBS\\USERS!");
}

TEST_F(DoorStartup, WithoutConsoleFailuresGoToStandardError) {
  testkit::RunOptions options;
  options.env = {"DOS_DRIVE_C=" + dir.path(), "DOOR_CONSOLE=none"};
  const auto r = testkit::run("door_startup_probe", {"C:\\DOOR.CFG"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // Without a console the two bells are plain characters in the text, and a second line gives the
  // host path and the system's reason.
  EXPECT_EQ(r.err, "\u25A0 ERROR: Unable to open file: C:\\DOOR.CFG!\a\a\nHost file " + dir.path() +
                       "/DOOR.CFG: No such file or directory\n");
}

}  // namespace

// ---- DOOR32.SYS, with the caller's descriptor inherited ------------------

namespace {

// One DOOR32.SYS file and its outcome. The descriptor numbers are known only while the test runs,
// so lines and failure messages carry placeholders that the test fills in.
struct Door32Case {
  const char *name;
  const char *eol;
  Lines lines;      // @SOCK@ and @TTY@ stand for the inherited descriptors
  Fields expected;  // empty: start-up fails with `failure`
  const char *failure;
};

// GoogleTest finds this function by the argument's type and prints the case name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const Door32Case &c, std::ostream *os) { *os << c.name; }

// The lines are comm type, handle, speed, BBS name, record number, full name, alias, security
// level, minutes, emulation and node. A keep below 11 cuts lines from the end: 9 loses emulation
// and node, 8 also loses the minutes.
Lines door32(const std::string &type, const std::string &handle, const std::string &rate,
             const std::string &emulation, size_t keep = 11) {
  Lines lines{type,    handle, rate, "Mystic BBS 1.12", "17", "Ann Lee",
              "Annie", "90",   "42", emulation,         "3"};
  lines.resize(keep);
  return lines;
}

const Door32Case DOOR32_CASES[] = {
    {"telnet_crlf",
     "\r\n",
     door32("2", "@SOCK@", "115200", "1"),
     {{"com_port", "1"},
      {"baud_rate", "115200"},
      {"user_name", "Ann Lee"},
      {"first_name", "Ann"},
      {"alias", "Annie"},
      {"security_level", "90"},
      {"time_limit", "42"},
      {"ansi_enabled", "1"},
      {"node", "3"},
      {"location", ""},
      {"phone", ""},
      {"error_correcting", "0"}},
     nullptr},
    {"telnet_lf_speed_zero_ascii",
     "\n",
     door32("2", "@SOCK@", "0", "0"),
     {{"com_port", "1"}, {"baud_rate", "115200"}, {"ansi_enabled", "0"}},
     nullptr},
    {"serial_best_available",
     "\r\n",
     door32("1", "@TTY@", "38400", "4"),
     {{"com_port", "1"}, {"baud_rate", "38400"}, {"ansi_enabled", "1"}},
     nullptr},
    {"local",
     "\r\n",
     door32("0", "0", "0", "1"),
     {{"com_port", "0"}, {"baud_rate", "0"}, {"user_name", "Ann Lee"}},
     nullptr},
    {"last_two_lines_missing",
     "\n",
     door32("2", "@SOCK@", "38400", "0", 9),
     {{"ansi_enabled", "1"}, {"node", "1"}, {"time_limit", "42"}},
     nullptr},
    {"extra_lines_ignored",
     "\r\n",
     [] {
       Lines l = door32("2", "@SOCK@", "38400", "1");
       l.insert(l.end(), {"extra", "lines"});
       return l;
     }(),
     {{"node", "3"}},
     nullptr},
    {"over_long_name_cut",
     "\r\n",
     [] {
       Lines l = door32("0", "0", "0", "1");
       l[5] = std::string(100, 'N');
       return l;
     }(),
     {{"user_name", std::string(80, 'N')}},
     nullptr},
    {"line_nine_missing",
     "\r\n",
     door32("2", "@SOCK@", "38400", "1", 8),
     {},
     "Error reading file: D:\\BBS\\DOOR32.SYS!"},
    {"telnet_handle_not_open",
     "\r\n",
     door32("2", "999", "38400", "1"),
     {},
     "ERROR: DOOR32.SYS handle 999 is not an open socket!"},
    {"telnet_handle_is_a_terminal",
     "\r\n",
     door32("2", "@TTY@", "38400", "1"),
     {},
     "ERROR: DOOR32.SYS handle @TTY@ is not an open socket!"},
    {"serial_handle_is_a_socket",
     "\r\n",
     door32("1", "@SOCK@", "38400", "1"),
     {},
     "ERROR: DOOR32.SYS handle @SOCK@ is not an open serial device!"},
    {"unknown_comm_type",
     "\r\n",
     door32("3", "@SOCK@", "38400", "1"),
     {},
     "ERROR: Invalid DOOR32.SYS comm type 3!"},
};

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty, as it would then match at each
  // position without end.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

class Door32 : public DoorStartup, public ::testing::WithParamInterface<Door32Case> {};

TEST_P(Door32, ReadsTheFileAndChecksTheHandle) {
  const Door32Case &c = GetParam();
  // Descriptors the probe inherits: one end of a socketpair and a
  // pseudo-terminal's far side, as a BBS hands them over.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int tty_master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(tty_master, 0);
  ASSERT_EQ(grantpt(tty_master), 0);
  ASSERT_EQ(unlockpt(tty_master), 0);
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int tty = open(ptsname(tty_master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  // The sockets and the terminal are opened without close-on-exec, so they keep their numbers in
  // the started probe, and the number written into the file is valid there.
  const std::string sock = std::to_string(pair[1]);
  const std::string tty_fd = std::to_string(tty);
  write_config("door32");
  std::string text = replace_all(text_file(c.lines, c.eol), "@SOCK@", sock);
  // The file name is in lower case here, while the messages name DOOR32.SYS in upper case.
  write_drop("door32.sys", replace_all(text, "@TTY@", tty_fd));  // any case
  const ProbeRun r = run();
  // The descriptors must stay open until the probe has ended, or it could not inherit them. They
  // are closed before the checks, so a failed assertion does not leave them open for the next
  // case.
  close(pair[0]);
  close(pair[1]);
  close(tty);
  close(tty_master);
  if (c.failure != nullptr) {
    // The message repeats the handle from the file, so it needs the same replacements before it is
    // compared.
    std::string message = replace_all(c.failure, "@SOCK@", sock);
    expect_failure(r, replace_all(message, "@TTY@", tty_fd));
    return;
  }
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  for (const auto &[field, value] : c.expected) EXPECT_EQ(r.fields.at(field), value) << field;
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Door32, ::testing::ValuesIn(DOOR32_CASES),
                         [](const auto &case_info) { return std::string(case_info.param.name); });
