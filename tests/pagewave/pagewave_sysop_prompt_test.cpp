// The questions that follow the sysop's hot keys in the chat are his alone:
// the caller sees the transfer prompts and types ahead at every one of
// them, and none of it is ever taken. SEND.BAT, RECEIVE.BAT and TTPROT.EXE
// (stubs that write down what they were given) get the sysop's answers, the
// colour picker and the help window go by his keys only, and what the caller
// typed meanwhile turns up neither in his pane nor in CHAT.LOG; what he
// types afterwards is chat as usual. On a UART line and a FOSSIL one.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using testkit::read_file;
using testkit::write_file;

// One question: where it shows, what the caller types ahead once it does,
// and the sysop's answer after that.
struct Step {
  const char *question;
  bool console_only;  // a window on the sysop's screen; otherwise the caller sees it
  const char *caller;
  const char *sysop;
};

struct SysopPrompt {
  const char *name;
  const char *hot_key;
  std::vector<Step> steps;
  const char *recorded;  // what the stubs wrote down ("" when none ran)
  int sysop_fg;          // the sysop's text colour afterwards
};

// The stubs write one line a run: the program and its file name (TTPROT.EXE:
// every argument).
constexpr const char *SEND_STUB = "printf 'SEND.BAT F=[%s]\\n' \"$F\" >> \"$CALLS\"\n";
constexpr const char *RECEIVE_STUB = "printf 'RECEIVE.BAT F=[%s]\\n' \"$F\" >> \"$CALLS\"\n";
constexpr const char *TTPROT_STUB =
    "#!/bin/sh\n"
    "{ printf 'TTPROT'; printf ' [%s]' \"$@\"; echo; } >> \"$CALLS\"\n";

const Step DIRECTION_SEND = {">bort? ", false, "s/etc/hostname\r", "S"};
const Step DIRECTION_RECEIVE = {">bort? ", false, "s/etc/hostname\r", "r"};
const Step GO_ON = {"Press any key to continue...", false, "", " "};

const SysopPrompt PROMPTS[] = {
    {"AltZSend",
     "\x1bz",
     {DIRECTION_SEND, {"File name: ", false, "/etc/passwd\r", "Good Name.txt\r"}, GO_ON},
     "SEND.BAT F=[Good Name.txt]\n",
     10},
    {"AltZReceive",
     "\x1bz",
     {DIRECTION_RECEIVE, {"File name: ", false, "/etc/cron.d/x\r", "kept.bin\r"}, GO_ON},
     "RECEIVE.BAT F=[kept.bin]\n",
     10},
    {"AltTSend",
     "\x1bt",
     {DIRECTION_SEND,
      {"Name of file to SEND: ", false, "/etc/passwd\r", "good.txt\r"},
      {"Protocol: <", false, "zap\r", "x"},
      GO_ON},
     "TTPROT [1] [38400] [Y] [XU] [GOOD.TXT] []\n",
     10},
    {"AltTReceive",
     "\x1bt",
     {DIRECTION_RECEIVE,
      {"Name of file to RECEIVE: ", false, "/etc/cron.d/x\r", "store.bin\r"},
      {"Protocol: <", false, "zap\r", "Y"},
      GO_ON},
     "TTPROT [1] [38400] [Y] [YD] [STORE.BIN] []\n",
     10},
    // The caller's ESC and cursor key would close the picker before the
    // sysop's Right, which then would change nothing.
    {"ColourPicker",
     "\x1b"
     "c",
     {{"Sysop Colors", true, "\x1b\x1b[Cpicker junk\r", "\x1b[C"},
      {"Sysop Colors", true, "\x1b[Dmore junk\r", "\x1b"}},
     "",
     11},
    // A caller's key that closed the window would leave the sysop's "h" to
    // his pane.
    {"HelpWindow", "\x1bOP", {{"Keys         Action", true, "q\x1bhelp junk\r", "h"}}, "", 10},
};

// The test names say it all; gtest's byte dump would say nothing.
void PrintTo(const SysopPrompt &prompt, std::ostream *out) { *out << prompt.name; }

enum class Line { uart, fossil };

class SysopPrompts : public pwtest::Pagewave,
                     public ::testing::WithParamInterface<std::tuple<Line, SysopPrompt>> {
 protected:
  std::unique_ptr<pwtest::DoorRun> run;

  std::string calls() const { return dir / "calls.txt"; }

  void stub(const std::string &name, const char *text) const {
    const std::string path = dir / ("stubs/" + name);
    write_file(path, text);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }

  // The chat with the log on and a line typed on each side.
  void start(Line line) {
    testkit::make_dirs(dir / "stubs");
    stub("SEND.BAT", SEND_STUB);
    stub("RECEIVE.BAT", RECEIVE_STUB);
    stub("ttprot", TTPROT_STUB);
    std::vector<std::string> env = {"PATH=" + (dir / "stubs") + ":/usr/bin:/bin", "COMSPEC=/bin/sh",
                                    "CALLS=" + calls()};
    if (line == Line::fossil) env.emplace_back("DOOR_FOSSIL=1");
    run = std::make_unique<pwtest::DoorRun>(program, std::vector<std::string>{config}, env);
    ASSERT_TRUE(run->chat_logging_with_lines()) << run->console->errors();
  }

  bool console_shows(const std::string &text) const {
    for (int row = 1; row <= 25; ++row) {
      if (run->sysop_row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_P(SysopPrompts, TheCallersTypingAheadIsNeverTaken) {
  const SysopPrompt &prompt = std::get<1>(GetParam());
  start(std::get<0>(GetParam()));
  const size_t from = run->caller.bytes().size();
  run->sysop(prompt.hot_key);
  for (const Step &step : prompt.steps) {
    SCOPED_TRACE(step.question);
    if (step.console_only) {
      ASSERT_TRUE(run->console->wait_for([&] { return console_shows(step.question); }));
    } else {
      ASSERT_TRUE(run->wait_caller_bytes(from, step.question)) << run->caller.bytes().substr(from);
    }
    run->caller.send(step.caller);
    run->sysop(step.sysop);
  }
  // Back in the chat (the window gone, or the chat screen drawn again).
  ASSERT_TRUE(run->console->wait_for([&] { return !console_shows(prompt.steps[0].question); }));
  ASSERT_TRUE(run->wait_chat());
  EXPECT_EQ(testkit::file_exists(calls()) ? read_file(calls()) : "", prompt.recorded);

  // What the caller types now is chat; nothing of what he typed before came
  // first, on either screen.
  run->sysop("!");
  run->caller.send("?");
  const std::string sysop_line = "sysop waits!" + std::string(20, ' ');
  const std::string caller_line = "caller waits?" + std::string(20, ' ');
  EXPECT_TRUE(run->wait_both(2, 2, sysop_line, sysop_line)) << run->sysop_row(2);
  EXPECT_TRUE(run->wait_both(11, 2, caller_line, caller_line)) << run->sysop_row(11);
  for (const int row : {3, 12}) {
    EXPECT_EQ(run->sysop_row(row, 2, 78), std::string(78, ' ')) << row;
    EXPECT_EQ(run->caller_row(row, 2, 78), std::string(78, ' ')) << row;
  }
  const ptytest::Cell typed = run->console->cell(2, 13);
  const ptytest::Cell want = ptytest::expected_cell('!', static_cast<uint8_t>(prompt.sysop_fg));
  EXPECT_EQ(typed.fg, want.fg);
  EXPECT_EQ(typed.bg, want.bg);

  run->sysop("\x1b");
  EXPECT_EQ(run->console->wait_exit(), 0);
  const std::string log = read_file(door_file("CHAT.LOG"));
  EXPECT_NE(log.find("caller waits?"), std::string::npos) << log;
  for (const char *word : {"hostname", "passwd", "cron", "zap", "junk"}) {
    EXPECT_EQ(log.find(word), std::string::npos) << word << " in\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Prompts, SysopPrompts,
                         ::testing::Combine(::testing::Values(Line::uart, Line::fossil),
                                            ::testing::ValuesIn(PROMPTS)),
                         [](const ::testing::TestParamInfo<std::tuple<Line, SysopPrompt>> &i) {
                           return std::string(std::get<0>(i.param) == Line::uart ? "Uart"
                                                                                 : "Fossil") +
                                  std::get<1>(i.param).name;
                         });

}  // namespace
