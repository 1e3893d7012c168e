// The caller's line on the host: what stands behind COM1-COM4.
//
// COMn is named by DOOR_COMn: a device path (a serial port or a
// pseudo-terminal, driven through termios), "stdio" (standard input and
// output), or "fd:N" (an inherited descriptor, a socket or a terminal). Unset,
// it is /dev/ttyS<n-1>. A line that cannot be opened is a dead line: no
// carrier, nothing received, every byte sent is dropped.
//
// Carrier: the modem-control line where the device has one; otherwise up
// until the other side closes or hangs up (end of file, a hang-up, a write
// that finds nobody). Lowering DTR drops DTR on a device with modem lines and
// closes the connection of a socket or pipe. SIGPIPE is ignored once a line
// is open, so a write to a gone peer is a lost carrier and nothing worse.
//
// Telnet (DOOR_TELNET, on stdio and fd:N lines) and a UTF-8 caller
// (DOOR_CHARSET) are a codec between the line and its users: every byte
// received and every byte sent passes through it (see line_codec.h).
//
// Lines never block the process: reads are attempted without waiting, bytes
// sent are gathered and written in large writes (host_line_write.h), and
// host_line_wait blocks in poll() for the ones that must wait.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostLine;

// The shared line behind COMn (1-4), opened on first use; nullptr for other
// numbers. The UART and the FOSSIL service both use this one object.
HostLine *host_line_for_com(int com);

// Closes every open line (terminal modes restored, DTR left as it is) so the
// next host_line_for_com opens afresh from the environment.
void host_line_close_all();

// Opens a line from a DOOR_COMn-style name. Never nullptr: a failure gives a
// dead line and a message on standard error naming `label`.
HostLine *host_line_open(const char *name, const char *label);
void host_line_close(HostLine *line);

// True when the line could be opened.
bool host_line_alive(const HostLine *line);

// Received bytes: host_line_fill reads what the host has without waiting
// (when the line's buffer is empty; unless `now`, at most once per clock
// step of a few milliseconds, which keeps busy senders off the system-call
// path); host_line_peek and host_line_take then work on the buffer. `peek`
// gives -1 when nothing is buffered.
void host_line_fill(HostLine *line, bool now);
size_t host_line_buffered(const HostLine *line);
int host_line_peek(const HostLine *line);
int host_line_take(HostLine *line);
// Throws away what has been received and not taken: the buffer and what the
// host holds for the line at this moment (telnet's answers still go out).
// Bytes that reach the host afterwards are received as usual.
void host_line_discard_input(HostLine *line);

// Sends one byte without waiting: 1 taken (into the line's output ring),
// 0 the ring is full and the host takes nothing yet, -1 the other side is
// gone or took nothing for the stall limit (the byte is dropped and the
// carrier is lost).
int host_line_put(HostLine *line, uint8_t byte);

// For a service that answers a status from its last full look at the line
// (the FOSSIL's): true when it is due to look again. As the UART's services:
// once per step of the coarse clock, the clock itself looked at only every
// few dozen asks and after any wait, so a status asked for every byte sent
// costs neither a clock read nor a system call.
bool host_line_status_due(HostLine *line);

// Modem status: carrier detect and clear to send (always up without modem
// lines). host_line_carrier also reads the host when its buffer is empty, so
// that an end of file is noticed.
bool host_line_carrier(HostLine *line);
bool host_line_cts(HostLine *line);

// Modem control.
void host_line_set_dtr(HostLine *line, bool up);
void host_line_set_rts(HostLine *line, bool up);

// Line settings, for terminal devices; ignored elsewhere. Any speed is set
// (standard or not); one the device refuses is reported on standard error
// naming the line. Parity: 0 none, 1 odd, 2 even.
void host_line_set_speed(HostLine *line, uint32_t bps);
void host_line_set_format(HostLine *line, int data_bits, int parity, int stop_bits);

// Waits up to `timeout_ms` until the line has a byte to read, has room for a
// byte (when `for_write`), or is gone. Returns at once when bytes are buffered.
void host_line_wait(HostLine *line, bool for_write, int timeout_ms);

// The descriptor an idle wait watches for received bytes; -1 for a dead line.
int host_line_input_fd(const HostLine *line);

// Makes COMn the line `name` (as DOOR_COMn would), with telnet on when
// `telnet`, in place of what the environment says; for drop files that name
// the caller's descriptor. Takes effect when the line is next opened.
void host_line_assign_com(int com, const char *name, bool telnet);

// True when `fd` is open on what the line itself reads or writes (the same
// socket, pipe, terminal or device): what is written there reaches the
// caller. A BBS that runs its doors on a pseudo-terminal gives them the
// caller's line as standard error too.
bool host_line_shares_file(const HostLine *line, int fd);

// What an inherited descriptor is.
enum class HostDescriptor { closed, socket, terminal, other };
HostDescriptor host_line_descriptor_kind(int fd);

// A file transfer's byte-for-byte mode: the charset is bypassed and CR is
// plain data; telnet's 0xFF escaping stays, as the link needs it.
void host_line_set_binary(HostLine *line, bool on);
bool host_line_has_codec(const HostLine *line);

// Sends what the line owes (its codec's bytes and its output ring) without
// waiting, or with `wait` until all is sent, the line is gone or it took
// nothing for the stall limit; true when nothing is left.
bool host_line_flush(HostLine *line, bool wait = false);

// The descriptors the line reads and writes (the same one except for
// "stdio"), to hand the line to a child program; -1 for a dead line.
int host_line_read_fd(const HostLine *line);
int host_line_write_fd(const HostLine *line);
