// door_gets and door_sysop_gets: a line typed at a key wait, echoed to both
// sides.
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"

namespace {

int sysop_key(KeySide *side) {
  *side = KeySide::sysop;
  return door_sysop_getc();
}

char *read_line(char *buffer, int size, int (*next_key)(KeySide *)) {
  // A buffer without room even for the NUL gets nothing written into it.
  char none[1];
  char *text = size >= 1 ? buffer : none;
  const int room = size >= 1 ? size : 1;
  int length = 0;
  text[0] = '\0';
  for (;;) {
    KeySide side = KeySide::sysop;
    const int key = next_key(&side);
    if (key == 13) break;
    if (side == KeySide::caller && key >= BIOS_EXTENDED) continue;  // a cursor or function key
    if (key == 8) {
      if (length > 0) {
        text[--length] = '\0';
        door_printf("\b \b");
      }
    } else if (length < room - 1) {
      const int byte = key & 0xFF;
      text[length++] = static_cast<char>(byte);
      text[length] = '\0';
      door_putc(byte);
    }
  }
  door_putc('\n');
  return buffer;
}

}  // namespace

char *door_gets(char *buffer, int size) { return read_line(buffer, size, door_read_key); }

char *door_sysop_gets(char *buffer, int size) { return read_line(buffer, size, sysop_key); }
