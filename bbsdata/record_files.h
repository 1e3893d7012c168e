// The library's data files: one program-wide RecordFile per file and the
// six operations of each file's family (prefix_open, _count, _check, _read,
// _write, _close), bound to its object, place and record size.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"

// Record sizes.
inline constexpr uint32_t SYSDAT1_RECORD_SIZE = 4096;
inline constexpr uint32_t SYSDAT2_RECORD_SIZE = 256;
inline constexpr uint32_t NODE_RECORD_SIZE = 4096;
inline constexpr uint32_t USERS_RECORD_SIZE = 1024;
inline constexpr uint32_t INDEX_RECORD_SIZE = 65;
inline constexpr uint32_t USERS_SPM_RECORD_SIZE = 13;
inline constexpr uint32_t USERS_SPF_RECORD_SIZE = 1;
inline constexpr uint32_t MCONF_RECORD_SIZE = 1024;
inline constexpr uint32_t NETWORK_RECORD_SIZE = 256;
inline constexpr uint32_t MSG_HDR_RECORD_SIZE = 1024;
inline constexpr uint32_t FAREA_RECORD_SIZE = 4096;
inline constexpr uint32_t DOORS_TMP_RECORD_SIZE = 42;
inline constexpr uint32_t WHOSON_RECORD_SIZE = 4096;
inline constexpr uint32_t NWORK_RECORD_SIZE = 256;

// The objects. Each buffer (file.record) holds one record of the file's size.
// USERS.IDX and ALIAS.IDX share the index_ operations, which take the object.
extern RecordFile sysdat1_file;
extern RecordFile sysdat2_file;
extern RecordFile node_file;
extern RecordFile users_file;
extern RecordFile users_idx;
extern RecordFile alias_idx;
extern RecordFile users_spm_file;
extern RecordFile users_spf_file;
extern RecordFile mconf_file;
extern RecordFile network_file;
extern RecordFile msg_hdr_file;
extern RecordFile farea_file;
extern RecordFile doors_tmp_file;
extern RecordFile whoson_file;
extern RecordFile nwork_file;

// Every library RecordFile, for the start-up and exit routines.
inline constexpr int RECORD_FILE_COUNT = 15;
extern RecordFile *const record_files[RECORD_FILE_COUNT];

// prefix_open builds the path below its directory setting (path_join) and
// calls record_open: non-zero on success. The others are record_count,
// record_check, record_read, record_write and record_close on the object.

// SYSDAT1.DAT, main directory, 4096-byte SystemRecord.
int sysdat1_open();
uint32_t sysdat1_count();
void sysdat1_check(uint32_t minimum);
void sysdat1_read(uint32_t n);
void sysdat1_write(uint32_t n);
void sysdat1_close();

// SYSDAT2.DAT, node directory, 256-byte NodeSystemRecord.
int sysdat2_open();
uint32_t sysdat2_count();
void sysdat2_check(uint32_t minimum);
void sysdat2_read(uint32_t n);
void sysdat2_write(uint32_t n);
void sysdat2_close();

// NODE.DAT, node directory, 4096-byte NodeRecord.
int node_open();
uint32_t node_count();
void node_check(uint32_t minimum);
void node_read(uint32_t n);
void node_write(uint32_t n);
void node_close();

// MWORK\USERS.DAT, main directory, 1024-byte UserRecord.
int users_open();
uint32_t users_count();
void users_check(uint32_t minimum);
void users_read(uint32_t n);
void users_write(uint32_t n);
void users_close();

// MWORK\USERS.IDX (selector 0, into users_idx) and MWORK\ALIAS.IDX
// (selector 1, into alias_idx), main directory, 65-byte UserIndexRecord. Any
// other selector opens nothing and gives 0.
int index_open(int selector);
uint32_t index_count(RecordFile &index);
void index_check(RecordFile &index, uint32_t minimum);
void index_read(RecordFile &index, uint32_t n);
void index_write(RecordFile &index, uint32_t n);
void index_close(RecordFile &index);

// MWORK\USERS.SPM, main directory, 13-byte UserConferenceRecord.
int users_spm_open();
uint32_t users_spm_count();
void users_spm_check(uint32_t minimum);
void users_spm_read(uint32_t n);
void users_spm_write(uint32_t n);
void users_spm_close();

// MWORK\USERS.SPF, main directory, 1-byte records.
int users_spf_open();
uint32_t users_spf_count();
void users_spf_check(uint32_t minimum);
void users_spf_read(uint32_t n);
void users_spf_write(uint32_t n);
void users_spf_close();

// MWORK\MCONF.DAT, main directory, 1024-byte ConferenceRecord.
int mconf_open();
uint32_t mconf_count();
void mconf_check(uint32_t minimum);
void mconf_read(uint32_t n);
void mconf_write(uint32_t n);
void mconf_close();

// MWORK\NETWORK.DAT, main directory, 256-byte NetworkRecord.
int network_open();
uint32_t network_count();
void network_check(uint32_t minimum);
void network_read(uint32_t n);
void network_write(uint32_t n);
void network_close();

// MWORK\Mnnnn.HDR of a conference, main directory, 1024-byte MessageHeader.
int msg_hdr_open(int conference);
uint32_t msg_hdr_count();
void msg_hdr_check(uint32_t minimum);
void msg_hdr_read(uint32_t n);
void msg_hdr_write(uint32_t n);
void msg_hdr_close();

// MWORK\FAREA.DAT, main directory, 4096-byte FileAreaRecord.
int farea_open();
uint32_t farea_count();
void farea_check(uint32_t minimum);
void farea_read(uint32_t n);
void farea_write(uint32_t n);
void farea_close();

// NWORK\DOORS.TMP, node directory, 42-byte DoorRecord.
int doors_tmp_open();
uint32_t doors_tmp_count();
void doors_tmp_check(uint32_t minimum);
void doors_tmp_read(uint32_t n);
void doors_tmp_write(uint32_t n);
void doors_tmp_close();

// MWORK\WHOSON.DAT, main directory, 4096-byte WhosOnRecord.
int whoson_open();
void whoson_read(uint32_t n);
void whoson_write(uint32_t n);
void whoson_close();

// NWORK\<name>, node directory, 256-byte records of the caller's.
int nwork_open(const char *name);
uint32_t nwork_count();
void nwork_check(uint32_t minimum);
void nwork_read(uint32_t n);
void nwork_write(uint32_t n);
void nwork_close();
