// The caller's side of a door's line: one end of a socketpair, read all the
// time by a thread of its own (as a terminal reads its line, so the door is
// never held up by a full socket) and shown by libvterm, every byte kept.
#pragma once

#include <vterm.h>

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "testkit/pty_console.h"

namespace ptytest {

class CallerLine {
 public:
  CallerLine();
  ~CallerLine();
  CallerLine(const CallerLine &) = delete;
  CallerLine &operator=(const CallerLine &) = delete;

  // DOOR_COM1=fd:N naming the door's end, which a child started after this
  // inherits; release_door_end closes the test's copy once it has.
  std::string env() const;
  void release_door_end();

  // Gives the reader `timeout_ms` to take in what the door sent.
  void pump(int timeout_ms);
  // Reads until the bytes received hold `text`; false after 10 seconds.
  bool wait_for(std::string_view text);
  // Reads until the door closes its end or 10 seconds pass.
  void wait_closed();

  // Sends every byte, waiting while the socket is full (up to two minutes).
  void send(std::string_view bytes);

  // Lends the caller's end to a program of the caller's own (a file
  // transfer): the reader stops and the descriptor blocks again until
  // take_back, which starts reading once more.
  int lend();
  void take_back();
  void hang_up();  // closes the caller's end: the door loses its carrier

  std::string bytes() const;
  Cell cell(int row, int column) const;                     // 1-based
  std::string text(int row, int column, int length) const;  // the row's characters
  int cursor_row() const;
  int cursor_column() const;

 private:
  void read_loop();

  int mine_ = -1;
  int door_ = -1;
  std::atomic<bool> closed_{false};
  std::atomic<bool> stop_{false};
  // The test's looks at what came; the reader steps aside for them.
  std::unique_lock<std::mutex> look() const;

  mutable std::mutex mutex_;
  mutable std::atomic<int> lookers_{0};
  std::thread reader_;
  std::string bytes_;
  VTerm *vt_ = nullptr;
  VTermScreen *screen_ = nullptr;
};

}  // namespace ptytest
