// The multitasker interfaces of DOS on the host, and the host's idle call.
// The host answers as a plain DOS with no multitasker; every release of the
// time slice blocks in the host for a few milliseconds, so an idle door uses
// almost no processor time. Tests can make the host answer as DESQview,
// Windows or OS/2 would and count the releases.
#pragma once

#include <cstdint>

// The longest one idle call blocks when nothing wakes it.
inline constexpr int HOST_IDLE_MS = 1000;

// Interrupt 21h AX = 2B01h, CX = 4445h, DX = 5153h (DESQview's date check): AL.
uint8_t dos_desqview_query();
// Interrupt 2Fh AX = 1600h (Windows enhanced mode check): AL.
uint8_t dos_windows_query();
// Interrupt 21h AH = 30h: the DOS version.
void dos_version(uint8_t *major, uint8_t *minor);

// The releases: DESQview's (interrupt 15h AX = 101Ah, 1000h, 1025h), the
// time-slice release of interrupt 2Fh AX = 1680h, and the OS/2 idle call.
void desqview_release();
void dos_release_time_slice();
void os2_idle();

// Blocks until something can happen: a byte on a line in use, a console key,
// a wake (the BBS's signal), a lone ESC's wait running out (the console's, or
// a caller's through host_idle_wake_within), or the next
// second of the DOS clock, which is when the program's own checks (idle and
// time limits, the clock on the status bar) can change; at most
// HOST_IDLE_MS. What the lines owe and the console picture are brought up to
// date first. A key that came just before (as the picture went out, say)
// ends it at once.
void host_idle();

// A reader holding bytes that wait for the rest of a key (a caller's lone
// ESC) asks the next wait of host_idle to end within `ms` at the latest, so
// that the bytes count on their own in time instead of a second later.
void host_idle_wake_within(int ms);

// Test hooks: the answers the host gives, and the releases counted so far.
struct MultitaskerAnswers {
  uint8_t desqview_al;  // 0xFF: no DESQview
  uint8_t windows_al;   // 0x00: no Windows
  uint8_t dos_major;
  uint8_t dos_minor;
};
void multitasker_set_answers(const MultitaskerAnswers *answers);  // nullptr: plain DOS
struct MultitaskerCalls {
  int desqview;  // DESQview release sequences
  int int2f_1680;
  int os2_idle;
  int host_idle;
  int host_waits;  // host_idle calls that blocked in the host
};
MultitaskerCalls multitasker_calls();
