// Searches over a conference's header file, whose headers are in ascending
// message-number order. Each probe reads one record through the file's
// buffer, which keeps the last record read.
#pragma once

#include <cstdint>

#include "bbsdata/record_file.h"

// Record index of the header numbered `key`, or -1.
int32_t msg_hdr_find(RecordFile &headers, int32_t key);
// Record index of the first header numbered `key` or above, or -1.
int32_t msg_hdr_find_from(RecordFile &headers, int32_t key);
// As msg_hdr_find_from, among the headers whose to_hash is `to_hash`.
int32_t msg_hdr_find_to(RecordFile &headers, uint32_t to_hash, int32_t key);
