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

// The conference as this poster has it from the append opens to the
// record's write: what posting_release gives back on every way out.
struct Posting {
  FILE *text_out = nullptr;  // closed as soon as the text is on disk
  FILE *header_out = nullptr;
  bool held = false;            // the conference record's lock is ours
  bool header_pending = false;  // the header file may hold an uncounted header
  long text_offset = -1;        // the files' lengths when the lock was taken
  long header_length = -1;
};

// Gives back what the posting holds, in this order: the uncounted header,
// the conference record, the streams (text first).
void posting_release(Posting &posting) {
  if (posting.header_pending) take_header_back(posting.header_out, posting.header_length);
  if (posting.held) release_conference_record();
  close_streams(posting.text_out, posting.header_out);
  posting = Posting{};
}

// Ends the run with `message` once the posting is given back; the file
// line, when there is one, is noted after the clean-up.
[[noreturn]] void posting_fail(Posting &posting, int message, const char *note_path = nullptr,
                               const char *note_reason = nullptr) {
  posting_release(posting);
  if (note_path != nullptr) quizpost_note_file(note_path, note_reason);
  quizpost_fail(message);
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

// The conference's file names and its record, checked with the others the
// posting will update before any file is opened for writing.
ConferencePaths open_conference(const QuizPostRun &run) {
  ConferencePaths paths{};
  if (!conference_paths(run, &paths)) quizpost_fail(QP_CONFERENCE_WRITE_ERROR);
  mconf_open();
  if (run.conference < 1 || static_cast<uint32_t>(run.conference) > mconf_count()) {
    quizpost_fail(QP_NO_CONFERENCE_RECORD, run.conference);
  }
  check_records_to_update(run);
  return paths;
}

// The append streams, text file first. The opens wait out a program that
// holds the conference for itself, as RELINER does while it rewrites it.
void open_streams(const ConferencePaths &paths, Posting &posting) {
  posting.text_out = shared_fopen(paths.text, "ab", DOS_SHARE_DENY_NONE);
  if (posting.text_out != nullptr) {
    posting.header_out = shared_fopen(paths.header, "ab", DOS_SHARE_DENY_NONE);
  }
  if (posting.header_out == nullptr) {
    posting_fail(posting, QP_CONFERENCE_WRITE_ERROR,
                 posting.text_out == nullptr ? paths.text : paths.header,
                 dos_open_failure_text(errno));
  }
  // RELINER's mark of a finish it could not end: the pair under the names
  // may be half old, half new until RELINER runs again.
  if (dos_file_exists(paths.finish_mark)) {
    posting_fail(posting, QP_CONFERENCE_WRITE_ERROR, paths.finish_mark,
                 "RELINER's finish is unended; run RELINER first");
  }
}

// Reads the conference record and keeps its lock: from here to the record's
// write the conference is this poster's. Returns the record's counter.
int32_t hold_conference(const QuizPostRun &run, Posting &posting) {
  hold_lock = 1;
  posting.held = true;
  mconf_read(static_cast<uint32_t>(run.conference));
  int32_t counter = field_i32(mconf_file.record, conference_record::last_message_number);
  std::fseek(posting.text_out, 0, SEEK_END);
  std::fseek(posting.header_out, 0, SEEK_END);
  posting.text_offset = std::ftell(posting.text_out);
  posting.header_length = std::ftell(posting.header_out);
  return counter;
}

// The duplicate test under the held conference. False when the answer is
// already there: the posting is then given back and nothing is posted.
bool answer_is_new(const QuizPostRun &run, const ConferencePaths &paths, Posting &posting,
                   int32_t *highest) {
  FILE *header_in = nullptr;
  FILE *text_in = nullptr;
  int duplicate =
      answer_is_duplicate(run.answer_text, paths.header, paths.text, &header_in, &text_in, highest);
  close_streams(header_in, text_in);
  switch (duplicate) {
    case ANSWER_NEW:
      return true;
    case ANSWER_DUPLICATE:
      posting_release(posting);
      users_spm_close();
      users_close();
      return false;
    case ANSWER_PARTIAL_HEADER:
      posting_fail(posting, QP_PARTIAL_HEADER);
    case ANSWER_NO_MEMORY:
      posting_fail(posting, QP_OUT_OF_MEMORY);
    default:
      posting_fail(posting, QP_CONFERENCE_WRITE_ERROR);
  }
}

// The counter alone is not trusted: a poster killed between its header and
// the record's write left a number the counter does not have.
int32_t next_number(int32_t counter, int32_t highest, Posting &posting) {
  int64_t newest = counter > highest ? counter : highest;
  if (newest >= INT32_MAX) posting_fail(posting, QP_NUMBER_OVERFLOW);
  return static_cast<int32_t>((newest > 0 ? newest : 0) + 1);
}

// The text first, on disk, so the header never points past the text file.
// Offsets are 32-bit in the header: a text file that has outgrown them takes
// no more. Returns where the text landed.
uint32_t append_text(const char *text, uint32_t text_length, Posting &posting) {
  bool text_written = posting.text_offset >= 0 && posting.header_length >= 0 &&
                      static_cast<uint64_t>(posting.text_offset) + text_length <= UINT32_MAX &&
                      std::fwrite(text, 1, text_length, posting.text_out) == text_length &&
                      dos_fsync(posting.text_out) == 0;
  // Where the append really landed: the end of this write, whatever a BBS
  // node may have appended since the file's length was taken.
  long long text_end = text_written ? dos_file_position(posting.text_out) : -1;
  std::fclose(posting.text_out);
  posting.text_out = nullptr;
  if (text_end < static_cast<long long>(text_length) ||
      static_cast<uint64_t>(text_end) > UINT32_MAX) {
    posting_fail(posting, QP_CONFERENCE_WRITE_ERROR);
  }
  return static_cast<uint32_t>(text_end - text_length);
}

// The header after its text; from its first byte until the record counts
// it, a failure takes it back out.
void append_header(const PostedMessage &message, Posting &posting) {
  uint8_t header[MESSAGE_HEADER_SIZE];
  posted_header_build(header, message);
  posting.header_pending = true;
  if (std::fwrite(header, MESSAGE_HEADER_SIZE, 1, posting.header_out) != 1 ||
      std::fflush(posting.header_out) != 0) {
    posting_fail(posting, QP_CONFERENCE_WRITE_ERROR);
  }
}

// The conference record with the new number, written back; the write lets
// go of the record's lock and makes the header counted.
void write_conference_record(const QuizPostRun &run, int32_t number, Posting &posting) {
  uint8_t *conference = mconf_file.record;
  field_set_i32(conference, conference_record::last_message_number, number);
  bits_clear(conference + conference_record::conference_flags.offset, CONFERENCE_FLAG_BITS_IN_USE,
             conference_record::conference_flags.size);
  field_zero(conference, conference_record::reserved);
  ErrorHook hook = error_hook;
  error_hook = note_write_failure;
  g_write_failed = false;
  mconf_write(static_cast<uint32_t>(run.conference));
  error_hook = hook;
  if (g_write_failed) posting_fail(posting, QP_CONFERENCE_WRITE_ERROR);
  posting.held = false;
  posting.header_pending = false;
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
  ConferencePaths paths = open_conference(run);
  Posting posting{};
  open_streams(paths, posting);
  int32_t counter = hold_conference(run, posting);
  int32_t highest = 0;
  if (!answer_is_new(run, paths, posting, &highest)) return;
  int32_t number = next_number(counter, highest, posting);
  auto text_length = static_cast<uint32_t>(std::strlen(run.answer_text) + 1);
  uint32_t text_offset = append_text(run.answer_text, text_length, posting);
  append_header(PostedMessage{run.sysop_name, name_hash(run.sysop_name), run.date_time, text_offset,
                              text_length, number},
                posting);
  write_conference_record(run, number, posting);
  posting_release(posting);  // the header file; the lock went with the write
  mconf_close();

  count_addressed_message(run);
  rewrite_sysop_record(run);
  count_system_message();
}
