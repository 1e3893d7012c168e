// A page alert told to the sysop wherever the console is: attached and
// listening doorconsole clients, and the sysop's own notify program
// (DOOR_PAGE_NOTIFY=PROGRAM, run with the node, the caller's name and the
// reason as its three arguments, never through a shell, not waited for).
#pragma once

// A caller's page starts ringing.
void console_page_alert(int node, const char *name, const char *reason);

// The alert is over (answered or given up).
void console_page_end();
