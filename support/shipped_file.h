// The files the suite ships (PAGEWAVE's chat screen, ...), found from the
// running program's own location, so no path of the build is compiled in.
#pragma once

#include <string>

// The path of shipped file NAME (e.g. "pagewave/PAGEWAVE.ANS"): below the
// shipped files' directory next to the program's (../share/tribbs-suite in
// the build tree and when installed). Symbolic links to the program are
// followed. Empty when the program's own path is unknown.
std::string suite_shipped_file(const std::string &name);
