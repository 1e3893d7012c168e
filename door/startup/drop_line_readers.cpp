// The drop files of one field a line: DOOR.SYS, SFDOORS.DAT, DORINFO1.DEF,
// CALLINFO.BBS, TRIBBS.SYS and CHAIN.TXT. A field a format does not carry
// keeps its start value; lines after the last one used are never read.
#include <cstdio>
#include <cstring>

#include "door/startup/door_info.h"
#include "door/startup/door_startup.h"
#include "door/startup/drop_file.h"

// Fills door_info from text drop files, one reader to a format. A reader opens its file, asks for
// the lines it needs in rising order, converts their text on the spot and closes the file.
// drop_line only moves forward, so a new field must go in among the calls at its line's place.
// Readers that take no alias from their format copy the finished user_name.
void read_door_sys() {
  DoorInfo &d = door_info;
  drop_open("DOOR.SYS", false);
  d.com_port = drop_port(drop_line(1));
  // Port 0 is the BBS's way of saying local, whatever the speed line holds.
  d.baud_rate = d.com_port != 0 ? drop_number32(drop_line(2)) : 0;
  d.node = drop_number16(drop_line(4));
  drop_text(d.user_name, drop_line(10));
  drop_text(d.location, drop_line(11));
  drop_text(d.phone, drop_line(12));
  d.security_level = drop_number16(drop_line(15));
  d.time_limit = drop_number16(drop_line(19));
  d.ansi_enabled = drop_flag(drop_line(20), "GR");
  drop_text(d.alias, drop_line(36));
  drop_close();
}

void read_sfdoors_dat() {
  DoorInfo &d = door_info;
  drop_open("SFDOORS.DAT", false);
  drop_text(d.user_name, drop_line(2));
  d.baud_rate = drop_number32(drop_line(5));
  d.com_port = drop_number16(drop_line(6));
  d.time_limit = drop_number16(drop_line(7));
  d.ansi_enabled = drop_flag(drop_line(10), "TRUE");
  d.security_level = drop_number16(drop_line(11));
  // This can only switch the field on; any other text leaves the start value, unlike ansi_enabled,
  // which is overwritten either way.
  if (drop_flag(drop_line(21), "TRUE")) d.error_correcting = 1;
  d.node = drop_number16(drop_line(24));
  drop_close();
  drop_text(d.alias, d.user_name);
}

void read_dorinfo1_def() {
  DoorInfo &d = door_info;
  drop_open("DORINFO1.DEF", false);
  d.com_port = drop_port(drop_line(4));
  d.baud_rate = drop_number32(drop_line(5));
  char first[DOOR_TEXT_SIZE];
  drop_text(first, drop_line(7));
  char full[2 * sizeof door_startup_line];
  std::snprintf(full, sizeof full, "%s %s", first, drop_line(8));
  drop_text(d.user_name, full);
  drop_text(d.location, drop_line(9));
  d.ansi_enabled = drop_flag(drop_line(10), "1");
  d.security_level = drop_number16(drop_line(11));
  d.time_limit = drop_number16(drop_line(12));
  drop_close();
  drop_text(d.alias, d.user_name);
}

void read_callinfo_bbs() {
  DoorInfo &d = door_info;
  drop_open("CALLINFO.BBS", false);
  drop_text(d.user_name, drop_line(1));
  // Codes 6 and 7 are what later packages write for 38400 and for any other
  // speed, which they give on line 31 as the DTE rate.
  static constexpr int32_t SPEEDS[] = {2400, 300, 1200, 9600, 19200, 0, 38400};
  const int16_t code = drop_number16(drop_line(2));
  // The bounds keep the index inside the table: code 3 gives 9600 and code 5 gives 0, the rate of
  // a local caller. Other codes leave baud_rate as it was.
  if (code >= 0 && code <= 6) d.baud_rate = SPEEDS[code];
  drop_text(d.location, drop_line(3));
  d.security_level = drop_number16(drop_line(4));
  d.time_limit = drop_number16(drop_line(5));
  d.ansi_enabled = drop_flag(drop_line(6), "COLOR");
  drop_text(d.phone, drop_line(17));
  d.com_port = drop_port(drop_line(29));
  if (code == 7) d.baud_rate = drop_number32(drop_line(31));
  if (drop_flag(drop_line(33), "MNP/ARQ Connection")) d.error_correcting = 1;
  d.node = drop_number16(drop_line(35));
  drop_close();
  drop_text(d.alias, d.user_name);
}

void read_tribbs_sys() {
  DoorInfo &d = door_info;
  drop_open("TRIBBS.SYS", false);
  drop_text(d.user_name, drop_line(2));
  d.security_level = drop_number16(drop_line(4));
  d.ansi_enabled = drop_flag(drop_line(6), "Y");
  d.time_limit = drop_number16(drop_line(7));
  drop_text(d.phone, drop_line(8));
  d.node = drop_number16(drop_line(11));
  // The port is a bare number in this format; drop_port would skip its first three characters.
  d.com_port = drop_number16(drop_line(12));
  d.baud_rate = drop_number32(drop_line(13));
  if (drop_flag(drop_line(16), "Y")) d.error_correcting = 1;
  drop_text(d.alias, drop_line(19));
  drop_close();
}

void read_chain_txt() {
  DoorInfo &d = door_info;
  drop_open("CHAIN.TXT", false);
  drop_text(d.alias, drop_line(2));
  drop_text(d.user_name, drop_line(3));
  d.security_level = drop_number16(drop_line(11));
  d.ansi_enabled = drop_flag(drop_line(14), "1");
  d.time_limit = static_cast<int16_t>(drop_number16(drop_line(16)) / 60);
  d.baud_rate = drop_number32(drop_line(20));
  d.com_port = drop_number16(drop_line(21));
  drop_close();
}
