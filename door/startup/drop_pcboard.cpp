// PCBoard's binary drop files: the first 128 bytes of PCBOARD.SYS and the
// first 400 bytes of the caller's USERS record.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/startup/door_info.h"
#include "door/startup/door_startup.h"
#include "door/startup/drop_file.h"
#include "support/record_field.h"

namespace {

constexpr size_t PCBOARD_SIZE = 128;
constexpr RecordField PCB_ANSI{11, 1};
constexpr RecordField PCB_SPEED{18, 5};
constexpr RecordField PCB_USER_NAME{84, 25};
constexpr RecordField PCB_TIME_LIMIT{109, 2};
constexpr RecordField PCB_NODE{111, 1};
constexpr RecordField PCB_PORT{125, 1};

constexpr size_t USERS_SIZE = 400;
constexpr RecordField USERS_LOCATION{25, 24};
constexpr RecordField USERS_PHONE{61, 13};
constexpr RecordField USERS_SECURITY{107, 1};

// Reads the file's first `size` bytes whole; a shorter file ends start-up.
void read_start(const char *name, uint8_t *buffer, size_t size) {
  FILE *stream = drop_open(name, true);
  const size_t got = std::fread(buffer, 1, size, stream);
  drop_close();
  if (got < size) door_startup_fail("\xFE Error reading file: %s!\n\a\a", door_startup_path);
}

// A fixed-width text field, blanks trimmed, into a DoorInfo field.
void fixed_text(char *field, const uint8_t *record, RecordField f) {
  char text[DOOR_TEXT_SIZE];
  std::memcpy(text, record + f.offset, f.size);
  text[f.size] = '\0';
  trim_blanks(text);
  drop_text(field, text);
}

}  // namespace

void read_pcboard_sys() {
  DoorInfo &d = door_info;
  uint8_t pcb[PCBOARD_SIZE];
  read_start("PCBOARD.SYS", pcb, sizeof pcb);
  d.ansi_enabled = field_u8(pcb, PCB_ANSI) == 'Y' ? 1 : 0;
  char speed[DOOR_TEXT_SIZE];
  fixed_text(speed, pcb, PCB_SPEED);
  d.baud_rate = drop_number32(speed);
  fixed_text(d.user_name, pcb, PCB_USER_NAME);
  d.time_limit = field_i16(pcb, PCB_TIME_LIMIT);
  // The node byte is signed.
  const int node = field_u8(pcb, PCB_NODE);
  d.node = static_cast<int16_t>(node < 128 ? node : node - 256);
  d.com_port = static_cast<int16_t>(field_u8(pcb, PCB_PORT) - '0');

  uint8_t users[USERS_SIZE];
  read_start("USERS", users, sizeof users);
  fixed_text(d.location, users, USERS_LOCATION);
  fixed_text(d.phone, users, USERS_PHONE);
  d.security_level = field_u8(users, USERS_SECURITY);
  drop_text(d.alias, d.user_name);
}
