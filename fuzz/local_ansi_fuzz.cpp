// The local screen's ANSI interpreter on any byte stream: after every byte
// the cursor is inside the door window (rows 1-23, columns 1-80), and the
// status rows 24 and 25 are never written.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "door/screen/cursor.h"
#include "door/screen/local_ansi.h"
#include "door/screen/local_window.h"
#include "door/screen/screen.h"
#include "platform/console/video.h"

namespace {

constexpr size_t kScreenBytes = 25 * 160;
constexpr size_t kStatusStart = 23 * 160;

uint8_t *vram() { return video_memory(screen_segment); }

void start() {
  static bool once = false;
  if (!once) {
    setenv("DOOR_CONSOLE", "none", 1);
    video_set_adapter(VIDEO_ADAPTER_VGA);
    screen_init();
    once = true;
  }
  screen_fill(1, 1, 25, 80, '.', 0x1F);
  local_ansi_reset();
  local_fg = 7;
  local_bg = 0;
  cursor_move(1, 1);
}

void check_cursor() {
  if (cursor_row() < 1 || cursor_row() > 23 || cursor_column() < 1 || cursor_column() > 80) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static uint8_t status[kScreenBytes - kStatusStart];
  start();
  std::memcpy(status, vram() + kStatusStart, sizeof status);
  for (size_t i = 0; i < size; ++i) {
    local_ansi_putc(data[i]);
    check_cursor();
  }
  if (std::memcmp(status, vram() + kStatusStart, sizeof status) != 0) std::abort();
  return 0;
}
