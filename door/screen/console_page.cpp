// Page alerts to the console clients and the sysop's notify program.
#include "door/screen/console_page.h"

#include <cstdlib>
#include <string>

#include "platform/console/console_socket.h"
#include "platform/dos/detached_program.h"

// Tells the console clients of a page, then starts the program named by DOOR_PAGE_NOTIFY, if set
// and not empty. A null name or reason is passed as an empty string, since a null pointer would
// end the argument list early.
void console_page_alert(int node, const char *name, const char *reason) {
  console_socket_page(true, node, name, reason);
  const char *program = std::getenv("DOOR_PAGE_NOTIFY");
  if (program == nullptr || program[0] == '\0') return;
  const std::string number = std::to_string(node);
  const char *argv[] = {program, number.c_str(), name != nullptr ? name : "",
                        reason != nullptr ? reason : "", nullptr};
  host_run_detached(argv);
}

void console_page_end() { console_socket_page(false, 0, nullptr, nullptr); }
