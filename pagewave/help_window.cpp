// The help window: not served yet, the keys do nothing.
#include "pagewave/help_window.h"

void help_window() {}
