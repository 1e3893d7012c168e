// The character rings of WHOSON.DAT through which nodes pass text to each
// other. Every change is a read-modify-write of the node's record under its
// held region lock. Needs WHOSON.DAT open (whoson_open).
#pragma once

#include <cstdint>

// True when the node's ring holds unread characters.
bool whoson_has_input(int node);

// Takes the next character (0-255) from the node's ring; -1 when it is empty.
int whoson_get_char(int node);

// Appends one character to the node's ring. A full ring (1023 characters
// waiting) refuses it rather than overwrite unread text: 1 stored, 0 refused.
int whoson_put_char(int node, int c);

// Appends the characters of the text within one read and one write, as many
// as the ring has room for; gives the number stored.
int whoson_put_string(int node, const char *text);
