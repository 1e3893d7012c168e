// A caller's paste into the chat: 64 KB sent as fast as the socket takes it
// reaches the caller's pane and CHAT.LOG whole, on a plain socket and on a
// telnet line, through the UART driver and through the FOSSIL.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "pagewave_fixture.h"

namespace {

using pwtest::DoorRun;
using pwtest::faketime;
using pwtest::Pagewave;

constexpr int CALLER_FIRST_ROW = 11;
constexpr int PANE_ROWS = 8;
const std::string CALLER = "[Carol Stone] ";

// Lines of 61 printable characters, each led by its number, about 64 KB in
// all; the characters run through the whole printable range.
std::vector<std::string> paste_lines() {
  std::vector<std::string> lines;
  size_t total = 0;
  for (int n = 0; total < 65536; ++n) {
    std::string l = std::to_string(n) + ':';
    while (l.size() < 61) l += static_cast<char>(32 + (n * 7 + static_cast<int>(l.size())) % 95);
    total += l.size() + 1;
    lines.push_back(l);
  }
  return lines;
}

// What the caller's client sends for the lines. A telnet client ends a line
// with CR NUL or CR LF and may put commands between the characters (a NOP
// here, which wants no answer).
std::string paste_bytes(const std::vector<std::string> &lines, bool telnet) {
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!telnet) {
      bytes += lines[i] + '\r';
      continue;
    }
    bytes += lines[i].substr(0, 30);
    if (i % 5 == 0) bytes += "\xff\xf1";
    bytes += lines[i].substr(30);
    bytes += i % 2 == 0 ? std::string("\r\0", 2) : std::string("\r\n");
  }
  return bytes;
}

// The pane's rows once every line was ended by Enter: Enter on the last row
// keeps the last three.
std::vector<std::string> pane_after(const std::vector<std::string> &lines) {
  std::vector<std::string> rows;
  for (const std::string &l : lines) {
    rows.push_back(l);
    if (rows.size() == PANE_ROWS) rows.erase(rows.begin(), rows.end() - 3);
  }
  return rows;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The log's records (each begins with CR LF, stored as CR CR LF).
std::vector<std::string> records(const std::string &log) {
  std::vector<std::string> out;
  const std::string mark = "\r\r\n";
  for (size_t at = log.find(mark); at != std::string::npos;) {
    const size_t next = log.find(mark, at + mark.size());
    out.push_back(log.substr(
        at + mark.size(), next == std::string::npos ? std::string::npos : next - at - mark.size()));
    at = next;
  }
  return out;
}

struct PasteCase {
  const char *name;
  bool fossil;
  bool telnet;
};

void PrintTo(const PasteCase &c, std::ostream *os) { *os << c.name; }

class ChatPaste : public Pagewave, public ::testing::WithParamInterface<PasteCase> {
 protected:
  std::unique_ptr<DoorRun> run;

  bool pane_shows(bool caller_side, const std::vector<std::string> &rows) const {
    for (int i = 0; i < PANE_ROWS; ++i) {
      const std::string want = i < static_cast<int>(rows.size()) ? rtrim(rows[i]) : "";
      const int row = CALLER_FIRST_ROW + i;
      const std::string got =
          rtrim(caller_side ? run->caller_row(row, 2, 78) : run->sysop_row(row, 2, 78));
      if (got != want) return false;
    }
    return true;
  }
};

TEST_P(ChatPaste, EveryLineReachesThePaneAndTheLog) {
  const PasteCase &c = GetParam();
  std::vector<std::string> env = faketime("2026-03-07 09:05:00");
  env.push_back(std::string("DOOR_FOSSIL=") + (c.fossil ? "1" : "0"));
  env.push_back(std::string("DOOR_TELNET=") + (c.telnet ? "1" : "0"));
  run = std::make_unique<DoorRun>(program, std::vector<std::string>{config}, env);
  ASSERT_TRUE(run->wait_chat()) << run->console->errors();
  run->sysop("\x1bl");
  ASSERT_TRUE(run->wait_sysop(1, 72, "Logging")) << run->sysop_row(1);

  const std::vector<std::string> lines = paste_lines();
  run->caller.send(paste_bytes(lines, c.telnet));

  // The door takes its time over 64 KB on a loaded machine: a generous wait.
  const std::vector<std::string> last_rows = pane_after(lines);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!pane_shows(true, last_rows) && std::chrono::steady_clock::now() < deadline) {
    run->caller.pump(50);
  }
  EXPECT_TRUE(pane_shows(true, last_rows)) << run->caller_row(CALLER_FIRST_ROW, 2, 78);
  EXPECT_TRUE(run->console->wait_for([&] { return pane_shows(false, last_rows); }));

  run->sysop("\x1b");
  EXPECT_TRUE(run->caller.wait_for("Returning you to "));
  EXPECT_EQ(run->console->wait_exit(), 0);

  const std::vector<std::string> logged = records(testkit::read_file(door_file("CHAT.LOG")));
  ASSERT_GE(logged.size(), 3u);
  EXPECT_EQ(logged[0], "*************************************");
  EXPECT_EQ(logged[1].rfind("Log opened at", 0), 0u) << logged[1];
  EXPECT_EQ(logged.back().rfind("Log closed at", 0), 0u) << logged.back();
  const std::vector<std::string> typed(logged.begin() + 2, logged.end() - 1);
  size_t damaged = 0;
  std::string first_damaged;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string want = CALLER + lines[i];
    if (i < typed.size() && typed[i] == want) continue;
    if (damaged++ == 0) first_damaged = want + " logged as " + (i < typed.size() ? typed[i] : "-");
  }
  EXPECT_EQ(typed.size(), lines.size());
  EXPECT_EQ(damaged, 0u) << "first: " << first_damaged;
}

INSTANTIATE_TEST_SUITE_P(Lines, ChatPaste,
                         ::testing::Values(PasteCase{"UartSocket", false, false},
                                           PasteCase{"UartTelnet", false, true},
                                           PasteCase{"FossilSocket", true, false},
                                           PasteCase{"FossilTelnet", true, true}),
                         [](const ::testing::TestParamInfo<PasteCase> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
