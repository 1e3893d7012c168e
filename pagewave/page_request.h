// The page dialogue: the caller is asked whether to page and why, and the
// sysop is alerted at the console while the caller watches a spinner.
#pragma once

// 1 when the sysop answered (a local key at the prompt or during the alert)
// and the chat is to start; 0 when the caller declined or nobody answered,
// after the not-available message and the PAGE.LOG entry.
int page_sysop();

// Line input of at most `max` characters 32-127 with backspace; escape ends
// the program at once.
void read_reason(char *buffer, int max);

// "Sorry, but the sysop isn't availible for chat." in its colours.
void not_available_message();
