// door_gets: a line typed by the caller or the sysop.
#include "door/terminal/door_input.h"
#include "door/terminal/door_output.h"

char *door_gets(char *buffer, int size) {
  // A buffer without room even for the NUL gets nothing written into it.
  char none[1];
  char *text = size >= 1 ? buffer : none;
  const int room = size >= 1 ? size : 1;
  int length = 0;
  text[0] = '\0';
  for (;;) {
    const int key = door_getc();
    if (key == 13) break;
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
