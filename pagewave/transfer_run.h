// A transfer program run on the caller's line: the line handed over, the
// program's messages shown to the sysop, the console handed back meanwhile,
// and what the caller's side still sends after the program ended thrown
// away.
#pragma once

#include "platform/dos/child_program.h"

// Runs `child` (its path, arguments and environment set) with the caller's
// line as its standard input and output and waits for it; then the line is
// the door's again. child_run's result, with errno set for a program that
// did not start.
//
// The program's standard error is shown to the sysop, line by line as text:
// on the console (the terminal's own screen while the program runs, or the
// doorconsole attached to a headless door), else on the door's standard
// error unless that is the caller's line, else nowhere.
//
// Afterwards what the caller's side still sends is thrown away
// (transfer_discard_until_quiet).
int transfer_run(ChildProgram *child);

// Throws away the caller's bytes until the line has been quiet for
// DOOR_TRANSFER_QUIET_MS milliseconds (250 unless set), twelve times that at
// most, so that a caller who never stops cannot hold the door. After a
// transfer the caller's program may not have finished: a Zmodem receiver
// that missed the sender's closing "OO" (lrzsz's sz loses it on a
// pseudo-terminal, whose output its exit flushes) sends its end frame again
// each time it reads something else, so whatever the door shows the caller
// then is followed by such a moment, and none of those frames is taken as a
// key or typed into the chat.
void transfer_discard_until_quiet();
