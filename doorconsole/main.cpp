// doorconsole: the sysop's console for doors running headless.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doorconsole/doorconsole.h"
#ifdef DOORCONSOLE_SERVE
#include "doorconsole/serve.h"
#endif
#include "support/program_cli.h"

namespace {

// Chooses the subcommand from the first argument and passes the rest on; what the subcommand
// returns becomes the exit status. Standard options are tried before anything else and end the
// program with 0. A command line that fits no subcommand gets the usage text on standard error and
// status 2.
int usage() {
  std::fprintf(stderr,
               "usage: doorconsole list\n"
               "       doorconsole attach [--takeover | --read-only] NODE\n"
               "       doorconsole watch [--bell] [NODE...]\n"
               "       doorconsole serve [--listen ADDRESS:PORT] [--origin URL]\n"
               "NODE is a node number, pid:PID or the path of a console socket.\n"
               "While attached, Ctrl+] detaches and leaves the door running.\n");
  return 2;
}

constexpr CliProgram PROGRAM = {
    "doorconsole",
    "list | attach [--takeover | --read-only] NODE | watch [--bell] [NODE...] | serve "
    "[--listen ADDRESS:PORT] [--origin URL]",
    "The sysop's console for doors started with DOOR_CONSOLE=socket: lists the\n"
    "running doors, attaches this terminal to one (Ctrl+] detaches) or watches for\n"
    "pages, or serves every node's console to a browser (serve, 127.0.0.1:8023 by\n"
    "default). NODE is a node number, pid:PID or the path of a console socket.\n"};

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  if (argc < 2) return usage();
  const std::string command = argv[1];
  // This needs the argc test above: with argc at 1 the range would start past its end.
  std::vector<std::string> args(argv + 2, argv + argc);
  // `list` with further arguments falls through to the usage text at the end.
  if (command == "list" && args.empty()) return client_list();
  if (command == "attach") {
    uint8_t mode = CONSOLE_MODE_ATTACH;
    std::string node;
    for (const std::string &a : args) {
      if (a == "--takeover") {
        // The two mode options overwrite each other, so the last one given counts.
        mode = CONSOLE_MODE_TAKEOVER;
      } else if (a == "--read-only") {
        mode = CONSOLE_MODE_VIEW;
      } else if (node.empty() && !a.starts_with("-")) {
        node = a;
      } else {
        return usage();
      }
    }
    if (node.empty()) return usage();
    return client_attach(node, mode);
  }
  if (command == "watch") {
    bool bell = false;
    std::vector<std::string> nodes;
    for (const std::string &a : args) {
      if (a == "--bell") {
        bell = true;
      } else if (!a.starts_with("-")) {
        nodes.push_back(a);
      } else {
        return usage();
      }
    }
    // An empty list is passed on as it is and means all nodes to client_watch.
    return client_watch(nodes, bell);
  }
  if (command == "serve") {
#ifdef DOORCONSOLE_SERVE
    // The arguments go on unparsed; client_serve has the options to itself.
    return client_serve(args);
#else
    std::fprintf(stderr, "doorconsole: this doorconsole was built without serve (no Boost)\n");
    return 1;
#endif
  }
  return usage();
}
