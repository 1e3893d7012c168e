// TTPROT: the transfer driver. Usage: ttprot PORT SPEED FLOW PROTOCOL FILE [IRQ]
#include <csignal>

#include "support/program_cli.h"
#include "ttprot/ttprot.h"

namespace {

constexpr CliProgram PROGRAM = {
    "ttprot", "PORT SPEED FLOW PROTOCOL FILE [IRQ]",
    "The transfer driver the doors start as TTPROT.EXE: sends FILE to the caller\n"
    "(XU, YU, ZU) or receives one (XD, YD, ZD) with lrzsz on the caller's line,\n"
    "which is standard input and output.\n"};

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  TtprotRequest request;
  std::string error;
  if (!ttprot_parse(argc, argv, &request, &error)) {
    ttprot_message("%s", error.c_str());
    ttprot_usage();
    return TTPROT_USAGE;
  }
  // A caller who hangs up shows as a failed write, not as the end of us.
  std::signal(SIGPIPE, SIG_IGN);
  return request.send ? ttprot_send(request) : ttprot_receive(request);
}
