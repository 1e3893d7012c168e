// Child programs on the host: programs named with DOS names (COMMAND.COM,
// TTPROT.EXE, SEND.BAT), found the way the command processor finds them,
// started directly from an argument list (never a command string) and waited
// for.
//
// A child gets nothing of the door but the three descriptors its caller hands
// it and the environment: every other descriptor is closed in the child, the
// signal dispositions and mask are the defaults again. It leads a process
// group of its own, and the door's SIGTERM or SIGHUP ends that group and the
// groups below it (child_wait.h) before the door itself ends.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/child_wait.h"

// The host program a DOS program name stands for; empty when there is none.
// COMMAND.COM (any case, with or without its extension or a directory) is
// the host's command processor, child_shell_path. A name with a directory
// (C:\BBS\TTPROT.EXE, /usr/local/bin/ttprot) is looked for in that directory;
// a bare name in the current directory, then along PATH. In each directory a
// regular, executable file matches regardless of letter case, with the
// name's extension or without it (TTPROT.EXE finds ttprot.exe or ttprot); an
// exact match wins. A batch file's name (SEND.BAT) matches a regular file
// that is not executable too: the command processor runs it as its argument
// and only reads it. A path found in a relative directory starts with "./".
std::string child_find_program(const std::string &dos_name);

// Why child_find_program found nothing, for the sysop: "SEND.BAT not found
// in DIR or on PATH (LIST)" with the current directory and the list
// searched, or "C:\BBS\SEND.BAT not found in HOSTDIR" for a name with a
// directory.
std::string child_not_found_text(const std::string &dos_name);

// Called before every child starts, so that whoever gathers output for a
// line the child shares (the caller's line) sends it first. One hook; the
// last one set wins.
void child_set_before_start(void (*hook)());

// A host program along PATH alone (never the current directory), the name
// matched as child_find_program matches it; empty when there is none.
std::string child_find_on_path(const std::string &name);

// True for COMMAND.COM or COMMAND in any case, with or without a directory.
bool child_is_command_processor(const std::string &dos_name);

// The host's command processor: $SHELL when it names an executable program
// (a path, or a name looked up along PATH), else sh along PATH (the system's
// default path when PATH is unset). Empty when neither is there.
std::string child_shell_path();

// The command processor COMSPEC names: a host program (a DOS or host path,
// or a name along PATH), or child_shell_path when COMSPEC is unset, names
// COMMAND.COM or names nothing that can run.
std::string child_comspec_path();

struct ChildProgram {
  std::string path;                      // host program, as child_find_program gives it
  std::vector<std::string> arguments;    // the argument list, program-name argument first
  std::vector<std::string> environment;  // "NAME=value" set over the door's own environment
  // The child's standard input, output and error; -1 gives it /dev/null.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // Set, it takes the child's standard error in place of stderr_fd: the
  // child writes into a pipe, and each piece it writes is handed to the
  // sink in the program's own flow while it runs (and what is left once it
  // has ended), so that its messages can be shown as the program chooses
  // (as text, never as controls) without a reader that falls behind ever
  // holding the child up.
  ChildTextSink stderr_sink = nullptr;
  // The directory it starts in; empty: the door's current one.
  std::string directory;
  // A program on the sysop's terminal: while it runs the door ignores the
  // terminal's interrupt and quit keys. Any other child gets them passed on
  // to its group. A child whose standard input is the door's controlling
  // terminal, while the door has its foreground, has that foreground for
  // the run (as a shell's job does), and the door takes it back afterwards.
  bool interactive = false;
  // Looked at while it runs (child_wait.h); true ends it and what it started.
  bool (*watch)() = nullptr;
};

// child_run's result for a program that could not be started.
constexpr int CHILD_NOT_STARTED = -1;

// Starts the program and waits until it ends. Its exit status (0-255),
// 128 + the signal number when a signal ended it, or CHILD_NOT_STARTED with
// the reason in errno (EINTR once child_stop asked the door's children to
// end: none is started then).
int child_run(const ChildProgram &program);

// Runs the command processor `shell` (a host path, child_shell_path or
// child_comspec_path) interactively on `terminal_fd` and waits for it. EXIT
// in any letter case ends it (shell functions: for bash through its exported
// functions, for POSIX shells through an ENV file the door writes for the
// run). When the environment holds a DOS PROMPT, the shell's prompt shows it.
// The result as child_run's. `watch` as ChildProgram's.
int child_run_shell(const std::string &shell, int terminal_fd, bool (*watch)() = nullptr);

// A DOS prompt text ($_ line break, $p current directory, $g ">", $$ "$",
// other codes dropped) as a prompt for the host shell: for bash's PS1 when
// `bash`, else for a POSIX shell's PS1.
std::string child_shell_prompt(const std::string &dos_prompt, bool bash);
