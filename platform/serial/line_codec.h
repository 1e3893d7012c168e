// What stands between a caller's line and the door's bytes: telnet on a
// socket (DOOR_TELNET) and a UTF-8 terminal (DOOR_CHARSET). The host line
// runs every received byte through line_codec_receive and every byte it
// sends through line_codec_send; a line without either has no codec.
//
// DOOR_TELNET: "1" the BBS set the telnet connection up and handed it over;
// "server" the door is the telnet server and opens the negotiation itself;
// unset or "0" no telnet. DOOR_CHARSET: "utf8" (or "utf-8", any case) or
// "cp437", the default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/serial/charset_utf8.h"
#include "platform/serial/telnet_codec.h"

// The most bytes one line_codec_receive takes.
inline constexpr size_t LINE_CODEC_CHUNK = 4096;

enum class LineTelnet : uint8_t { off, inherited, server };

struct LineCodec {
  bool telnet;
  bool utf8;
  bool binary;  // a transfer runs: the charset is bypassed, CR is plain data
  TelnetCodec telnet_state;
  Utf8Decoder decoder;
  uint8_t scratch[LINE_CODEC_CHUNK];  // telnet's data, before the charset decodes it
  // Encoded bytes the line could not take yet, and telnet's answers.
  uint8_t pending[512];
  size_t pending_len;
};

// The settings the environment gives. A value that is not understood counts
// as the default, with a message on standard error naming `label` (none
// when `label` is nullptr).
LineTelnet line_codec_telnet_setting(const char *label);
bool line_codec_utf8_setting(const char *label = nullptr);

// A new codec, or nullptr when the line needs none.
LineCodec *line_codec_new(LineTelnet telnet, bool utf8);
void line_codec_free(LineCodec *codec);

// Decodes `n` received bytes (at most LINE_CODEC_CHUNK) in place, `bytes`
// holding room for n + 1, and
// returns the data length. Telnet answers are added to `pending`.
size_t line_codec_receive(LineCodec *codec, uint8_t *bytes, size_t n);

// Encodes one byte the door sends into `out` (room for LINE_CODEC_MAX_SEND).
inline constexpr size_t LINE_CODEC_MAX_SEND = 6;
size_t line_codec_send(LineCodec *codec, uint8_t byte, uint8_t *out);

// Switches a file transfer's byte-for-byte mode on or off.
void line_codec_set_binary(LineCodec *codec, bool on);
