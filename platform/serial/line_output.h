// The host line's write path: bytes the driver hands to a line are gathered
// in the line's ring and written in large writes.
//
// Nothing sits unsent for long: the ring is written out when it is half
// full, before the program waits for anything (bios_before_wait: a key, a
// byte, a delay), before a child program gets the line (host_line_flush_all)
// and at exit. For output that no wait follows soon (a long display, or a
// burst before a long computation) a flusher thread of the write path's own
// looks at the lines FLUSH_DELAY_MS after the first byte put since the last
// wait, and every FLUSH_DELAY_MS after while the program goes on without
// waiting (less often, up to IDLE_LOOK_MAX_MS, while it puts nothing; its
// next byte brings the looks back to FLUSH_DELAY_MS). It
// sleeps on a timer that the first byte after a wait arms and the wait
// disarms, so a prompt or an echoed key goes out with the wait that follows
// it and wakes no thread. A full ring refuses bytes as a full transmitter
// would, so a line that stops taking data holds the writer; nothing is lost
// or reordered. A line that takes nothing for host_line_stall_limit_ms is a
// lost carrier, once, for every byte after.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostLine;

inline constexpr uint64_t FLUSH_DELAY_MS = 4;
inline constexpr uint64_t IDLE_LOOK_MAX_MS = 128;
// As long as the driver's own allowance for one byte (2160 ticks).
inline constexpr uint64_t LINE_STALL_LIMIT_MS = 118700;

// The same for every open line: before a wait, a child program, the exit.
void host_line_flush_all(bool wait);

// Bytes put and not yet taken by the host.
uint64_t host_line_unsent(const HostLine *line);

// How long a line may take nothing before it counts as lost (tests and a
// door on its way out after the BBS's signal shorten it).
void host_line_set_stall_limit_ms(uint64_t ms);
uint64_t host_line_stall_limit_ms();

// For the files of the host line family: starting and ending a line's write
// path (its own non-blocking description where the host gives one), and
// the DTR drop's exclusion of writers while it changes the descriptors.
void line_output_start(HostLine *line);
// Puts bytes (already through the line's codec) into the ring: as
// host_line_put for one byte; for several, the count taken, -1 when the line
// is gone before any.
int line_output_put_byte(HostLine *line, uint8_t byte);
long line_output_put(HostLine *line, const uint8_t *bytes, size_t n);
// Writes what the ring holds and the host takes without waiting. With
// `wait`, waits until the ring is empty, the line is gone, or it has taken
// nothing for the stall limit (host_line_flush adds the codec's bytes).
void line_output_flush(HostLine *line, bool wait);
void line_output_end(HostLine *line);
void line_output_lock();
void line_output_unlock();
