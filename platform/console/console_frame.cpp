// Framing for the console socket, shared by the door and the client.
#include "platform/console/console_frame.h"

#include <cstdlib>
#include <cstring>

void console_frame_append(std::string &out, uint8_t type, const char *payload, size_t length) {
  do {
    const size_t part = length < CONSOLE_FRAME_MAX ? length : CONSOLE_FRAME_MAX;
    out += static_cast<char>(type);
    out += static_cast<char>(part & 0xFF);
    out += static_cast<char>(part >> 8);
    out.append(payload, part);
    payload += part;
    length -= part;
  } while (length > 0);
}

int console_frame_take(std::string &in, const char *types, uint8_t *type, std::string *payload) {
  if (in.empty()) return CONSOLE_FRAME_PARTIAL;
  const auto t = static_cast<uint8_t>(in[0]);
  if (t == 0 || std::strchr(types, t) == nullptr) return CONSOLE_FRAME_BAD;
  if (in.size() < CONSOLE_FRAME_HEADER) return CONSOLE_FRAME_PARTIAL;
  const size_t length =
      static_cast<uint8_t>(in[1]) | (static_cast<size_t>(static_cast<uint8_t>(in[2])) << 8);
  if (length > CONSOLE_FRAME_MAX) return CONSOLE_FRAME_BAD;
  if (in.size() < CONSOLE_FRAME_HEADER + length) return CONSOLE_FRAME_PARTIAL;
  *type = t;
  payload->assign(in, CONSOLE_FRAME_HEADER, length);
  in.erase(0, CONSOLE_FRAME_HEADER + length);
  return CONSOLE_FRAME_READY;
}

std::string console_frame_field(const std::string &text) {
  std::string out = text;
  for (char &c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::vector<std::string> console_frame_fields(const std::string &payload) {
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

std::string console_info_encode(const ConsoleInfo &info) {
  return std::to_string(info.node) + '\t' + console_frame_field(info.program) + '\t' +
         console_frame_field(info.caller) + '\t' + std::to_string(info.started) + '\t' +
         (info.page_waiting ? "1" : "0") + '\t' + console_frame_field(info.attached) + '\t' +
         std::to_string(info.viewers);
}

bool console_info_decode(const std::string &payload, ConsoleInfo *info) {
  const std::vector<std::string> fields = console_frame_fields(payload);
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
