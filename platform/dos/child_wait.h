// Waiting for a child program, and ending it with the program that runs it.
//
// A child runs as the leader of a process group of its own. When the
// program is asked to end (the BBS's SIGTERM or SIGHUP), its handler calls
// child_stop: the wait passes the signal on to the child's group and to the
// groups of everything descending from it (a shell's jobs, the transfer
// program a driver runs), gives them CHILD_GRACE_MS to end, kills what is
// left with SIGKILL, and returns, so that the program can end as it would
// without a child. While a child runs the terminal's interrupt and quit
// keys never end the program: they are the interactive child's own, or are
// passed on to the child's group.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>

inline constexpr int CHILD_GRACE_MS = 2000;

// Asks that the running child, and any started after it, be ended, passing
// `sig` on to them. The first signal counts. Async-signal-safe: a signal
// handler may call it, or be it.
void child_stop(int sig);

// True once child_stop was called.
bool child_stopping();

// Kills the running child's groups with SIGKILL at once, for a handler that
// is about to end the program without waiting. Async-signal-safe.
void child_kill_now();

// The interrupt and quit keys while a child runs: ignored for an
// interactive child (it gets them from its terminal itself) and where the
// program ignores them already, else passed on to the child's group. Taken
// before the child starts, given back after.
struct ChildKeys {
  struct sigaction interrupt {};
  struct sigaction quit {};
};
void child_keys_take(bool interactive, ChildKeys *saved);
void child_keys_give_back(const ChildKeys &saved);

// A look the program takes while a child runs (is the caller still there?):
// true asks that the child be ended as child_stop(SIGHUP) does.
using ChildWatch = bool (*)();
inline constexpr int CHILD_WATCH_MS = 1000;

// What a child writes into a pipe the wait reads (child_program.h's
// stderr_sink): each piece as it comes, in the program's own flow.
using ChildTextSink = void (*)(const char *text, size_t length);

// Waits for `pid`, the leader of its own process group, waking at once for
// child_stop and, with a `watch`, every CHILD_WATCH_MS to call it. Gives the
// raw wait status, or -1 when it cannot be had. With `output_fd` (the
// non-blocking read end of a pipe the child writes), what comes there is
// handed to `sink` meanwhile, so the pipe never fills, and what is in it
// when the child has ended too.
int child_wait(pid_t pid, ChildWatch watch = nullptr, int output_fd = -1,
               ChildTextSink sink = nullptr);

// Every signal's action back to the default and none blocked: for a process
// forked from the program, before it execs or does work of its own (the
// line relay). Only async-signal-safe calls.
void child_signals_default();
