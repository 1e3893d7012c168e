// Text video memory and the BIOS video services over it.
#include "platform/console/video.h"

#include <cstring>

namespace {

// The initial values are the VGA's start in mode 3; video_set_adapter assigns a fresh VideoState,
// so both counters restart there too.
struct VideoState {
  int adapter = VIDEO_ADAPTER_VGA;
  int mode = 3;
  int row = 0;
  int column = 0;
  uint16_t shape = 0x0607;
  uint8_t crt_mode = 0x29;  // 80 x 25 colour text, display on, blink
  unsigned status_reads = 0;
  int mode_writes = 0;
};

VideoState video;
uint8_t colour_memory[VIDEO_BYTES];
uint8_t mono_memory[VIDEO_BYTES];

void blank(uint8_t *mem) {
  for (int i = 0; i < VIDEO_BYTES; i += 2) {
    mem[i] = ' ';
    mem[i + 1] = 0x07;
  }
}

uint8_t *shown() { return video.mode == 7 ? mono_memory : colour_memory; }

void scroll_up_whole_screen(uint8_t attribute) {
  uint8_t *mem = shown();
  // The two ranges overlap, hence memmove: rows 1-24 (3840 bytes) move up by one row of 160 bytes.
  std::memmove(mem, mem + VIDEO_COLUMNS * 2, VIDEO_BYTES - VIDEO_COLUMNS * 2);
  for (int i = VIDEO_BYTES - VIDEO_COLUMNS * 2; i < VIDEO_BYTES; i += 2) {
    mem[i] = ' ';
    mem[i + 1] = attribute;
  }
}

struct VideoInit {
  VideoInit() {
    blank(colour_memory);
    blank(mono_memory);
  }
};
// Its constructor blanks both memories during static initialisation; otherwise they would start as
// zero bytes, not spaces with attribute 0x07.
const VideoInit VIDEO_INIT;

}  // namespace

void video_set_adapter(int adapter) {
  video = VideoState{};
  // Must be stored before the mode is set, because bios_set_video_mode reads it to force mode 7.
  video.adapter = adapter;
  bios_set_video_mode(adapter == VIDEO_ADAPTER_MDA ? 7 : 3);
}

uint8_t *video_memory(uint16_t segment) {
  if (segment == 0xB800) return colour_memory;
  if (segment == 0xB000) return mono_memory;
  return nullptr;
}

uint16_t video_shown_segment() { return video.mode == 7 ? 0xB000 : 0xB800; }

int bios_get_video_mode() { return video.mode; }

void bios_set_video_mode(int mode) {
  // A monochrome adapter knows mode 7 only; the others show 80 x 25 text in
  // any mode asked for, which is all the system uses.
  if (video.adapter == VIDEO_ADAPTER_MDA) mode = 7;
  // Bit 7 asks to keep the memory: 0x83 selects mode 3 without blanking. On a monochrome adapter
  // the flag is already gone, so that memory is blanked regardless.
  video.mode = mode & 0x7F;
  if ((mode & 0x80) == 0) blank(shown());
  video.row = 0;
  video.column = 0;
  video.shape = video.mode == 7 ? 0x0B0C : 0x0607;
  video.crt_mode = video.mode == 7 ? 0x29 : (video.mode < 2 ? 0x28 : 0x29);
}

void bios_set_display_page(int page) { (void)page; }

uint8_t bios_ega_info(uint8_t bl) {
  // BL coming back unchanged, still 0x10, is how a caller learns that there is no EGA or VGA.
  if (video.adapter != VIDEO_ADAPTER_VGA || bl != 0x10) return bl;
  return 0x03;  // 256 KB of video memory
}

// Stores the position unchecked; bios_teletype brings it into range before it indexes memory.
void bios_set_cursor_position(int row, int column) {
  video.row = row;
  video.column = column;
}

void bios_get_cursor(int *row, int *column, uint16_t *shape) {
  if (row) *row = video.row;
  if (column) *column = video.column;
  if (shape) *shape = video.shape;
}

void bios_set_cursor_shape(uint16_t shape) { video.shape = shape; }

void bios_teletype(uint8_t ch) {
  uint8_t *mem = shown();
  if (video.row < 0 || video.row >= VIDEO_ROWS) video.row = VIDEO_ROWS - 1;
  if (video.column < 0 || video.column >= VIDEO_COLUMNS) video.column = 0;
  switch (ch) {
    case 7:
      return;  // the console sounds the bell
    case 8:
      if (video.column > 0) --video.column;
      return;
    case 10:
      if (video.row < VIDEO_ROWS - 1) {
        ++video.row;
      } else {
        // The new bottom row takes the attribute found at the cursor, and the column stays as it
        // is.
        scroll_up_whole_screen(mem[(video.row * VIDEO_COLUMNS + video.column) * 2 + 1]);
      }
      return;
    case 13:
      video.column = 0;
      return;
    default:
      break;
  }
  // Only the character byte changes; the cell keeps its attribute. Row 1, column 2 is byte (80 +
  // 2) * 2 = 164, its attribute byte 165.
  mem[(video.row * VIDEO_COLUMNS + video.column) * 2] = ch;
  // The wrap is immediate: a character in column 79 of the last row scrolls the screen at once.
  if (++video.column == VIDEO_COLUMNS) {
    video.column = 0;
    if (video.row < VIDEO_ROWS - 1) {
      ++video.row;
    } else {
      scroll_up_whole_screen(0x07);
    }
  }
}

uint8_t video_port_in(uint16_t port) {
  if (port != 0x3DA) return 0xFF;
  // The beam sweeps on as the port is read: bit 0 flips every read, bit 3
  // (vertical retrace) every other read.
  const unsigned n = video.status_reads++;
  // Successive reads give 0x00, 0x01, 0x08, 0x09 and repeat, so a loop polling for a change in
  // either bit ends.
  return static_cast<uint8_t>(((n & 1u) ? 0x01 : 0x00) | ((n & 2u) ? 0x08 : 0x00));
}

// The value is dropped: bios_crt_mode_setting goes on reporting what the last mode set chose.
void video_port_out(uint16_t port, uint8_t value) {
  if (port != 0x3D8) return;
  ++video.mode_writes;
  (void)value;
}

uint8_t bios_crt_mode_setting() { return video.crt_mode; }

int video_mode_register_writes() { return video.mode_writes; }
