// IBM text attributes and ANSI colour sequences, both ways.
#pragma once

// Writes the ANSI sequence for an attribute into `buffer` (16 bytes at
// least) and returns it: ESC [0, then ;5 for blink, ;1 for bright, ;3x
// foreground and ;4x background, and m. 0x1E gives ESC [0;1;33;44m.
char *ibm_to_ansi(int attribute, char *buffer);

// The attribute after one ANSI colour parameter: 0 resets to 0x07, 1 sets
// bright, 5 blink, 30-37 the foreground, 40-47 the background; other
// parameters change nothing.
int ansi_to_ibm(int attribute, int parameter);
