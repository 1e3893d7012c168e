// The library's data files: their objects and buffers, and each file's
// family of operations bound to its place and record size.
#include "bbsdata/record_files.h"

#include <cstdio>
#include <string>

#include "bbsdata/bbs_data.h"
#include "bbsdata/share.h"

namespace {

// One record per file, for the whole program: each read overwrites the record before it, so a
// caller that needs two records of one file at once must copy the first out.
uint8_t sysdat1_buffer[SYSDAT1_RECORD_SIZE];
uint8_t sysdat2_buffer[SYSDAT2_RECORD_SIZE];
uint8_t node_buffer[NODE_RECORD_SIZE];
uint8_t users_buffer[USERS_RECORD_SIZE];
// The two indexes have the same record size but separate buffers, so a read of one leaves the
// other's record in place.
uint8_t users_idx_buffer[INDEX_RECORD_SIZE];
uint8_t alias_idx_buffer[INDEX_RECORD_SIZE];
uint8_t users_spm_buffer[USERS_SPM_RECORD_SIZE];
uint8_t users_spf_buffer[USERS_SPF_RECORD_SIZE];
uint8_t mconf_buffer[MCONF_RECORD_SIZE];
uint8_t network_buffer[NETWORK_RECORD_SIZE];
uint8_t msg_hdr_buffer[MSG_HDR_RECORD_SIZE];
uint8_t farea_buffer[FAREA_RECORD_SIZE];
uint8_t doors_tmp_buffer[DOORS_TMP_RECORD_SIZE];
uint8_t whoson_buffer[WHOSON_RECORD_SIZE];
uint8_t nwork_buffer[NWORK_RECORD_SIZE];

// Joins the relative path to its directory setting and opens the file.
int open_below(RecordFile &file, const char *directory, const char *relative) {
  char path[PATH_JOIN_SIZE];
  // This catches a path too long for the local buffer; record_open then applies its own limit of
  // 80 characters to what passes.
  if (path_join(path, sizeof path, directory, relative) == nullptr) {
    // record_open, which starts by closing the file, is not reached on this path. Without this
    // close, later reads and writes would still go to the file opened before.
    record_close(file);
    // path_join leaves an empty string when the path does not fit, so the message needs the path
    // built again at full length.
    std::string whole = std::string(directory) + "\\" + relative;
    return error_hook("Unable to open: %s", whole.c_str());
  }
  return record_open(file, path);
}

}  // namespace

// The initialisers follow the member order of RecordFile: closed, no stream, empty path, record
// size, buffer. The size must match the buffer's array, because each transfer moves record_size
// bytes through that pointer.
RecordFile sysdat1_file{0, nullptr, {}, SYSDAT1_RECORD_SIZE, sysdat1_buffer};
RecordFile sysdat2_file{0, nullptr, {}, SYSDAT2_RECORD_SIZE, sysdat2_buffer};
RecordFile node_file{0, nullptr, {}, NODE_RECORD_SIZE, node_buffer};
RecordFile users_file{0, nullptr, {}, USERS_RECORD_SIZE, users_buffer};
RecordFile users_idx{0, nullptr, {}, INDEX_RECORD_SIZE, users_idx_buffer};
RecordFile alias_idx{0, nullptr, {}, INDEX_RECORD_SIZE, alias_idx_buffer};
RecordFile users_spm_file{0, nullptr, {}, USERS_SPM_RECORD_SIZE, users_spm_buffer};
RecordFile users_spf_file{0, nullptr, {}, USERS_SPF_RECORD_SIZE, users_spf_buffer};
RecordFile mconf_file{0, nullptr, {}, MCONF_RECORD_SIZE, mconf_buffer};
RecordFile network_file{0, nullptr, {}, NETWORK_RECORD_SIZE, network_buffer};
RecordFile msg_hdr_file{0, nullptr, {}, MSG_HDR_RECORD_SIZE, msg_hdr_buffer};
RecordFile farea_file{0, nullptr, {}, FAREA_RECORD_SIZE, farea_buffer};
RecordFile doors_tmp_file{0, nullptr, {}, DOORS_TMP_RECORD_SIZE, doors_tmp_buffer};
RecordFile whoson_file{0, nullptr, {}, WHOSON_RECORD_SIZE, whoson_buffer};
RecordFile nwork_file{0, nullptr, {}, NWORK_RECORD_SIZE, nwork_buffer};

// A new file must be added here and RECORD_FILE_COUNT raised with it. Too many entries fail to
// compile, but a count set too high leaves null pointers at the end.
RecordFile *const record_files[RECORD_FILE_COUNT] = {
    &sysdat1_file, &sysdat2_file,   &node_file,      &users_file,  &users_idx,
    &alias_idx,    &users_spm_file, &users_spf_file, &mconf_file,  &network_file,
    &msg_hdr_file, &farea_file,     &doors_tmp_file, &whoson_file, &nwork_file};

int sysdat1_open() { return open_below(sysdat1_file, main_directory, "SYSDAT1.DAT"); }
uint32_t sysdat1_count() { return record_count(sysdat1_file); }
// Opening creates a missing file, so a successful open does not show that a record exists. A check
// for 1 after the open reports the empty file.
void sysdat1_check(uint32_t minimum) { record_check(sysdat1_file, minimum); }
// With hold_lock set beforehand, the record stays locked after a full read until the next write.
// The flag is shared by all files, so a write to another file in between would use it up.
void sysdat1_read(uint32_t n) { record_read(sysdat1_file, n); }
void sysdat1_write(uint32_t n) { record_write(sysdat1_file, n); }
void sysdat1_close() { record_close(sysdat1_file); }

int sysdat2_open() { return open_below(sysdat2_file, node_directory, "SYSDAT2.DAT"); }
uint32_t sysdat2_count() { return record_count(sysdat2_file); }
void sysdat2_check(uint32_t minimum) { record_check(sysdat2_file, minimum); }
void sysdat2_read(uint32_t n) { record_read(sysdat2_file, n); }
void sysdat2_write(uint32_t n) { record_write(sysdat2_file, n); }
void sysdat2_close() { record_close(sysdat2_file); }

int node_open() { return open_below(node_file, node_directory, "NODE.DAT"); }
// Counts the records in NODE.DAT; the number of nodes is the node_count field of the system
// record.
uint32_t node_count() { return record_count(node_file); }
void node_check(uint32_t minimum) { record_check(node_file, minimum); }
void node_read(uint32_t n) { record_read(node_file, n); }
void node_write(uint32_t n) { record_write(node_file, n); }
void node_close() { record_close(node_file); }

int users_open() { return open_below(users_file, main_directory, "MWORK\\USERS.DAT"); }
uint32_t users_count() { return record_count(users_file); }
void users_check(uint32_t minimum) { record_check(users_file, minimum); }
void users_read(uint32_t n) { record_read(users_file, n); }
// Only reads are refused beyond the end: writing record users_count() + 1 extends the file by one
// record.
void users_write(uint32_t n) { record_write(users_file, n); }
void users_close() { record_close(users_file); }

int index_open(int selector) {
  if (selector == 0) return open_below(users_idx, main_directory, "MWORK\\USERS.IDX");
  if (selector == 1) return open_below(alias_idx, main_directory, "MWORK\\ALIAS.IDX");
  // Returns without calling error_hook and leaves both indexes as they were.
  return 0;
}
uint32_t index_count(RecordFile &index) { return record_count(index); }
void index_check(RecordFile &index, uint32_t minimum) { record_check(index, minimum); }
// A slot number is used directly as the record number: slot 65521 starts at byte 65520 * 65 =
// 4258800.
void index_read(RecordFile &index, uint32_t n) { record_read(index, n); }
void index_write(RecordFile &index, uint32_t n) { record_write(index, n); }
void index_close(RecordFile &index) { record_close(index); }

int users_spm_open() { return open_below(users_spm_file, main_directory, "MWORK\\USERS.SPM"); }
uint32_t users_spm_count() { return record_count(users_spm_file); }
void users_spm_check(uint32_t minimum) { record_check(users_spm_file, minimum); }
void users_spm_read(uint32_t n) { record_read(users_spm_file, n); }
void users_spm_write(uint32_t n) { record_write(users_spm_file, n); }
void users_spm_close() { record_close(users_spm_file); }

int users_spf_open() { return open_below(users_spf_file, main_directory, "MWORK\\USERS.SPF"); }
// With 1-byte records the count equals the file length, and record n is the byte at offset n - 1.
uint32_t users_spf_count() { return record_count(users_spf_file); }
void users_spf_check(uint32_t minimum) { record_check(users_spf_file, minimum); }
void users_spf_read(uint32_t n) { record_read(users_spf_file, n); }
void users_spf_write(uint32_t n) { record_write(users_spf_file, n); }
void users_spf_close() { record_close(users_spf_file); }

int mconf_open() { return open_below(mconf_file, main_directory, "MWORK\\MCONF.DAT"); }
uint32_t mconf_count() { return record_count(mconf_file); }
void mconf_check(uint32_t minimum) { record_check(mconf_file, minimum); }
// Waiting for another node's lock closes and reopens the file, so mconf_file.stream may differ
// after the call.
void mconf_read(uint32_t n) { record_read(mconf_file, n); }
void mconf_write(uint32_t n) { record_write(mconf_file, n); }
void mconf_close() { record_close(mconf_file); }

int network_open() { return open_below(network_file, main_directory, "MWORK\\NETWORK.DAT"); }
// 0 can mean a closed file, an empty one or a length that could not be read.
uint32_t network_count() { return record_count(network_file); }
void network_check(uint32_t minimum) { record_check(network_file, minimum); }
void network_read(uint32_t n) { record_read(network_file, n); }
void network_write(uint32_t n) { record_write(network_file, n); }
void network_close() { record_close(network_file); }

int msg_hdr_open(int conference) {
  char relative[PATH_JOIN_SIZE];
  // Four digits are a minimum width: conference 7 gives M0007.HDR and 12345 gives M12345.HDR.
  std::snprintf(relative, sizeof relative, "MWORK\\M%04d.HDR", conference);
  // All conferences share one object, so opening a second one closes the first.
  return open_below(msg_hdr_file, main_directory, relative);
}
uint32_t msg_hdr_count() { return record_count(msg_hdr_file); }
void msg_hdr_check(uint32_t minimum) { record_check(msg_hdr_file, minimum); }
void msg_hdr_read(uint32_t n) { record_read(msg_hdr_file, n); }
void msg_hdr_write(uint32_t n) { record_write(msg_hdr_file, n); }
void msg_hdr_close() { record_close(msg_hdr_file); }

int farea_open() { return open_below(farea_file, main_directory, "MWORK\\FAREA.DAT"); }
uint32_t farea_count() { return record_count(farea_file); }
void farea_check(uint32_t minimum) { record_check(farea_file, minimum); }
void farea_read(uint32_t n) { record_read(farea_file, n); }
// The last byte must stay within a signed 32-bit offset, which with 4096-byte records allows n up
// to 524288.
void farea_write(uint32_t n) { record_write(farea_file, n); }
void farea_close() { record_close(farea_file); }

int doors_tmp_open() { return open_below(doors_tmp_file, node_directory, "NWORK\\DOORS.TMP"); }
// A length of 100 bytes gives 2 records; the 16 bytes left over are ignored.
uint32_t doors_tmp_count() { return record_count(doors_tmp_file); }
void doors_tmp_check(uint32_t minimum) { record_check(doors_tmp_file, minimum); }
void doors_tmp_read(uint32_t n) { record_read(doors_tmp_file, n); }
void doors_tmp_write(uint32_t n) { record_write(doors_tmp_file, n); }
void doors_tmp_close() { record_close(doors_tmp_file); }

int whoson_open() { return open_below(whoson_file, main_directory, "MWORK\\WHOSON.DAT"); }
// This family has no count or check, but reading a record past the end is still reported by
// record_read.
void whoson_read(uint32_t n) { record_read(whoson_file, n); }
void whoson_write(uint32_t n) { record_write(whoson_file, n); }
void whoson_close() { record_close(whoson_file); }

int nwork_open(const char *name) {
  // A string takes a name of any length, leaving the length test to open_below, which reports the
  // full path.
  std::string relative = std::string("NWORK\\") + name;
  return open_below(nwork_file, node_directory, relative.c_str());
}
uint32_t nwork_count() { return record_count(nwork_file); }
void nwork_check(uint32_t minimum) { record_check(nwork_file, minimum); }
void nwork_read(uint32_t n) { record_read(nwork_file, n); }
void nwork_write(uint32_t n) { record_write(nwork_file, n); }
// Closing a file that is already closed does nothing.
void nwork_close() { record_close(nwork_file); }
