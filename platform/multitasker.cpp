// A host with no multitasker, and the idle call that blocks in the host.
#include "platform/multitasker.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc_serial.h"

namespace {

constexpr MultitaskerAnswers plain_dos = {0xFF, 0x00, 6, 22};

MultitaskerAnswers answers = plain_dos;
MultitaskerCalls calls = {};

}  // namespace

uint8_t dos_desqview_query() { return answers.desqview_al; }
uint8_t dos_windows_query() { return answers.windows_al; }

void dos_version(uint8_t *major, uint8_t *minor) {
  *major = answers.dos_major;
  *minor = answers.dos_minor;
}

void desqview_release() {
  ++calls.desqview;
  host_idle();
}

void dos_release_time_slice() {
  ++calls.int2f_1680;
  host_idle();
}

void os2_idle() {
  ++calls.os2_idle;
  host_idle();
}

void host_idle() {
  ++calls.host_idle;
  // Watch the console only while its keys can be taken, or a full buffer
  // would turn the wait into a spin. Received serial bytes still owed to the
  // program skip the wait; the serial side is serviced after it.
  if (!pc_serial_pending()) console_wait_input(HOST_IDLE_MS, bios_keyboard_pump());
  pc_serial_service();
}

void multitasker_set_answers(const MultitaskerAnswers *a) { answers = a ? *a : plain_dos; }

MultitaskerCalls multitasker_calls() { return calls; }
