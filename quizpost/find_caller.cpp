// The caller on the node and the sysop, from WHOSON.DAT, the system record
// and the user indexes.
#include <cstring>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/record_files.h"
#include "bbsdata/system_record.h"
#include "bbsdata/user_index.h"
#include "bbsdata/user_records.h"
#include "quizpost/quizpost_messages.h"
#include "quizpost/quizpost_run.h"
#include "support/record_field.h"

namespace {

void copy_name(char *out, const std::string &name) {
  std::strncpy(out, name.c_str(), QP_NAME_SIZE - 1);
  out[QP_NAME_SIZE - 1] = '\0';
}

}  // namespace

void find_caller(QuizPostRun &run) {
  bbs_data_open();
  sysdat1_open();
  sysdat1_check(1);
  sysdat1_read(1);

  // A node without a record could never be read: say so instead of waiting.
  whoson_open();
  if (run.node < 1 || static_cast<uint32_t>(run.node) > record_count(whoson_file)) {
    quizpost_fail(QP_NO_NODE_RECORD, run.node);
  }
  whoson_read(static_cast<uint32_t>(run.node));
  char on_node[QP_NAME_SIZE];
  copy_name(on_node, field_text(whoson_file.record, whoson_record::name));
  whoson_close();

  copy_name(run.sysop_name, field_text(sysdat1_file.record, system_record::sysop_name));
  run.sysop_number = user_find(run.sysop_name);
  if (run.sysop_number == -1) quizpost_fail(QP_NO_SYSOP);
  run.caller_number = user_find(on_node);
  if (run.caller_number == -1) quizpost_fail(QP_NO_USER);
  users_read(static_cast<uint32_t>(run.caller_number));
  copy_name(run.caller_name, field_text(users_file.record, user_record::name));
}
