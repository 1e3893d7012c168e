// mkans: writes the chat screen PAGEWAVE.ANS, drawn around the places of the
// chat's layout: a frame whose top-left cell gives the chat its frame
// colours, the two panes blank inside it, the status row's labels beside the
// counters and the clock, and the cursor left at the sysop pane's start.
//
//   mkans [FILE]      (standard output without FILE)
//
// After a change of pagewave/chat_layout.h: build/bin/mkans pagewave/PAGEWAVE.ANS
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "door/terminal/ansi_color.h"
#include "pagewave/chat_layout.h"

namespace {

constexpr int FRAME_ATTRIBUTE = 0x09;  // bright blue on black
constexpr int LABEL_ATTRIBUTE = 0x03;  // cyan on black
constexpr std::string_view RESET = "\x1b[0m";

// Code page 437's single-line box characters.
constexpr char LINE = '\xC4';
constexpr char SIDE = '\xB3';
constexpr char TOP_LEFT = '\xDA';
constexpr char TOP_RIGHT = '\xBF';
constexpr char TEE_LEFT = '\xC3';
constexpr char TEE_RIGHT = '\xB4';
constexpr char BOTTOM_LEFT = '\xC0';
constexpr char BOTTOM_RIGHT = '\xD9';

std::string colour(int attribute) {
  char sequence[16];
  return ibm_to_ansi(attribute, sequence);
}

std::string place(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A row of the frame from the left column to the right one.
std::string rule(int row, char left, char right) {
  return place(row, CHAT_LEFT_COLUMN) + colour(FRAME_ATTRIBUTE) + left +
         std::string(CHAT_PANE_WIDTH, LINE) + right;
}

// A row between the frame's sides, `inside` filling the pane's columns.
std::string side_row(int row, std::string_view inside_colour, const std::string &inside) {
  return place(row, CHAT_LEFT_COLUMN) + colour(FRAME_ATTRIBUTE) + SIDE +
         std::string(inside_colour) + inside + colour(FRAME_ATTRIBUTE) + SIDE;
}

// The status row's text over the pane's columns: each label beside the field
// it names, the fields themselves left blank for the chat to write.
std::string status_text() {
  constexpr int COUNTER_WIDTH = 2;  // "%2d"
  std::string text(CHAT_PANE_WIDTH, ' ');
  auto put = [&text](int column, std::string_view label) {
    text.replace(static_cast<size_t>(column - CHAT_PANE_COLUMN), label.size(), label);
  };
  auto before = [&put](int field, int gap, std::string_view label) {
    put(field - gap - static_cast<int>(label.size()), label);
  };
  put(CHAT_PANE_COLUMN + 1, "ESC ends chat");
  before(CHAT_MINUTES_COLUMN, 1, "Chat time");
  put(CHAT_MINUTES_COLUMN + COUNTER_WIDTH + 1, "minutes");
  put(CHAT_SECONDS_COLUMN + COUNTER_WIDTH + 1, "seconds");
  before(CHAT_CLOCK_COLUMN, 2, "Time");
  return text;
}

std::string chat_screen() {
  std::string out = std::string(RESET) + "\x1b[2J";
  out += rule(CHAT_SYSOP_TITLE_ROW, TOP_LEFT, TOP_RIGHT);
  for (int first : {CHAT_SYSOP_FIRST_ROW, CHAT_CALLER_FIRST_ROW}) {
    for (int i = 0; i < CHAT_PANE_ROWS; ++i) {
      out += side_row(first + i, RESET, std::string(CHAT_PANE_WIDTH, ' '));
    }
  }
  out += rule(CHAT_CALLER_TITLE_ROW, TEE_LEFT, TEE_RIGHT);
  out += rule(CHAT_CALLER_END_ROW, TEE_LEFT, TEE_RIGHT);
  out += side_row(CHAT_STATUS_ROW, colour(LABEL_ATTRIBUTE), status_text());
  out += rule(CHAT_BOTTOM_ROW, BOTTOM_LEFT, BOTTOM_RIGHT);
  out += std::string(RESET) + place(CHAT_SYSOP_FIRST_ROW, CHAT_PANE_COLUMN);
  return out;
}

bool write_all(std::FILE *out, const std::string &bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Writes beside FILE and renames over it, so that a failed write leaves the
// old file as it was.
bool write_file(const std::string &path, const std::string &bytes) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0644);  // mkstemp's 0600 would be kept by the rename
  std::FILE *out = ::fdopen(fd, "wb");
  if (out == nullptr) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  const bool written = write_all(out, bytes);
  const bool closed = std::fclose(out) == 0;
  if (written && closed && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(temporary.c_str());
  errno = error;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: mkans [FILE]\n");
    return 2;
  }
  const std::string screen = chat_screen();
  const bool to_file = argc == 2;
  const bool ok =
      to_file ? write_file(argv[1], screen) : write_all(stdout, screen) && std::fflush(stdout) == 0;
  if (!ok) {
    std::fprintf(stderr, "mkans: cannot write %s: %s\n", to_file ? argv[1] : "standard output",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
