// CAKEDAY: banner, arguments, keywords, the user on the node, the greet
// file's search and the date test; the door starts only on a birthday.
#include <cstring>

#include "bbsdata/bbs_data.h"
#include "cakeday/cakeday.h"
#include "door/startup/door_init.h"
#include "platform/dos/dos_find.h"
#include "support/config.h"
#include "support/program_cli.h"

namespace {

constexpr CliProgram PROGRAM = {
    "cakeday", "CONFIG [IRQ]",
    "Door run by the BBS for a caller: greets the caller on the node with a colour\n"
    "greeting file on their birthday.\n"};

// Returns only when the keyword was found; any other lookup result ends the program with the code
// in `missing`. Callers therefore use `value` without a test, and give a buffer of
// CONFIG_VALUE_SIZE.
void read_keyword(const char *config, const char *keyword, char *value, int missing) {
  if (config_lookup(config, keyword, value) != CONFIG_FOUND) cakeday_fail(missing);
}

}  // namespace

int main(int argc, char **argv) {
  if (cli_standard_option(argc, argv, PROGRAM)) return 0;
  cakeday_banner();
  if (argc < 2 || argc > 3) cakeday_fail(CAKEDAY_USAGE);
  // Set before the first data library call, so that its errors reach the local screen through this
  // door's own hook.
  error_hook = cakeday_data_error;
  const char *config = argv[1];

  char value[CONFIG_VALUE_SIZE];
  read_keyword(config, "NODE1MAINDIRECTORY", value, CAKEDAY_NO_MAIN_DIRECTORY);
  // Cut short it would name some other directory.
  if (!bbs_data_set_directory(main_directory, value)) cakeday_fail(CAKEDAY_MAIN_DIRECTORY_TOO_LONG);
  read_keyword(config, "NODE", value, CAKEDAY_NO_NODE);
  const int16_t node = config_number(value);

  const CakedayUser user = cakeday_find_user(node);

  char greet_path[CONFIG_VALUE_SIZE];
  read_keyword(config, "CAKEDAYFILE", greet_path, CAKEDAY_NO_GREET_KEYWORD);
  DosFind find;
  // Looked for before the date test, so a missing greet file shows on any run that finds a user,
  // not just on a birthday.
  if (!dos_find_first(greet_path, &find)) cakeday_fail(CAKEDAY_NO_GREET_FILE);

  cakeday_say("\nUser on Node %d - %s", node, user.name.c_str());
  // On 7 March the text sought is "03/07/", so a birthday of "03/07/1990" matches. On other days
  // the program ends here without having started the door.
  if (!cakeday_is_birthday(user.birthday, cakeday_today())) {
    cakeday_say("\n\nToday isn't %s's birthday.\n", user.name.c_str());
    return 0;
  }
  cakeday_say("\n\nToday is %s's birthday!!!\n", user.name.c_str());
  // Must come before cakeday_greet, which reads door_info and writes through the door's output
  // from its first lines.
  door_init(argc, argv);
  cakeday_greet(greet_path);
}
