// The order of the eight colours in an IBM text attribute against ANSI's.
#pragma once

// An IBM colour number has blue in bit 0, green in bit 1 and red in bit 2;
// an ANSI colour (SGR 30-37 foreground, 40-47 background) has red in bit 0
// and blue in bit 2. Swapping the two bits is its own inverse, so one table
// serves both ways.
inline constexpr int ibm_colour_order[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// IBM colour 0-7 to the ANSI colour 0-7.
constexpr int ibm_colour_to_ansi(int colour) { return ibm_colour_order[colour & 7]; }

// ANSI colour 0-7 to the IBM colour 0-7.
constexpr int ibm_colour_from_ansi(int colour) { return ibm_colour_order[colour & 7]; }
