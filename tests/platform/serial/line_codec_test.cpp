// The telnet and UTF-8 codecs of the caller's line, case by case: every
// received stream is also fed in two parts, cut at every byte, and must give
// the same data and the same answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial/charset_utf8.h"
#include "platform/serial/telnet_codec.h"

namespace {

using Bytes = std::string;

// What one stream gave, gathered over all its parts: data goes on to the door, replies go back to
// the client. Since the parts are joined, a cut stream can be compared directly with the whole
// one.
struct Decoded {
  Bytes data;
  Bytes replies;
};

// Feeds the parts through a single codec, so that whatever it remembers of a sequence at the end
// of one part carries into the next.
Decoded telnet_decode(TelnetRole role, const std::vector<Bytes> &parts) {
  TelnetCodec codec;
  telnet_init(&codec, role);
  if (role == TelnetRole::server) {
    telnet_open(&codec);  // its offer is tested on its own
    // Empties the answers so that the offer does not show up in the replies compared later.
    codec.reply_len = 0;
  }
  Decoded d;
  for (const Bytes &part : parts) {
    // Decoding is done in place: telnet_receive overwrites buf and returns how many bytes of data
    // are left at its start.
    std::vector<uint8_t> buf(part.begin(), part.end());
    const size_t n = telnet_receive(&codec, buf.data(), buf.size());
    d.data.append(reinterpret_cast<const char *>(buf.data()), n);
    // The answers are taken and the length reset after each part; without the reset the next part
    // would collect them again.
    d.replies.append(reinterpret_cast<const char *>(codec.reply), codec.reply_len);
    codec.reply_len = 0;
  }
  return d;
}

// One received stream with the data and answers expected for it. role sets which options count as
// agreed before the first byte, so the same request can be silent for one role and answered for
// the other.
struct TelnetCase {
  const char *name;
  TelnetRole role;
  Bytes in;
  Bytes data;
  Bytes replies;
};

void PrintTo(const TelnetCase &c, std::ostream *os) { *os << c.name; }

const Bytes IAC = "\xff";
// DO asks this side to use an option and is answered WILL or WONT; WILL offers the other side's
// use of it and is answered DO or DONT.
const Bytes WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const Bytes SB = "\xfa", SE = "\xf0";
// Built from a count and a char, not from a C string, so that opt(0) is a real NUL byte and not an
// empty string.
Bytes opt(int o) { return Bytes(1, static_cast<char>(o)); }

// An inherited line starts with options 1 and 3 on at this side and 3 on at the client's, so DO 1,
// DO 3 and WILL 3 draw no answer. A server has made its own offer, and the client's matching DO
// and WILL merely confirm it.
const TelnetRole INH = TelnetRole::inherited;
const TelnetRole SRV = TelnetRole::server;

// An answer goes out only when a request changes something or is refused, which keeps two ends
// from answering each other for ever: DO 0 sent twice gives a single WILL 0. Streams and data with
// a NUL inside need an explicit length.
const TelnetCase TELNET_CASES[] = {
    {"plain", INH, "Hello", "Hello", ""},
    {"iac_iac_is_ff", INH, "a" + IAC + IAC + "b",
     "a\xff"
     "b",
     ""},
    {"cr_nul_is_cr", INH, Bytes("x\r\0y", 4), "x\ry", ""},
    {"cr_lf_is_cr", INH, "x\r\ny", "x\ry", ""},
    {"cr_cr_keeps_both", INH, "\r\r\n", "\r\r", ""},
    {"bare_lf_stays", INH, "\n", "\n", ""},
    {"cr_then_iac_iac", INH, "\r" + IAC + IAC, "\r\xff", ""},
    {"do_echo_already_on", INH, IAC + DO + opt(1), "", ""},
    {"do_sga_already_on", INH, IAC + DO + opt(3), "", ""},
    {"do_binary_accepted", INH, IAC + DO + opt(0) + "k", "k", IAC + WILL + opt(0)},
    {"do_binary_twice_answered_once", INH, IAC + DO + opt(0) + IAC + DO + opt(0), "",
     IAC + WILL + opt(0)},
    {"do_unknown_refused", INH, IAC + DO + opt(24), "", IAC + WONT + opt(24)},
    {"will_naws_refused", INH, IAC + WILL + opt(31), "", IAC + DONT + opt(31)},
    {"will_echo_refused", INH, IAC + WILL + opt(1), "", IAC + DONT + opt(1)},
    {"will_sga_already_on", INH, IAC + WILL + opt(3), "", ""},
    {"will_binary_accepted", INH, IAC + WILL + opt(0), "", IAC + DO + opt(0)},
    {"dont_echo_turns_off", INH, IAC + DONT + opt(1), "", IAC + WONT + opt(1)},
    {"dont_off_option_silent", INH, IAC + DONT + opt(0) + IAC + WONT + opt(31), "", ""},
    {"wont_after_accept", INH, IAC + WILL + opt(0) + IAC + WONT + opt(0), "",
     IAC + DO + opt(0) + IAC + DONT + opt(0)},
    {"subnegotiation_consumed", INH,
     "a" + IAC + SB + opt(31) + Bytes("\0\x50\0\x18", 4) + IAC + SE + "b", "ab", ""},
    {"iac_iac_inside_subnegotiation", INH, IAC + SB + opt(24) + IAC + IAC + "x" + IAC + SE + "z",
     "z", ""},
    {"interrupt_is_ctrl_c", INH, IAC + "\xf4", "\x03", ""},
    {"erase_char_is_backspace", INH, IAC + "\xf7", "\b", ""},
    {"are_you_there_answered", INH, IAC + "\xf6", "", "\r\n[Yes]\r\n"},
    {"break_nop_ga_dm_dropped", INH,
     IAC + "\xf3" + IAC + "\xf1" + IAC + "\xf9" + IAC + "\xf2" + "q", "q", ""},
    {"server_acks_are_silent", SRV,
     IAC + DO + opt(1) + IAC + DO + opt(3) + IAC + DO + opt(0) + IAC + WILL + opt(3) + IAC + WILL +
         opt(0) + "ok",
     "ok", ""},
    {"server_refusal_is_silent", SRV, IAC + DONT + opt(0) + IAC + WONT + opt(0), "", ""},
};

class TelnetReceive : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetReceive, SameResultAtEveryCut) {
  const TelnetCase &c = GetParam();
  const Decoded whole = telnet_decode(c.role, {c.in});
  EXPECT_EQ(whole.data, c.data);
  EXPECT_EQ(whole.replies, c.replies);
  // The cuts fall inside commands and CR pairs too: "x\r\ny" cut at 2 starts its second part with
  // the LF, which must still be swallowed as part of the CR before it.
  for (size_t cut = 1; cut < c.in.size(); ++cut) {
    const Decoded split = telnet_decode(c.role, {c.in.substr(0, cut), c.in.substr(cut)});
    EXPECT_EQ(split.data, c.data) << "cut at " << cut;
    EXPECT_EQ(split.replies, c.replies) << "cut at " << cut;
  }
  // One byte at a time, as a slow client sends them.
  std::vector<Bytes> singles;
  for (char ch : c.in) singles.emplace_back(1, ch);
  EXPECT_EQ(telnet_decode(c.role, singles).data, c.data);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TelnetReceive, ::testing::ValuesIn(TELNET_CASES),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

TEST(TelnetReceive, ServerOpensWithItsOffer) {
  TelnetCodec codec;
  telnet_init(&codec, SRV);
  telnet_open(&codec);
  // Five requests of three bytes each, 15 in all, in this fixed order. Echo is offered for this
  // side only, so there is no DO 1.
  EXPECT_EQ(Bytes(reinterpret_cast<char *>(codec.reply), codec.reply_len),
            IAC + WILL + opt(1) + IAC + WILL + opt(3) + IAC + WILL + opt(0) + IAC + DO + opt(3) +
                IAC + DO + opt(0));
}

TEST(TelnetReceive, EndlessSubnegotiationIsGivenUp) {
  // No IAC SE ever ends this subnegotiation. Once the codec gives up, the remaining bytes count as
  // data, so some of the x's may come out before "typed"; only the last five bytes are compared.
  const Bytes in = IAC + SB + opt(24) + Bytes(2000, 'x') + "typed";
  const Decoded d = telnet_decode(INH, {in});
  // Must hold before the next line, where size() - 5 would wrap around on shorter data.
  ASSERT_GE(d.data.size(), 5u);
  EXPECT_EQ(d.data.substr(d.data.size() - 5), "typed");
}

TEST(TelnetReceive, RequestFloodNeverOverflowsTheAnswers) {
  Bytes in;
  // Each round asks for an unknown option, whose refusal takes three bytes, and then turns off
  // what was never on: up to 1500 bytes of answers from one call, with no chance to empty the
  // buffer in between.
  for (int i = 0; i < 500; ++i)
    in += IAC + DO + opt(100 + i % 100) + IAC + DONT + opt(100 + i % 100);
  const Decoded d = telnet_decode(INH, {in});
  EXPECT_EQ(d.data, "");
  EXPECT_LE(d.replies.size(), TELNET_REPLY_SIZE * 1u);
}

TEST(TelnetReceive, BinaryTransferKeepsCrAndFollowingBytes) {
  TelnetCodec codec;
  telnet_init(&codec, INH);
  // In binary a CR keeps the NUL or LF behind it, but a doubled 0xFF still becomes one: six bytes
  // in, five out.
  codec.binary = true;
  uint8_t buf[] = {'\r', 0, '\r', '\n', 0xFF, 0xFF};
  const size_t n = telnet_receive(&codec, buf, sizeof buf);
  EXPECT_EQ(Bytes(reinterpret_cast<char *>(buf), n), Bytes("\r\0\r\n\xff", 5));
}

TEST(TelnetSend, DoublesOnlyIac) {
  for (int b = 0; b < 256; ++b) {
    uint8_t out[2];
    // Returns how many bytes of out to send, so out[1] is looked at only when that is 2.
    const size_t n = telnet_send(static_cast<uint8_t>(b), out);
    EXPECT_EQ(n, b == 0xFF ? 2u : 1u);
    EXPECT_EQ(out[0], b);
    if (n == 2) {
      EXPECT_EQ(out[1], 0xFF);
    }
  }
}

// --- UTF-8 ----------------------------------------------------------------

Bytes utf8_decode(const std::vector<Bytes> &parts) {
  // One decoder serves all the parts, so a character cut in two is finished by the next part.
  Utf8Decoder decoder{};
  Bytes out;
  for (const Bytes &part : parts) {
    // One byte of extra space, because a sequence held from the part before can add a '?' of its
    // own: after "\xc3", the one-byte part "a" gives "?a".
    std::vector<uint8_t> buf(part.size() + 1);
    const size_t n = charset_utf8_decode(&decoder, reinterpret_cast<const uint8_t *>(part.data()),
                                         part.size(), buf.data());
    out.append(reinterpret_cast<const char *>(buf.data()), n);
  }
  return out;
}

struct Utf8Case {
  const char *name;
  Bytes in;
  Bytes cp437;
};

void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }

// A broken sequence gives one '?' as far as its bytes could belong together, so E0 80 AF gives
// one. C0 can never lead a character, so C0 AF gives two, one for it and one for the stray AF.
const Utf8Case UTF8_CASES[] = {
    {"ascii", "Hi\r\x1b[A", "Hi\r\x1b[A"},
    {"two_byte", "\xc3\xa9", "\x82"},                            // é
    {"three_byte_box", "\xe2\x95\x94\xe2\x95\x90", "\xc9\xcd"},  // ╔═
    {"house_is_del", "\xe2\x8c\x82", "\x7f"},
    {"arrow_is_no_escape", "\xe2\x86\x90", "?"},  // the glyph of byte 27
    {"unmappable",
     "\xe2\x82\xac"
     "x",
     "?x"},                                             // €
    {"four_byte_unmappable", "\xf0\x9f\x98\x80", "?"},  // emoji
    {"stray_continuation",
     "\x80"
     "a",
     "?a"},
    {"cut_short_by_ascii",
     "\xc3"
     "a",
     "?a"},
    {"cut_short_by_lead", "\xe2\x95\xc3\xa9", "?\x82"},
    {"overlong_slash", "\xc0\xaf", "??"},
    {"overlong_three", "\xe0\x80\xaf", "?"},
    {"surrogate", "\xed\xa0\x80", "?"},
    {"beyond_unicode", "\xf4\x90\x80\x80", "?"},
    {"invalid_lead_f8",
     "\xf8"
     "z",
     "?z"},
};

class Utf8Decode : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, SameResultAtEveryCut) {
  const Utf8Case &c = GetParam();
  EXPECT_EQ(utf8_decode({c.in}), c.cp437);
  for (size_t cut = 1; cut < c.in.size(); ++cut) {
    EXPECT_EQ(utf8_decode({c.in.substr(0, cut), c.in.substr(cut)}), c.cp437) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decode, ::testing::ValuesIn(UTF8_CASES),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

TEST(Utf8Encode, ControlsStayAndEveryGlyphRoundTrips) {
  // The length is given because the list starts with a NUL, which would end a C string at once.
  const Bytes controls("\x00\x07\x08\x09\x0A\x0C\x0D\x1B", 8);
  for (int b = 0; b < 256; ++b) {
    uint8_t out[4];
    const size_t n = charset_utf8_encode(static_cast<uint8_t>(b), out);
    // 0x7F is left out of the single bytes on purpose: it is sent as the house glyph, which
    // decodes back to 0x7F.
    if (controls.find(static_cast<char>(b)) != Bytes::npos || (b >= 0x20 && b < 0x7F)) {
      ASSERT_EQ(n, 1u);
      EXPECT_EQ(out[0], b);
      continue;
    }
    EXPECT_GE(n, 2u) << b;
    // Low glyphs are sent, never taken back: a typed arrow is no escape.
    if (b < 0x20) continue;
    // Reached for 0x7F to 0xFF, 129 values, each of which must come back as the very byte it was
    // encoded from.
    EXPECT_EQ(utf8_decode({Bytes(reinterpret_cast<char *>(out), n)}),
              Bytes(1, static_cast<char>(b)))
        << b;
  }
}

}  // namespace
