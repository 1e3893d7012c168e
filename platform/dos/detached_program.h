// Starting a program the door does not wait for (the sysop's page notifier):
// its own argv, no shell, standard input and output on /dev/null, and no
// zombie left behind.
#pragma once

// Starts argv[0] (searched in PATH) with argv; true when it was started.
bool host_run_detached(const char *const argv[]);
