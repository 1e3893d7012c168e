// TTPROT: the file-transfer driver the pager runs for its Alt+T transfers.
// It takes the BBS's driver argument list and runs Debian's lrzsz on its
// standard input and output, which are the caller's line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TtprotRequest {
  int port = 0;        // 1-4
  uint32_t speed = 0;  // bits per second
  bool flow = false;   // RTS/CTS flow control on a serial line
  char protocol = 0;   // 'X', 'Y' or 'Z'
  bool send = false;   // U: the file goes to the caller; D: it comes from him
  std::string file;    // as given, DOS or host form
  int irq = 0;         // 0: none given
};

// Exit codes.
inline constexpr int TTPROT_DONE = 0;
inline constexpr int TTPROT_FAILED = 1;  // the file was refused or the transfer failed
inline constexpr int TTPROT_USAGE = 2;

// Longest file argument: what fits a DOS command line.
inline constexpr size_t TTPROT_MAX_FILE = 127;

// Checks the whole argument list. On a fault gives false and the reason.
bool ttprot_parse(int argc, const char *const *argv, TtprotRequest *request, std::string *error);
void ttprot_usage();

// Messages go to standard error: standard output is the caller's line.
void ttprot_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Tells the caller's transfer program to give up (the protocols' cancel:
// CAN bytes, then backspaces to wipe them from a plain terminal).
void ttprot_cancel_caller();

// Runs one lrzsz program with the line as its standard input and output, in
// directory `cwd`. Gives its exit status, 128 + signal when a signal ended
// it, or -1 when it could not be started (the reason already shown).
int ttprot_run(const std::vector<std::string> &argv, const std::string &cwd, bool flow);

int ttprot_send(const TtprotRequest &request);
int ttprot_receive(const TtprotRequest &request);

// Moves a received file from the private directory to `wanted` without ever
// replacing a file: `wanted` itself when free, else `wanted`.1 ... .999.
// Gives the name used, or an empty string when none could be had.
std::string ttprot_store(const std::string &received, const std::string &wanted);
