// Runs a program with a pseudo-terminal as its console and reads what it
// draws through libvterm, a real terminal emulator, cell by cell.
#pragma once

#include <termios.h>
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ptytest {

struct Cell {
  uint32_t ch;  // code point (0 for a cell never written)
  int fg;       // terminal colour index 0-15, -1 for the default
  int bg;
  bool blink;
};

struct PtyOptions {
  std::vector<std::string> env;  // extra NAME=value entries; @PTY@ names the pty
  bool controlling = false;      // the pty is the controlling terminal, DOOR_CONSOLE unset
  bool stdin_is_pty = false;     // standard input and output are the pty too
  bool stderr_is_pty = false;    // standard error is the pty (errors() stays empty)
  int rows = 25;                 // the window, the pty's and the emulator's
  int columns = 80;
};

class PtyConsole {
 public:
  PtyConsole(const std::string &program, const std::vector<std::string> &args,
             const PtyOptions &options = {});
  ~PtyConsole();
  PtyConsole(const PtyConsole &) = delete;
  PtyConsole &operator=(const PtyConsole &) = delete;

  // The program's process.
  int pid() const { return pid_; }

  // Reads the program's output (console and standard output) until a line of
  // its standard output starts with `prefix`; returns that line, or "" when
  // the program ends or 10 seconds pass first.
  std::string wait_line(std::string_view prefix);

  // Reads the console until `text` stands at the row and column; false after
  // 10 seconds or when the program ended first.
  bool wait_screen(int row, int column, std::string_view text);

  // Reads the console until `done` holds or 30 seconds pass; false then (a
  // loaded machine can take seconds to bring a shell's screen back).
  template <typename Done>
  bool wait_for(Done done) {
    for (int i = 0; i < 1500 && !done(); ++i) pump(20);
    return done();
  }

  // Stops or resumes reading the terminal's output, as a stuck terminal would.
  void read_console(bool on) { read_console_ = on; }

  // Sends bytes as typed on the terminal.
  void type(std::string_view bytes);

  // Sends the program a signal.
  void signal(int sig) const;

  // Changes the terminal's window size, the emulator's with it.
  void resize(int rows, int columns) const;

  // Waits until the program has stopped (SIGSTOP and the like); false after
  // 10 seconds.
  bool wait_stopped();

  // Waits for the program to end: its exit code, or 128 + signal.
  int wait_exit();

  Cell cell(int row, int column) const;                     // 1-based
  std::string text(int row, int column, int length) const;  // UTF-8
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  bool alt_screen() const { return alt_screen_; }
  const std::string &title() const { return title_; }  // the window title last set
  const std::string &console_bytes() const { return console_bytes_; }
  const std::string &errors() const { return err_; }
  termios terminal_modes() const;                            // the pty's modes as they stand
  const termios &initial_modes() const { return initial_; }  // before the program ran

 private:
  void pump(int timeout_ms);
  static int on_settermprop(VTermProp prop, VTermValue *value, void *user);
  static int on_bell(void *user);

  int master_ = -1;
  int slave_ = -1;
  int out_ = -1;
  int err_fd_ = -1;
  int pid_ = -1;
  int status_ = -1;
  VTerm *vt_ = nullptr;
  VTermScreen *screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string out_buffer_;
  std::string err_;
  std::string console_bytes_;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::string title_;
  int bells_ = 0;
  termios initial_{};
  bool read_console_ = true;
};

// The IBM attribute as the console shows it: colour indexes of the terminal.
Cell expected_cell(uint32_t ch, uint8_t attribute);

}  // namespace ptytest
