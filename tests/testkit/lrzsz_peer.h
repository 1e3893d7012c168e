// The caller's side of a transfer: Debian's lrzsz started on one end of a
// line, test files holding every byte value, and a relay that stands between
// the two ends to hang up or cancel half way through.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lrzsz {

// Starts `argv` (found along PATH) in `cwd` with `in_fd` and `out_fd` as its
// standard input and output and standard error into `err_path`. Every other
// descriptor of the test stays out of it. `env` adds NAME=value entries.
pid_t start(const std::vector<std::string> &argv, const std::string &cwd, int in_fd, int out_fd,
            const std::string &err_path, const std::vector<std::string> &env = {});

// Waits up to `timeout_s` seconds: the exit status, 128 + signal, or -1 after
// killing a process that did not end in time.
int wait(pid_t pid, int timeout_s = 120);

// `size` bytes in which every byte value occurs (from 256 bytes on), in a
// fixed scrambled order.
std::string pattern(size_t size);

// Xmodem carries no length: the receiver has the bytes sent, then up to one
// block of ^Z padding.
bool xmodem_same(const std::string &sent, const std::string &received);

// Processes whose current directory lies in `dir` (none must be left).
std::vector<int> processes_in(const std::string &dir);

// Stands between the driver's end of its line and the caller's program:
// passes bytes both ways until `after` bytes have gone from the driver's
// side to the caller's or back, then ends the caller's program and either
// hangs up (shuts `driver_fd` down at that very byte) or cancels as a
// caller's terminal does on Ctrl+X (what the program had sent, then CAN
// bytes), reading the driver's side until it closes or has sent `until`.
// The caller's program is waited for here. Gives what the driver's side sent
// after the cancel.
enum class Interrupt { none, hang_up, cancel };
std::string relay(int driver_fd, int caller_fd, pid_t caller, size_t after, Interrupt how,
                  const std::string &until = "");

}  // namespace lrzsz
