// Where the console sockets live, for the door that serves one and for
// doorconsole that looks for them, and the one rule for trusting a place: a
// real directory (not a symlink) of this user's own with no rights for group
// or others. In a shared directory such as /tmp anybody may have made the
// name first, as a file, a symlink or a directory of theirs; such a place is
// never used, by either side.
//
// The places, in order: $XDG_RUNTIME_DIR/door-console when XDG_RUNTIME_DIR
// is set, TMP/door-console-UID, and when neither can be used a directory of
// the door's own that mkdtemp makes, TMP/door-console-UID.XXXXXX (removed when
// the door ends). TMP is $DOOR_CONSOLE_TMPDIR when set, else /tmp.
#pragma once

#include <string>
#include <vector>

// True when `dir` is a private directory of this user; else false and why
// in `why` ("DIR is not a private directory of this user (mode 777, owner
// uid 0)", "DIR: No such file or directory").
bool console_place_private(const std::string &dir, std::string *why);

struct ConsolePlace {
  std::string dir;
  bool temporary = false;  // made by mkdtemp for this door alone
  std::string passed;      // the places passed over and why; empty when the first was used
};

// The door's place: the first of the places that is private, made (mode
// 0700) where missing. False, with the reasons in `passed`, when none is.
bool console_place_choose(ConsolePlace *place);

// The places a door of this user may serve in that exist and are private,
// in order (every mkdtemp one included). `untrusted` gets why each of those
// that exist and are not private is passed over; missing ones are not
// mentioned.
std::vector<std::string> console_place_search(std::vector<std::string> *untrusted);

// The places console_place_search looks in, for a sysop who finds no door:
// "/run/user/1000/door-console, /tmp/door-console-1000 and
// /tmp/door-console-1000.*".
std::string console_place_names();
