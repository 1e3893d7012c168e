// Door start-up: the five header lines of the configuration file, the eight
// BBS drop-file formats and the local logon, all filling door_info. Every
// failure prints its message on the sysop's console only and ends the
// program with exit code 1; the caller's line is never touched.
#pragma once

#include <cstdio>

// The program's arguments as door start-up was given them.
extern int door_argc;
extern char **door_argv;

// Header line 4: kept, not interpreted.
extern char door_header_text[81];

// The file being read (its name is what the error messages show), and the
// last line read from it.
extern char door_startup_path[256];
extern char door_startup_line[256];

// Reads the header, then the drop file of the BBS type on line 1, or asks for
// a name when the second argument is LOCAL.
void read_config_header();

// The next line of the open start-up file, without its line feed; lines
// longer than 255 characters keep their first 255. At the end of the file it
// reports "Error reading file" with door_startup_path and ends the program.
char *read_header_line();

// The same, but nullptr at the end of the file.
char *read_header_line_if_any();

void read_door_sys();      // GAP: DOOR.SYS
void read_pcboard_sys();   // PCB: PCBOARD.SYS and USERS
void read_sfdoors_dat();   // SF: SFDOORS.DAT
void read_dorinfo1_def();  // RBBS: DORINFO1.DEF
void read_callinfo_bbs();  // WC: CALLINFO.BBS
void read_tribbs_sys();    // TRIBBS: TRIBBS.SYS
void read_chain_txt();     // WWIV: CHAIN.TXT
void read_door32_sys();    // DOOR32: DOOR32.SYS

// The LOCAL start: the sysop types the name at the console.
void local_logon();

// Removes leading blanks, then trailing blanks while more than one character
// is left.
void trim_blanks(char *text);

// first_name = user_name up to its first blank.
void door_set_first_name();

// Without a FOSSIL driver a second argument is the non-standard IRQ; one
// outside 0-15 ends start-up.
void door_check_irq();

// Prints the message (printf format and arguments) on the sysop's
// console, keeps it on the terminal after the program, and exits with code 1.
[[noreturn]] void door_startup_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
