// Finding a multitasker once at start-up and giving it the idle time of key
// waits.
#pragma once

enum MultitaskerKind : int {
  MULTITASKER_NONE = 0,
  MULTITASKER_DESQVIEW = 1,
  MULTITASKER_WINDOWS = 2,  // Windows in enhanced mode
  MULTITASKER_OS2_20 = 3,   // DOS box of OS/2 2.0
  MULTITASKER_OS2_21 = 4,   // DOS box of OS/2 2.1 or later
};

// The kind found by multitasker_detect; 0 until then.
extern int multitasker_kind;

int multitasker_detect();

// Called on every pass of a key wait. With no multitasker the host still
// blocks for a few milliseconds instead of letting the wait spin.
void multitasker_release();
