// The telnet receiver and transmitter of a caller's socket.
#include "platform/serial/telnet_codec.h"

#include <cstring>

namespace {

enum State : uint8_t { DATA, AFTER_CR, COMMAND, OPTION, SUBNEG, SUBNEG_IAC };
enum Option : uint8_t { OFF, ON, ASKED };

// A subnegotiation never ended by IAC SE is given up after this many bytes,
// so a broken client cannot swallow its own typing for ever.
constexpr uint16_t SUBNEG_LIMIT = 1024;

constexpr char AYT_ANSWER[] = "\r\n[Yes]\r\n";

bool door_will(uint8_t opt) {
  return opt == TELNET_OPT_BINARY || opt == TELNET_OPT_ECHO || opt == TELNET_OPT_SGA;
}
bool client_may(uint8_t opt) { return opt == TELNET_OPT_BINARY || opt == TELNET_OPT_SGA; }

void queue(TelnetCodec *c, const uint8_t *bytes, size_t n) {
  if (c->reply_len + n > sizeof c->reply) return;  // a flood of requests: answers dropped
  std::memcpy(c->reply + c->reply_len, bytes, n);
  c->reply_len += n;
}

void answer(TelnetCodec *c, uint8_t verb, uint8_t opt) {
  const uint8_t bytes[] = {TELNET_IAC, verb, opt};
  queue(c, bytes, sizeof bytes);
}

// One WILL/WONT/DO/DONT from the client. `mine` is the state of the side the
// verb is about; an option already in the asked-for state gets no answer.
void negotiate(TelnetCodec *c, uint8_t verb, uint8_t opt) {
  const bool about_door = verb == TELNET_DO || verb == TELNET_DONT;
  const bool enable = verb == TELNET_DO || verb == TELNET_WILL;
  uint8_t &mine = about_door ? c->local[opt] : c->remote[opt];
  const uint8_t yes = about_door ? TELNET_WILL : TELNET_DO;
  const uint8_t no = about_door ? TELNET_WONT : TELNET_DONT;
  if (enable) {
    if (mine == ON) return;
    if (mine == ASKED) {
      mine = ON;  // the answer to the door's own offer
    } else if (about_door ? door_will(opt) : client_may(opt)) {
      mine = ON;
      answer(c, yes, opt);
    } else {
      answer(c, no, opt);
    }
  } else {
    if (mine == OFF) return;
    const bool was_on = mine == ON;
    mine = OFF;
    if (was_on) answer(c, no, opt);
  }
}

// A two-byte command; returns the data byte it stands for, or -1.
int command_byte(TelnetCodec *c, uint8_t cmd) {
  switch (cmd) {
    case TELNET_IP:
      return 0x03;  // what a terminal's interrupt key sends
    case TELNET_EC:
      return 0x08;
    case TELNET_AYT:
      queue(c, reinterpret_cast<const uint8_t *>(AYT_ANSWER), sizeof AYT_ANSWER - 1);
      return -1;
    default:
      return -1;  // NOP, DM, BRK, AO, EL, GA, EOR and unknown ones
  }
}

}  // namespace

void telnet_init(TelnetCodec *codec, TelnetRole role) {
  std::memset(codec, 0, sizeof *codec);
  if (role == TelnetRole::inherited) {
    codec->local[TELNET_OPT_ECHO] = ON;
    codec->local[TELNET_OPT_SGA] = ON;
    codec->remote[TELNET_OPT_SGA] = ON;
  }
}

void telnet_open(TelnetCodec *codec) {
  static constexpr uint8_t DOOR_OFFERS[] = {TELNET_OPT_ECHO, TELNET_OPT_SGA, TELNET_OPT_BINARY};
  static constexpr uint8_t CLIENT_ASKS[] = {TELNET_OPT_SGA, TELNET_OPT_BINARY};
  for (uint8_t opt : DOOR_OFFERS) {
    if (codec->local[opt] != OFF) continue;
    codec->local[opt] = ASKED;
    answer(codec, TELNET_WILL, opt);
  }
  for (uint8_t opt : CLIENT_ASKS) {
    if (codec->remote[opt] != OFF) continue;
    codec->remote[opt] = ASKED;
    answer(codec, TELNET_DO, opt);
  }
}

size_t telnet_receive(TelnetCodec *codec, uint8_t *bytes, size_t n) {
  size_t out = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    switch (codec->state) {
      case AFTER_CR:
        codec->state = DATA;
        if (b == 0 || b == '\n') break;
        [[fallthrough]];
      case DATA:
        if (b == TELNET_IAC) {
          codec->state = COMMAND;
        } else {
          bytes[out++] = b;
          if (b == '\r' && !codec->binary) codec->state = AFTER_CR;
        }
        break;
      case COMMAND:
        codec->state = DATA;
        if (b == TELNET_IAC) {
          bytes[out++] = b;
        } else if (b >= TELNET_WILL) {
          codec->verb = b;
          codec->state = OPTION;
        } else if (b == TELNET_SB) {
          codec->sb_bytes = 0;
          codec->state = SUBNEG;
        } else if (int d = command_byte(codec, b); d >= 0) {
          bytes[out++] = static_cast<uint8_t>(d);
        }
        break;
      case OPTION:
        codec->state = DATA;
        negotiate(codec, codec->verb, b);
        break;
      case SUBNEG:
      case SUBNEG_IAC:
        if (codec->state == SUBNEG_IAC) {
          codec->state = b == TELNET_SE ? DATA : SUBNEG;  // IAC IAC inside: a data byte
        } else if (b == TELNET_IAC) {
          codec->state = SUBNEG_IAC;
        }
        if (codec->state != DATA && ++codec->sb_bytes >= SUBNEG_LIMIT) codec->state = DATA;
        break;
      default:
        codec->state = DATA;
        break;
    }
  }
  return out;
}

size_t telnet_send(uint8_t byte, uint8_t *out) {
  out[0] = byte;
  if (byte != TELNET_IAC) return 1;
  out[1] = TELNET_IAC;
  return 2;
}
