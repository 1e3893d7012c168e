// Posting the answers: the append to the conference under the conference
// record's held lock, then the counters of the sysop and the system.
//
// The conference record is read with its region lock held and written back
// with the new last_message_number only after the text and the header are
// in the files, so a second poster waits for the number instead of taking
// the same one. No other locked transfer is made while the lock is held; the
// user and system counters follow, each a held read-modify-write of its own.
// A failure leaves the conference consistent: the header is written only
// after its text is on disk, and it is taken back again when the conference
// record cannot be written.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bbsdata/bbs_data.h"
#include "bbsdata/held_update.h"
#include "bbsdata/name_hash.h"
#include "bbsdata/record_files.h"
#include "bbsdata/share.h"
#include "bbsdata/system_record.h"
#include "bbsdata/text_helpers.h"
#include "bbsdata/user_records.h"
#include "platform/dos/dos_file.h"
#include "quizpost/answer_duplicate.h"
#include "quizpost/posted_message.h"
#include "quizpost/quizpost_messages.h"
#include "quizpost/quizpost_run.h"
#include "support/conference_record.h"
#include "support/msgbase.h"
#include "support/record_field.h"

namespace {

inline constexpr unsigned CONFERENCE_FLAG_BITS_IN_USE = 8;
inline constexpr unsigned USER_CONFERENCE_FLAG_BITS_IN_USE = 2;

struct ConferencePaths {
  char header[MSGBASE_PATH_SIZE];
  char text[MSGBASE_PATH_SIZE];
  char finish_mark[MSGBASE_PATH_SIZE];  // Mnnnn.FIN, beside the header file
};

// Set by the hook below while the conference record is written.
bool g_write_failed = false;

int note_write_failure(const char * /*format*/, ...) {
  g_write_failed = true;
  return 0;
}

bool conference_paths(const QuizPostRun &run, ConferencePaths *paths) {
  char directory[MSGBASE_PATH_SIZE];
  char mwork[MSGBASE_PATH_SIZE];
  std::strncpy(directory, run.main_directory, sizeof directory - 1);
  directory[sizeof directory - 1] = '\0';
  mwork_path(nullptr, mwork, directory);
  char new_header[MSGBASE_PATH_SIZE];
  char new_text[MSGBASE_PATH_SIZE];
  char header_backup[MSGBASE_PATH_SIZE];
  char text_backup[MSGBASE_PATH_SIZE];
  if (message_file_names(run.conference, mwork, paths->header, paths->text, new_header, new_text,
                         header_backup, text_backup) != 0) {
    return false;
  }
  size_t length = std::strlen(paths->header);  // ends in "HDR"
  std::memcpy(paths->finish_mark, paths->header, length + 1);
  std::memcpy(paths->finish_mark + length - 3, "FIN", 3);
  return true;
}

// Lets go of the conference record's held lock without writing it.
void release_conference_record() {
  mconf_close();
  hold_lock = 0;
}

void close_streams(FILE *a, FILE *b) {
  if (a != nullptr) std::fclose(a);
  if (b != nullptr) std::fclose(b);
}

// Takes the header back out of the header file: it must not stay without
// the conference record that counts it.
void take_header_back(FILE *headers, long length) {
  if (dos_chsize(headers, static_cast<uint64_t>(length)) != 0) {
    // Nothing else can be done; the file keeps what it has.
  }
}

// The sysop's count of messages addressed to him in the conference.
void count_addressed_message(const QuizPostRun &run) {
  users_spm_open();
  uint32_t record = static_cast<uint32_t>(run.sysop_number - 1) * conference_count +
                    static_cast<uint32_t>(run.conference);
  record_held_update(users_spm_file, record, [](uint8_t *rec) {
    int16_t count = field_i16(rec, user_conference_record::addressed);
    if (count < INT16_MAX) ++count;
    field_set_i16(rec, user_conference_record::addressed, count);
    bits_clear(rec + user_conference_record::flags.offset, USER_CONFERENCE_FLAG_BITS_IN_USE,
               user_conference_record::flags.size);
  });
  users_spm_close();
}

// The sysop's user record, otherwise unchanged, with its unused bits and
// reserved bytes cleared.
void rewrite_sysop_record(const QuizPostRun &run) {
  record_held_update(users_file, static_cast<uint32_t>(run.sysop_number), [](uint8_t *rec) {
    bits_clear(rec + user_record::user_flags.offset, user_record::user_flags_in_use,
               user_record::user_flags.size);
    field_zero(rec, user_record::reserved);
  });
  users_close();
}

// Every record the posting will update must be there before anything is
// written: a posting is all or nothing. A missing one is reported by the data
// library, which ends the run.
void check_records_to_update(const QuizPostRun &run) {
  users_spm_open();
  users_spm_check(static_cast<uint32_t>(run.sysop_number - 1) * conference_count +
                  static_cast<uint32_t>(run.conference));
  if (users_file.is_open == 0) users_open();
  users_check(static_cast<uint32_t>(run.sysop_number));
  sysdat1_check(1);
}

void count_system_message() {
  record_held_update(sysdat1_file, 1, [](uint8_t *rec) {
    field_set_u16(rec, system_record::message_total,
                  static_cast<uint16_t>(field_u16(rec, system_record::message_total) + 1));
    system_record_clear_unused(rec);
  });
}

}  // namespace

void post_answers(QuizPostRun &run) {
  answer_text_prepare(run.answer_text);

  ConferencePaths paths{};
  if (!conference_paths(run, &paths)) quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  mconf_open();
  if (run.conference < 1 || static_cast<uint32_t>(run.conference) > mconf_count()) {
    quizpost_fail(QP_NO_CONFERENCE_RECORD, run.conference);
  }
  check_records_to_update(run);
  // Waits out a program that holds the conference for itself, as RELINER
  // does while it rewrites it.
  FILE *text_out = shared_fopen(paths.text, "ab", DOS_SHARE_DENY_NONE);
  FILE *header_out =
      text_out != nullptr ? shared_fopen(paths.header, "ab", DOS_SHARE_DENY_NONE) : nullptr;
  if (header_out == nullptr) {
    quizpost_note_file(text_out == nullptr ? paths.text : paths.header,
                       dos_open_failure_text(errno));
    quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  }
  // RELINER's mark of a finish it could not end: the pair under the names
  // may be half old, half new until RELINER runs again.
  if (dos_file_exists(paths.finish_mark)) {
    close_streams(text_out, header_out);
    quizpost_note_file(paths.finish_mark, "RELINER's finish is unended; run RELINER first");
    quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  }

  // From here to the record's write the conference is this poster's.
  hold_lock = 1;
  mconf_read(static_cast<uint32_t>(run.conference));
  uint8_t *conference = mconf_file.record;
  int32_t counter = field_i32(conference, conference_record::last_message_number);

  std::fseek(text_out, 0, SEEK_END);
  std::fseek(header_out, 0, SEEK_END);
  long text_offset = std::ftell(text_out);
  long header_length = std::ftell(header_out);
  auto text_length = static_cast<uint32_t>(std::strlen(run.answer_text) + 1);

  FILE *header_in = nullptr;
  FILE *text_in = nullptr;
  int32_t highest = 0;
  int duplicate = answer_is_duplicate(run.answer_text, paths.header, paths.text, &header_in,
                                      &text_in, &highest);
  close_streams(header_in, text_in);
  if (duplicate == ANSWER_PARTIAL_HEADER) {
    release_conference_record();
    close_streams(text_out, header_out);
    quizpost_fail(QP_PARTIAL_HEADER);
  }
  if (duplicate != ANSWER_NEW) {
    release_conference_record();
    close_streams(text_out, header_out);
    if (duplicate == ANSWER_DUPLICATE) {
      users_spm_close();
      users_close();
      return;
    }
    quizpost_fail(duplicate == ANSWER_NO_MEMORY ? QP_OUT_OF_MEMORY : QP_CONFERENCE_WRITE_ERROR);
  }
  // The counter alone is not trusted: a poster killed between its header
  // and the record's write left a number the counter does not have.
  int64_t newest = counter > highest ? counter : highest;
  if (newest >= INT32_MAX) {
    release_conference_record();
    close_streams(text_out, header_out);
    quizpost_fail(QP_NUMBER_OVERFLOW);
  }
  auto number = static_cast<int32_t>((newest > 0 ? newest : 0) + 1);

  // The text first, on disk, so the header never points past the text file.
  // Offsets are 32-bit in the header: a text file that has outgrown them
  // takes no more.
  bool text_written = text_offset >= 0 && header_length >= 0 &&
                      static_cast<uint64_t>(text_offset) + text_length <= UINT32_MAX &&
                      std::fwrite(run.answer_text, 1, text_length, text_out) == text_length &&
                      dos_fsync(text_out) == 0;
  // Where the append really landed: the end of this write, whatever a BBS
  // node may have appended since the file's length was taken.
  long long text_end = text_written ? dos_file_position(text_out) : -1;
  std::fclose(text_out);
  if (text_end < static_cast<long long>(text_length) ||
      static_cast<uint64_t>(text_end) > UINT32_MAX) {
    release_conference_record();
    std::fclose(header_out);
    quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  }
  uint8_t header[MESSAGE_HEADER_SIZE];
  posted_header_build(
      header, PostedMessage{run.sysop_name, name_hash(run.sysop_name), run.date_time,
                            static_cast<uint32_t>(text_end - text_length), text_length, number});
  if (std::fwrite(header, MESSAGE_HEADER_SIZE, 1, header_out) != 1 ||
      std::fflush(header_out) != 0) {
    take_header_back(header_out, header_length);
    release_conference_record();
    std::fclose(header_out);
    quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  }

  field_set_i32(conference, conference_record::last_message_number, number);
  bits_clear(conference + conference_record::conference_flags.offset, CONFERENCE_FLAG_BITS_IN_USE,
             conference_record::conference_flags.size);
  field_zero(conference, conference_record::reserved);
  ErrorHook hook = error_hook;
  error_hook = note_write_failure;
  g_write_failed = false;
  mconf_write(static_cast<uint32_t>(run.conference));
  error_hook = hook;
  if (g_write_failed) {
    take_header_back(header_out, header_length);
    release_conference_record();
    std::fclose(header_out);
    quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  }
  std::fclose(header_out);
  mconf_close();

  count_addressed_message(run);
  rewrite_sysop_record(run);
  count_system_message();
}
