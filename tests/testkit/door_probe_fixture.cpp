// The door probe fixture.
#include "testkit/door_probe_fixture.h"

#include <cstdlib>

namespace ptytest {

// Writes the drop files a door reads, launches the probe with the caller's line named in its
// environment, and searches the sysop's screen. write_bbs belongs before start, because start
// passes the path of the DOOR.CFG written there as the program's first argument. console_row_with
// reads the console that start leaves in door, so it needs start to have run.
void DoorProbeTest::write_bbs(const DoorCaller &c, const std::string &bbs_name) {
  testkit::make_dirs(dir / "node1");
  testkit::write_file(config_path(),
                      "TRIBBS\r\n" + dir / "node1" + "\r\n" + bbs_name + "\r\nSysop Stan\r\n0\r\n");
  const std::vector<std::string> lines = {"2",
                                          c.name,
                                          "SECRET",
                                          "50",
                                          "N",
                                          c.ansi ? "Y" : "N",
                                          std::to_string(c.minutes),
                                          "217-555-0100",
                                          "Springfield, IL",
                                          "03/07/61",
                                          "1",
                                          "1",
                                          std::to_string(c.baud),
                                          std::to_string(c.baud),
                                          "Y",
                                          "Y",
                                          bbs_name,
                                          "Sysop Stan",
                                          "Pebbles"};
  std::string text;
  for (const auto &line : lines) text += line + "\r\n";
  testkit::write_file(dir / "node1/TRIBBS.SYS", text);
}

void DoorProbeTest::start(const std::string &steps, const std::vector<std::string> &args,
                          const std::string &faketime, const std::string &program, bool wait_ready,
                          const std::vector<std::string> &env) {
  PtyOptions options;
  options.env = env;
  options.env.push_back(caller.env());
  options.env.push_back("DOOR_PROBE_STEPS=" + steps);
  if (!faketime.empty()) {
    options.env.push_back(std::string("LD_PRELOAD=") + FAKETIME_LIBRARY);
    options.env.push_back("FAKETIME=" + faketime);
    options.env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    // AddressSanitizer wants its runtime first among the loaded libraries; with libfaketime
    // preloaded ahead of it, a sanitized probe would refuse to start without this option.
    options.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  std::vector<std::string> all = {config_path()};
  all.insert(all.end(), args.begin(), args.end());
  door = std::make_unique<PtyConsole>(program.empty() ? testkit::bin("door_input_probe") : program,
                                      all, options);
  // Only after the launch, since the child inherits this descriptor. A copy kept open here would
  // hide the door's exit from the caller, whose end sees the close only when the last copy is
  // gone.
  caller.release_door_end();
  if (!wait_ready) return;
  const std::string ready = door->wait_line("READY ");
  ASSERT_FALSE(ready.empty()) << door->errors();
  ready_seconds = std::atol(ready.c_str() + 6);
  // In "READY 43200 517" the seconds start at offset 6 and the search from there finds the space
  // at 11, so the pid is read from 12.
  pid = std::atoi(ready.c_str() + ready.find(' ', 6) + 1);
}

int DoorProbeTest::console_row_with(const std::string &text) const {
  for (int row = 1; row <= 23; ++row) {
    if (door->text(row, 1, 80).find(text) != std::string::npos) return row;
  }
  return 0;
}

}  // namespace ptytest
