// A door probe started the way a BBS starts a door: a configuration header
// and a TRIBBS.SYS in a temporary tree, the caller on a socketpair read by a
// terminal emulator, the sysop's console on a pseudo-terminal read by another.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/caller_line.h"
#include "testkit/pty_console.h"
#include "testkit/testkit.h"

namespace ptytest {

struct DoorCaller {
  std::string name = "Carol Stone";
  bool ansi = true;
  int minutes = 60;
  long baud = 38400;
};

// Local keys as the console terminal sends them.
inline constexpr const char *KEY_F1 = "\x1bOP";
inline constexpr const char *KEY_F6 = "\x1b[17~";
inline constexpr const char *KEY_F7 = "\x1b[18~";
inline constexpr const char *KEY_F9 = "\x1b[20~";
inline constexpr const char *KEY_HOME = "\x1b[H";

// The caller's colour reset that the exit routine sends.
inline constexpr const char *RESET_COLOUR = "\x1b[0;37;40m";

class DoorProbeTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  CallerLine caller;
  std::unique_ptr<PtyConsole> door;
  long ready_seconds = 0;
  int pid = -1;

  // The header (TRIBBS, the drop directory, the BBS name) and TRIBBS.SYS.
  void write_bbs(const DoorCaller &c, const std::string &bbs_name = "The Cake Shop BBS");

  // Starts `program` (default the input probe) with the configuration and
  // `args`; `faketime` (e.g. "@2026-03-07 12:00:00 x100") moves the DOS
  // clock. Waits for READY when `wait_ready`.
  void start(const std::string &steps, const std::vector<std::string> &args = {},
             const std::string &faketime = "", const std::string &program = "",
             bool wait_ready = true, const std::vector<std::string> &env = {});

  std::string config_path() const { return dir / "DOOR.CFG"; }

  // The row (1-23) of the console that holds `text`, 0 when none does.
  int console_row_with(const std::string &text) const;
};

}  // namespace ptytest
