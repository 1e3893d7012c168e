// --help and --version, answered alike by every program of the suite.
#include "support/program_cli.h"

#include <cstdio>
#include <cstring>

#include "support/suite_build.h"

bool cli_standard_option(int argc, char **argv, const CliProgram &program) {
  // argc counts the program's own name, so 2 means exactly one argument; "--help 1" is left to the
  // program.
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (%s) %s\n", program.name, SUITE_NAME, SUITE_VERSION);
  } else if (std::strcmp(argv[1], "--help") == 0) {
    std::printf("Usage: %s %s\n       %s --help | --version\n%s\nSee %s(1).\n", program.name,
                program.synopsis, program.name, program.summary, program.name);
  } else {
    return false;
  }
  // Pushes the answer out before the caller exits, however it ends the process.
  std::fflush(stdout);
  return true;
}
