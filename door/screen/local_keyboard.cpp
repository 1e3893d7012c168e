// Local key checks and reads.
#include "door/screen/local_keyboard.h"

#include <cstdint>

#include "platform/console/bios_key.h"
#include "platform/console/bios_key_names.h"

int local_key_waiting() { return bios_key_check(nullptr) ? 1 : 0; }

int local_get_key() {
  // The host blocks until a key comes instead of polling for one.
  return bios_key_code(bios_key_read());
}
