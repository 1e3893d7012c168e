// The signals that ask a door to end (the BBS's SIGHUP and SIGTERM, and
// every other one whose default would end the program: SIGINT, SIGQUIT,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGPWR) end it like its other
// endings: the handler only notes the signal, and the door's waits and
// output loops call door_check_signal, which ends the program with exit code
// 0 so that the exit routines close the logs, hand the line back and restore
// the console as usual. A child program running then (the sysop's shell, a
// transfer) is ended first: the signal passed on to it, SIGKILL after a
// short grace (child_wait.h), and the code that ran it calls
// door_check_signal as soon as it has the console back. While a child runs,
// SIGINT and SIGQUIT are the child's (child_keys_take): the console's Ctrl+C
// cancels a transfer, not the door. A second signal before the door is gone
// kills the child and ends the program at once, as the signal would have.
#pragma once

// Installed by door_init once the exit routine is in place. A signal that the
// door was started with ignored (nohup, a background job's SIGINT) stays
// ignored.
void door_catch_signals();

// Ends the program (exit code 0) when a signal has been noted, unless the
// program is already on its way out.
void door_check_signal();

// True once the exit routines have begun to run.
bool door_is_exiting();
