// The telnet protocol on a caller's socket: a byte-at-a-time state machine
// that takes the data out of what the caller's client sends, answers the
// option negotiation that must be answered, and escapes what the door sends.
//
// Received: IAC IAC is the data byte 0xFF; CR NUL and CR LF are CR (the CR is
// given at once, the NUL or LF after it dropped); option negotiation and
// subnegotiation are consumed. Options are answered by their state (no answer
// when an option is already as asked, so nothing loops): the door will do
// BINARY, ECHO and SGA and lets the client do BINARY and SGA, and refuses
// every other option. Interrupt Process gives Ctrl-C, Erase Character a
// backspace, Are You There an answer on the line; the other commands are
// dropped. Sent: every 0xFF is doubled.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint8_t TELNET_IAC = 255;
inline constexpr uint8_t TELNET_DONT = 254;
inline constexpr uint8_t TELNET_DO = 253;
inline constexpr uint8_t TELNET_WONT = 252;
inline constexpr uint8_t TELNET_WILL = 251;
inline constexpr uint8_t TELNET_SB = 250;
inline constexpr uint8_t TELNET_EC = 247;
inline constexpr uint8_t TELNET_AYT = 246;
inline constexpr uint8_t TELNET_IP = 244;
inline constexpr uint8_t TELNET_SE = 240;

inline constexpr uint8_t TELNET_OPT_BINARY = 0;
inline constexpr uint8_t TELNET_OPT_ECHO = 1;
inline constexpr uint8_t TELNET_OPT_SGA = 3;

// Who set the connection up. `inherited`: the BBS negotiated before the door
// started; the door assumes character mode (it echoes, and go-ahead is
// suppressed both ways), as every BBS that runs doors has set up, and never opens negotiation
// itself. `server`: the door is the telnet server and opens the negotiation (telnet_open).
enum class TelnetRole : uint8_t { inherited, server };

// Answers waiting to be sent, oldest first. They are raw telnet bytes, sent
// as they are (never escaped again).
inline constexpr size_t TELNET_REPLY_SIZE = 256;

struct TelnetCodec {
  uint8_t state;        // where the receiver stands in a command
  uint8_t verb;         // WILL/WONT/DO/DONT waiting for its option
  uint16_t sb_bytes;    // length of the subnegotiation being skipped
  bool binary;          // a file transfer runs: CR is data like any other byte
  uint8_t local[256];   // the door's options: one of the TelnetOption states
  uint8_t remote[256];  // the client's options
  uint8_t reply[TELNET_REPLY_SIZE];
  size_t reply_len;
};

void telnet_init(TelnetCodec *codec, TelnetRole role);

// For the server role: queues the opening offer (the door will echo, suppress
// go-ahead and send binary; the client is asked for binary and no go-ahead).
void telnet_open(TelnetCodec *codec);

// Decodes `n` received bytes in place and returns how many data bytes stand
// at the front of `bytes` now (never more than n). Answers are queued in
// codec->reply; the caller sends them and clears reply_len.
size_t telnet_receive(TelnetCodec *codec, uint8_t *bytes, size_t n);

// Encodes one byte the door sends into `out` (room for 2); returns the length.
size_t telnet_send(uint8_t byte, uint8_t *out);
