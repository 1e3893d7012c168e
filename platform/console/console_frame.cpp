// The console socket's frames and their payloads, for the door and the client.
#include "platform/console/console_frame.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The protocol's 16-bit numbers, little-endian, a byte at a time.
uint16_t get16(const std::string &bytes, size_t at) {
  // The casts keep a byte of 0x80 or above from being sign-extended where char is signed, which
  // would spoil the other half. Bytes 0x34 0x12 give 0x1234. The caller makes sure that `at + 1`
  // is inside the string.
  const auto low = static_cast<uint8_t>(bytes[at]);
  const auto high = static_cast<uint8_t>(bytes[at + 1]);
  return static_cast<uint16_t>(low | high << 8);
}

// Overwrites two bytes in place and never grows the string, so the room must be there already.
void put16(std::string &bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// A field of a text payload: its tabs and line ends made blanks.
std::string text_field(const std::string &text) {
  std::string out = text;
  for (char &c : out) {
    // A tab left inside a name would count as a separator and shift every field after it.
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// A text payload's fields.
std::vector<std::string> text_fields(const std::string &payload) {
  // Starting with one empty field makes n tabs always give n + 1 fields: "a\t\tb" is "a", "", "b",
  // and an empty payload is one empty field.
  std::vector<std::string> fields(1);
  for (const char c : payload) {
    if (c == '\t') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

// A payload over CONSOLE_FRAME_MAX goes out as several frames of the same type, with nothing to
// mark them as parts of one. The loop body runs before the test, so an empty payload still sends a
// bare header. `payload` must not point into `out`, whose storage may move as it grows.
void console_frame_append(std::string &out, uint8_t type, const char *payload, size_t length) {
  do {
    const size_t part = length < CONSOLE_FRAME_MAX ? length : CONSOLE_FRAME_MAX;
    const size_t at = out.size();
    out.resize(at + CONSOLE_FRAME_HEADER);
    out[at + console_frame_header_layout::type] = static_cast<char>(type);
    put16(out, at + console_frame_header_layout::length, static_cast<uint16_t>(part));
    out.append(payload, part);
    payload += part;
    length -= part;
  } while (length > 0);
}

void console_frame_append_end(std::string &out, const std::string &notice, uint8_t how) {
  // The notice goes ahead of the end frame; an empty one is skipped, since appending it would send
  // an empty frame.
  if (!notice.empty()) console_frame_append(out, CONSOLE_FRAME_NOTICE, notice);
  const char byte = static_cast<char>(how);
  console_frame_append(out, CONSOLE_FRAME_END, &byte, 1);
}

uint8_t console_frame_end_decode(const std::string &payload) {
  if (payload.empty()) return CONSOLE_END_DOOR_ENDED;
  return static_cast<uint8_t>(payload[0]);
}

// Takes at most one frame from the front of `in`, so call it until it stops returning READY.
// `types` is a zero-terminated string of the accepted type bytes. On PARTIAL or BAD, `in` and both
// results stay as they were.
int console_frame_take(std::string &in, const char *types, uint8_t *type, std::string *payload) {
  if (in.empty()) return CONSOLE_FRAME_PARTIAL;
  const auto t = static_cast<uint8_t>(in[console_frame_header_layout::type]);
  // Zero needs its own test because strchr would match the terminator. Checking the type before
  // the header is complete refuses a wrong peer at its first byte.
  if (t == 0 || std::strchr(types, t) == nullptr) return CONSOLE_FRAME_BAD;
  if (in.size() < CONSOLE_FRAME_HEADER) return CONSOLE_FRAME_PARTIAL;
  const size_t length = get16(in, console_frame_header_layout::length);
  // Tested before waiting for the body, so an oversized length is refused at once instead of
  // having the caller gather bytes for it.
  if (length > CONSOLE_FRAME_MAX) return CONSOLE_FRAME_BAD;
  if (in.size() < CONSOLE_FRAME_HEADER + length) return CONSOLE_FRAME_PARTIAL;
  *type = t;
  payload->assign(in, CONSOLE_FRAME_HEADER, length);
  // Whatever follows is the start of the next frame and stays queued.
  in.erase(0, CONSOLE_FRAME_HEADER + length);
  return CONSOLE_FRAME_READY;
}

std::string console_frame_size_encode(ConsoleSize size) {
  std::string payload(console_frame_size_layout::bytes, '\0');
  put16(payload, console_frame_size_layout::rows, size.rows);
  put16(payload, console_frame_size_layout::columns, size.columns);
  return payload;
}

bool console_frame_size_decode(const std::string &payload, ConsoleSize *size) {
  if (payload.size() != console_frame_size_layout::bytes) return false;
  size->rows = get16(payload, console_frame_size_layout::rows);
  size->columns = get16(payload, console_frame_size_layout::columns);
  return true;
}

std::string console_frame_hello_encode(uint8_t mode, ConsoleSize window) {
  return std::string(1, static_cast<char>(mode)) + console_frame_size_encode(window);
}

bool console_frame_hello_decode(const std::string &payload, uint8_t *mode, ConsoleSize *window) {
  if (payload.empty()) return false;
  // A hello with the mode alone is accepted and gets the usual 80 x 25 window.
  if (payload.size() == 1) {
    *window = ConsoleSize{25, 80};
  } else if (!console_frame_size_decode(payload.substr(1), window)) {
    return false;
  }
  *mode = static_cast<uint8_t>(payload[0]);
  return true;
}

std::string console_frame_transfer_encode(const ConsoleTransfer &transfer) {
  return std::string(transfer.sending ? "send" : "receive") + '\t' + text_field(transfer.file) +
         '\t' + text_field(transfer.protocol);
}

bool console_frame_transfer_decode(const std::string &payload, ConsoleTransfer *transfer) {
  const std::vector<std::string> fields = text_fields(payload);
  if (fields.size() != 3) return false;
  // Any other word counts as receiving.
  transfer->sending = fields[0] == "send";
  transfer->file = fields[1];
  transfer->protocol = fields[2];
  return true;
}

std::string console_frame_info_encode(const ConsoleInfo &info) {
  return std::to_string(info.node) + '\t' + text_field(info.program) + '\t' +
         text_field(info.caller) + '\t' + std::to_string(info.started) + '\t' +
         (info.page_waiting ? "1" : "0") + '\t' + text_field(info.attached) + '\t' +
         std::to_string(info.viewers);
}

bool console_frame_info_decode(const std::string &payload, ConsoleInfo *info) {
  const std::vector<std::string> fields = text_fields(payload);
  // The count must match exactly; the order is the one console_frame_info_encode writes.
  if (fields.size() != 7) return false;
  info->node = std::atoi(fields[0].c_str());
  info->program = fields[1];
  info->caller = fields[2];
  info->started = std::atoll(fields[3].c_str());
  info->page_waiting = fields[4] == "1";
  info->attached = fields[5];
  info->viewers = std::atoi(fields[6].c_str());
  return true;
}

std::string console_frame_page_encode(const ConsolePage &page) {
  return std::to_string(page.node) + '\t' + text_field(page.caller) + '\t' +
         text_field(page.reason);
}

ConsolePage console_frame_page_decode(const std::string &payload) {
  std::vector<std::string> fields = text_fields(payload);
  // Pads missing fields with empty ones and drops extras, so this decoder never refuses: "3" gives
  // node 3 with no caller or reason.
  fields.resize(3);
  ConsolePage page;
  page.node = std::atoi(fields[0].c_str());
  page.caller = fields[1];
  page.reason = fields[2];
  return page;
}
