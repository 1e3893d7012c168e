// Binary searches over a conference's header file by message number, with a
// forward scan for the first header at or after a number.
#include "bbsdata/msg_search.h"

#include "support/message_header.h"

namespace {

int32_t header_number(RecordFile &headers, int32_t index) {
  record_read(headers, static_cast<uint32_t>(index));
  return field_i32(headers.record, message_header::message_number);
}

// The binary search, stopped at an exact match; gives the last probed index.
int32_t probe_near(RecordFile &headers, int32_t count, int32_t key) {
  int32_t lo = 1;
  int32_t hi = count;
  int32_t last = 1;
  while (hi >= lo) {
    int32_t mid = (lo + hi) / 2;
    int32_t number = header_number(headers, mid);
    last = mid;
    if (number == key) break;
    if (number <= key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return last;
}

// The header count is a 16-bit number in the BBS's own searches.
int32_t header_count(RecordFile &headers) { return static_cast<uint16_t>(record_count(headers)); }

}  // namespace

int32_t msg_hdr_find(RecordFile &headers, int32_t key) {
  int32_t lo = 1;
  int32_t hi = header_count(headers);
  while (hi >= lo) {
    int32_t mid = (lo + hi) / 2;
    int32_t number = header_number(headers, mid);
    if (number == key) return mid;
    if (number <= key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

int32_t msg_hdr_find_from(RecordFile &headers, int32_t key) {
  int32_t count = header_count(headers);
  if (count == 0) return -1;
  for (int32_t i = probe_near(headers, count, key); i <= count; ++i) {
    if (header_number(headers, i) >= key) return i;
  }
  return -1;
}

int32_t msg_hdr_find_to(RecordFile &headers, uint32_t to_hash, int32_t key) {
  int32_t count = header_count(headers);
  if (count == 0) return -1;
  for (int32_t i = probe_near(headers, count, key); i <= count; ++i) {
    if (header_number(headers, i) >= key &&
        field_u32(headers.record, message_header::to_hash) == to_hash) {
      return i;
    }
  }
  return -1;
}
