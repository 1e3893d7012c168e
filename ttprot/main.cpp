// TTPROT: the transfer driver. Usage: ttprot PORT SPEED FLOW PROTOCOL FILE [IRQ]
#include <csignal>

#include "ttprot/ttprot.h"

int main(int argc, char **argv) {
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
