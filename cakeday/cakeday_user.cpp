// The user on CAKEDAY's node: WHOSON.DAT names the user, the indexes give the
// user number, USERS.DAT the record.
#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "cakeday/cakeday.h"

CakedayUser cakeday_find_user(int16_t node) {
  bbs_data_open();
  sysdat1_open();
  sysdat1_check(1);
  sysdat1_read(1);

  // A node number naming no record ends in the data library's error hook.
  std::memset(whoson_file.record, 0, WHOSON_RECORD_SIZE);
  whoson_open();
  whoson_read(static_cast<uint32_t>(static_cast<int32_t>(node)));
  whoson_close();
  const std::string name = field_text(whoson_file.record, whoson_record::name);
  if (name.empty()) cakeday_fail(CAKEDAY_NO_USER_ON_NODE);

  const int32_t number = user_find(name.c_str());
  if (number < 0) cakeday_fail(CAKEDAY_USER_NOT_FOUND);
  users_read(static_cast<uint32_t>(number));
  users_close();
  return CakedayUser{field_text(users_file.record, user_record::name),
                     field_text(users_file.record, user_record::birthday)};
}
