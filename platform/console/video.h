// The PC's text-mode video on the host: the video memory segments, the BIOS
// video and cursor services (interrupt 10h) over them, and the CGA's status
// and mode ports. Everything the system writes to the screen lands here; the
// console renderer (console.h) shows the segment of the current mode.
//
// The machine has a VGA in mode 3 by default. Tests can give it a monochrome
// adapter or a CGA instead, to see how start-up reacts.
#pragma once

#include <cstdint>

inline constexpr int VIDEO_ROWS = 25;
inline constexpr int VIDEO_COLUMNS = 80;
inline constexpr int VIDEO_BYTES = VIDEO_ROWS * VIDEO_COLUMNS * 2;

enum : int { VIDEO_ADAPTER_VGA = 0, VIDEO_ADAPTER_MDA = 1, VIDEO_ADAPTER_CGA = 2 };

// Replaces the adapter and sets its start-up mode (3, or 7 on a monochrome
// adapter) with a blank screen.
void video_set_adapter(int adapter);

// The 4000 bytes of text video memory at segment 0xB800 or 0xB000; nullptr
// for any other segment.
uint8_t *video_memory(uint16_t segment);

// The segment the display shows: 0xB000 in mode 7, else 0xB800.
uint16_t video_shown_segment();

// Interrupt 10h. Rows and columns are 0-based here, as the BIOS has them.
int bios_get_video_mode();                           // AH = 0Fh
void bios_set_video_mode(int mode);                  // AH = 00h: blank screen, cursor home
void bios_set_display_page(int page);                // AH = 05h
uint8_t bios_ega_info(uint8_t bl);                   // AH = 12h: BL after the call
void bios_set_cursor_position(int row, int column);  // AH = 02h, page 0
void bios_get_cursor(int *row, int *column, uint16_t *shape);  // AH = 03h
void bios_set_cursor_shape(uint16_t shape);                    // AH = 01h: CH start, CL end
void bios_teletype(uint8_t ch);                                // AH = 0Eh, page 0

// CGA ports 0x3DA (status: bit 0 display enable off, bit 3 vertical retrace)
// and 0x3D8 (mode register), and the mode register copy the BIOS keeps at
// 0040:0065.
uint8_t video_port_in(uint16_t port);
void video_port_out(uint16_t port, uint8_t value);
uint8_t bios_crt_mode_setting();

// Counts of writes to the CGA mode register, for tests of snow avoidance.
int video_mode_register_writes();
