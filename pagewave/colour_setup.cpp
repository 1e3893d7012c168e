// The colour setup window: not served yet, the key does nothing.
#include "pagewave/colour_setup.h"

void colour_setup() {}
