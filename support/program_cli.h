// The options every installed program answers the same way: --help and
// --version as the only argument.
#pragma once

struct CliProgram {
  const char *name;      // the installed name, e.g. "reliner"
  const char *synopsis;  // the arguments after the name, e.g. "CONFIG CONFERENCE"
  const char *summary;   // what the program does, one or more lines ending in '\n'
};

// True when the command line is exactly "--help" or "--version": the answer
// is then on standard output and the caller exits with 0. Any other command
// line is left to the program.
bool cli_standard_option(int argc, char **argv, const CliProgram &program);
