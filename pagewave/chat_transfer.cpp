// File transfers during the chat: the prompts, the outside program run on
// the caller's line, its outcome, and the chat log's record of a transfer
// that was done.
#include "pagewave/chat_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/startup/door_info.h"
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"
#include "pagewave/chat.h"
#include "pagewave/chat_log.h"
#include "pagewave/chat_screen.h"
#include "pagewave/pager_settings.h"
#include "pagewave/transfer_run.h"
#include "platform/console/bios_key_names.h"
#include "platform/console/console.h"
#include "platform/dos/child_program.h"
#include "platform/dos/dos_path.h"

namespace {

constexpr int TTPROT_NAME_SIZE = 128;  // at most 127 characters typed
constexpr int BATCH_NAME_SIZE = 80;    // at most 79

// Letters in 14 on 0, the rest in 15 on 0: "Type of Transfer <S>end ...".
void prompt_piece(const char *text, const char *letter) {
  door_set_color(15, 0);
  door_printf("%s", text);
  if (letter != nullptr) {
    door_set_color(14, 0);
    door_printf("%s", letter);
  }
}

// Local keys, upper-cased, until one of `accepted`; it is echoed. Only the
// sysop answers: what the caller sends meanwhile is thrown away.
char local_choice(const char *accepted) {
  for (;;) {
    const int key = door_sysop_key();
    if (key >= BIOS_EXTENDED) continue;
    const char letter = static_cast<char>(std::toupper(key));
    if (letter != '\0' && std::strchr(accepted, letter) != nullptr) {
      door_putc(letter);
      return letter;
    }
  }
}

// 'S', 'R' or 'A'.
char direction_prompt() {
  door_set_color(7, 0);
  door_clear_screen();
  prompt_piece("Type of Transfer <", "S");
  prompt_piece(">end <", "R");
  prompt_piece(">eceive <", "A");
  prompt_piece(">bort? ", nullptr);
  return local_choice("SRA");
}

std::string port_text() { return std::to_string(door_info.com_port); }

std::string speed_text() {
  return std::to_string(door_info.locked_rate != 0 ? door_info.locked_rate : door_info.baud_rate);
}

// What a program that did not start was: its name and the system's reason.
std::string start_failure(const std::string &name, int reason) {
  return name + ": " + std::strerror(reason);
}

// A file there (any kind: a Ymodem or Zmodem batch may be received into a
// directory), by the name as the program takes it: `host` as written, or as
// a DOS path resolved on the host.
bool file_there(const std::string &host) {
  struct stat st {};
  return ::lstat(host.c_str(), &st) == 0 || ::lstat(dos_host_path(host).c_str(), &st) == 0;
}

// How a run ended, told on both screens.
enum class Outcome { not_started, failed, done };

// A run is done when the program says so (exit status 0) and, for a
// receive, the file it was to store is there; a name that was taken before
// the run leaves the program's word alone to count.
Outcome run_outcome(int result, char direction, const std::string &file, bool was_there) {
  if (result == CHILD_NOT_STARTED) return Outcome::not_started;
  if (result != 0) return Outcome::failed;
  if (direction == 'R' && !was_there && !file_there(file)) return Outcome::failed;
  return Outcome::done;
}

// The end of either dialogue: the outcome (`failure` names a program that
// did not start), the record of a transfer that was done, the key to go on.
// After a run, each text is followed by a quiet moment on the line, so that
// what the caller's program answers to it is not taken as the key.
void finish(Outcome outcome, const std::string &failure, const char *direction, const char *name) {
  const bool ran = outcome != Outcome::not_started;
  if (outcome == Outcome::not_started) {
    door_set_color(15, 4);
    door_printf("\n\n%s", failure.c_str());
  } else if (outcome == Outcome::failed) {
    door_set_color(15, 4);
    door_printf("\n\nTransfer failed!");
  } else {
    chat_log_transfer(direction, name);
    door_set_color(15, 0);
    door_printf("\n\nTransfer completed!");
  }
  if (ran) transfer_discard_until_quiet();
  door_set_color(14, 0);
  door_printf("\n\nPress any key to continue...");
  if (ran) transfer_discard_until_quiet();
  door_getc();
  door_set_color(7, 0);
}

const char *direction_word(char direction) { return direction == 'S' ? "SENT" : "RECEIVED"; }

}  // namespace

int choose_protocol() {
  prompt_piece("\nProtocol: <", "X");
  prompt_piece(">modem <", "Y");
  prompt_piece(">modem <", "Z");
  prompt_piece(">modem <", "A");
  prompt_piece(">bort? ", nullptr);
  switch (local_choice("XYZA")) {
    case 'X':
      return 0;
    case 'Y':
      return 1;
    case 'Z':
      return 2;
    default:
      return -1;
  }
}

void transfer_with_protocol() {
  const char direction = direction_prompt();
  if (direction == 'A') return;
  char name[TTPROT_NAME_SIZE + 1] = {};
  door_set_color(15, 0);
  door_printf(direction == 'S' ? "\n\nName of file to SEND: " : "\n\nName of file to RECEIVE: ");
  door_set_color(14, 0);
  door_sysop_gets(name, TTPROT_NAME_SIZE);
  if (name[0] == '\0') return;
  const int choice = choose_protocol();
  if (choice < 0) return;
  static const char *const PROTOCOLS[3][2] = {{"XU", "XD"}, {"YU", "YD"}, {"ZU", "ZD"}};
  const char *protocol = PROTOCOLS[choice][direction == 'S' ? 0 : 1];
  door_set_color(12, 0);
  door_printf("\nBegin transfer now, press Ctrl+X to about transfer...");
  for (char *p = name; *p != '\0'; ++p) *p = static_cast<char>(std::toupper(*p));
  console_transfer(direction == 'S', name,
                   choice == 0   ? "Xmodem"
                   : choice == 1 ? "Ymodem"
                                 : "Zmodem");

  ChildProgram child;
  const char *const driver = "TTPROT.EXE";
  child.path = child_find_program(driver);
  child.arguments = {child.path,
                     port_text(),
                     speed_text(),
                     pager.flow_control ? "Y" : "N",
                     protocol,
                     name,
                     door_info.irq != 0 ? std::to_string(door_info.irq) : ""};
  std::string failure = child_not_found_text(driver);
  Outcome outcome = Outcome::not_started;
  if (!child.path.empty()) {
    const bool was_there = file_there(name);
    const int result = transfer_run(&child);
    outcome = run_outcome(result, direction, name, was_there);
    failure = outcome == Outcome::not_started ? start_failure(driver, errno) : "";
  }
  finish(outcome, failure, direction_word(direction), name);
}

void transfer_with_batch() {
  const char direction = direction_prompt();
  if (direction == 'A') return;
  char typed[BATCH_NAME_SIZE + 1] = {};
  door_set_color(15, 0);
  door_printf("\n\nFile name: ");
  door_set_color(14, 0);
  door_sysop_gets(typed, BATCH_NAME_SIZE);
  if (typed[0] == '\0') return;

  // The script runs as the command processor's argument (a file for it to
  // read, never a command string), so it needs no execute bit, only to be
  // readable; F, P and B exist in its environment alone.
  const char *const name = direction == 'S' ? "SEND.BAT" : "RECEIVE.BAT";
  const std::string script = child_find_program(name);
  ChildProgram child;
  child.path = child_comspec_path();
  child.arguments = {child.path, script};
  child.environment = {std::string("F=") + typed, "P=" + port_text(), "B=" + speed_text()};
  console_transfer(direction == 'S', typed, name);
  std::string failure;
  Outcome outcome = Outcome::not_started;
  if (script.empty()) {
    failure = child_not_found_text(name);
  } else if (::access(script.c_str(), R_OK) != 0) {
    failure = start_failure(name, errno);
  } else if (child.path.empty()) {
    failure = std::string("No command processor for ") + name + " (COMSPEC, SHELL or sh on PATH)";
  } else {
    const bool was_there = file_there(typed);
    const int result = transfer_run(&child);
    outcome = run_outcome(result, direction, typed, was_there);
    failure = outcome == Outcome::not_started ? start_failure(child.path, errno) : "";
  }
  finish(outcome, failure, direction_word(direction), typed);
}

void chat_transfer_protocol() {
  if (door_info.com_port != 0) {
    transfer_with_protocol();
    redraw_chat_screen(false);
  }
  reset_serial_port();
}

void chat_transfer_batch() {
  if (door_info.com_port != 0) {
    transfer_with_batch();
    redraw_chat_screen(false);
  }
  reset_serial_port();
}
