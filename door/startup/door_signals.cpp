// The signals that end a door: noted by the handler, acted on at the next wait.
#include "door/startup/door_signals.h"

#include <csignal>
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/dos/child_wait.h"
#include "platform/serial/line_output.h"
#include "platform/time/bios_tick.h"

namespace {

// The BBS wants the node back: what the line does not take within a second
// (the exit routine's last words included) is given up.
constexpr uint64_t SIGNAL_STALL_LIMIT_MS = 1000;

// Every signal whose default ends the program and that says nothing about
// the program itself (a fault such as SIGSEGV does). SIGPROF and SIGVTALRM
// stay with the profilers that use them, the real-time signals with the
// libraries; SIGPIPE is ignored while a line is open (host_line.h).
constexpr int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGPWR};

volatile std::sig_atomic_t signal_noted = 0;
bool exiting = false;

// The actions found at install, by signal number: a second signal puts its
// own back (the console's terminal restorer, or the default) and raises.
struct sigaction previous[NSIG] = {};

void on_ending_signal(int sig) {
  if (signal_noted == 0) {
    signal_noted = sig;
    // A wait for a line that takes nothing, the exit's own included, gives
    // up within a second (a lock-free store: safe in a handler).
    host_line_set_stall_limit_ms(SIGNAL_STALL_LIMIT_MS);
    console_wake();   // a key wait notices it at once
    child_stop(sig);  // a shell or transfer is ended first, then the door
    return;
  }
  // Asked twice and still not gone (stuck in a wait that cannot see the
  // flag): end now the way the signal would have without us, taking the
  // child down first rather than leaving it on the line or the console.
  child_kill_now();
  sigaction(sig, &previous[sig], nullptr);
  raise(sig);
}

void catch_signal(int sig) {
  sigaction(sig, nullptr, &previous[sig]);
  if (previous[sig].sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  sigaction(sig, &action, nullptr);
}

// Registered after the door's exit routine, so it runs before it.
void note_exiting() { exiting = true; }

}  // namespace

void door_catch_signals() {
  std::atexit(note_exiting);
  for (const int sig : ENDING_SIGNALS) catch_signal(sig);
  // Every wait looks, the driver's waits for a line that takes nothing too.
  bios_add_wait_hook(door_check_signal);
}

void door_check_signal() {
  if (signal_noted == 0 || exiting) return;
  exiting = true;
  std::exit(0);
}

bool door_is_exiting() { return exiting; }
