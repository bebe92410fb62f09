#include "platform/shared/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cp437.h"

namespace platform {
namespace {

// The codes of `bytes` received at once and followed by silence.
std::vector<uint8_t> codes_of(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<uint8_t> out;
  decode_keys(decoder, bytes, true, out);
  EXPECT_FALSE(keys_pending(decoder));
  return out;
}

std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    if (byte == 27)
      out += "ESC ";
    else if (byte < 32 || byte >= 127)
      out += "\\x" + std::to_string(byte) + " ";
    else
      out += std::string(1, c) + " ";
  }
  return out;
}

struct Case {
  std::string_view bytes;
  std::vector<uint8_t> codes;
};

const Case kCases[] = {
    // plain keys
    {"a", {'a'}},
    {"Z", {'Z'}},
    {"\r", {13}},
    {"\n", {13}},
    {"\x7f", {8}},
    {"\x08", {8}},
    {"\x03", {3}},
    {"\x19", {25}},  // Ctrl-Y
    {"\t", {9}},
    {std::string_view("\0", 1), {0, 3}},
    {"\x1b", {27}},
    // xterm / VT220 CSI and SS3 cursor keys
    {"\x1b[A", {0, 72}},
    {"\x1b[B", {0, 80}},
    {"\x1b[C", {0, 77}},
    {"\x1b[D", {0, 75}},
    {"\x1b[H", {0, 71}},
    {"\x1b[F", {0, 79}},
    {"\x1bOA", {0, 72}},
    {"\x1bOB", {0, 80}},
    {"\x1bOC", {0, 77}},
    {"\x1bOD", {0, 75}},
    {"\x1bOH", {0, 71}},
    {"\x1bOF", {0, 79}},
    // editing keys
    {"\x1b[1~", {0, 71}},
    {"\x1b[2~", {0, 82}},
    {"\x1b[3~", {0, 83}},
    {"\x1b[4~", {0, 79}},
    {"\x1b[5~", {0, 73}},
    {"\x1b[6~", {0, 81}},
    {"\x1b[7~", {0, 71}},  // rxvt
    {"\x1b[8~", {0, 79}},
    // function keys: xterm, VT220 / rxvt, linux console
    {"\x1bOP", {0, 59}},
    {"\x1bOQ", {0, 60}},
    {"\x1bOR", {0, 61}},
    {"\x1bOS", {0, 62}},
    {"\x1b[11~", {0, 59}},
    {"\x1b[12~", {0, 60}},
    {"\x1b[13~", {0, 61}},
    {"\x1b[14~", {0, 62}},
    {"\x1b[15~", {0, 63}},
    {"\x1b[17~", {0, 64}},
    {"\x1b[18~", {0, 65}},
    {"\x1b[19~", {0, 66}},
    {"\x1b[20~", {0, 67}},
    {"\x1b[21~", {0, 68}},
    {"\x1b[[A", {0, 59}},
    {"\x1b[[B", {0, 60}},
    {"\x1b[[C", {0, 61}},
    {"\x1b[[D", {0, 62}},
    {"\x1b[[E", {0, 63}},
    // modifiers: Shift keeps the key, Ctrl gives the PC's Ctrl codes
    {"\x1b[1;2A", {0, 72}},
    {"\x1b[1;5D", {0, 115}},
    {"\x1b[1;5C", {0, 116}},
    {"\x1b[1;5H", {0, 119}},
    {"\x1b[5;5~", {0, 132}},
    {"\x1b[1;2P", {0, 84}},
    {"\x1b[20;2~", {0, 92}},
    {"\x1b[15;5~", {0, 98}},
    {"\x1b[20;3~", {0, 112}},
    {"\x1bO5D", {0, 115}},
    {"\x1b[a", {0, 72}},    // rxvt Shift+Up
    {"\x1bOd", {0, 115}},   // rxvt Ctrl+Left
    {"\x1b[5^", {0, 132}},  // rxvt Ctrl+PgUp
    {"\x1b[2$", {0, 82}},   // rxvt Shift+Ins
    {"\x1b[Z", {0, 15}},    // Shift+Tab
    // rxvt and screen: Alt as ESC before the key's own sequence
    {"\x1b\x1b[15~", {0, 108}},  // Alt+F5
    {"\x1b\x1bOP", {0, 104}},    // Alt+F1
    {"\x1b\x1b[20~", {0, 112}},  // Alt+F9
    {"\x1b\x1b[A", {}},          // Alt+Up
    {"\x1b\x1b[2$", {}},         // Alt+Shift+Ins
    {"\x1b\x1b[11^", {}},        // Ctrl+Alt+F1
    {"\x1b\x1b[99~", {}},
    {"\x1b\x1bOk", {}},  // Alt with a keypad key
    // modified keys the BIOS keyboard service drops
    {"\x1b[1;5A", {}},
    {"\x1b[1;3B", {}},
    {"\x1b[1;7P", {}},
    // Alt+letter and Alt+digit
    {"\x1bx", {0, 45}},
    {"\x1bX", {0, 45}},
    {"\x1bq", {0, 16}},
    {"\x1b"
     "a",
     {0, 30}},
    {"\x1bm", {0, 50}},
    {"\x1bO", {0, 24}},
    {"\x1b"
     "1",
     {0, 120}},
    {"\x1b"
     "0",
     {0, 129}},
    {"\x1b"
     "!",
     {}},
    // keypad in application mode
    {"\x1bOM", {13}},
    {"\x1bOp", {'0'}},
    {"\x1bOy", {'9'}},
    {"\x1bOk", {'+'}},
    // UTF-8 becomes code page 437
    {"\xc3\xa4", {132}},
    {"\xc3\x84", {142}},
    {"\xc3\xb6", {148}},
    {"\xc3\xa9", {130}},
    {"\xc2\xa3", {156}},
    {"\xe2\x96\x91", {176}},
    {"\xe2\x82\xac", {}},      // the euro sign: not in code page 437
    {"\xf0\x9f\x98\x80", {}},  // an emoji
    {"\xc3", {}},              // cut short
    {"\xa4", {}},              // a stray continuation byte
    {"\xc3x", {'x'}},          // a broken sequence does not eat the next key
    {"\x1b\xc3\xa4", {}},      // Alt+a-umlaut
    // unknown and malformed sequences
    {"\x1b[99~", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[I", {}},
    {"\x1b[M", {}},
    {"\x1b[<0;1;1M", {}},
    {"\x1b[1:2A", {}},
    {"\x1bOz", {}},
    {"\x1b[", {}},
    {"\x1b[1;5", {}},
    {"\x1b[1\rx", {13, 'x'}},
    // several keys in one read
    {"ab\r", {'a', 'b', 13}},
    {"\x1b[A\x1b[B", {0, 72, 0, 80}},
    {"\x1b\x1b", {27, 27}},
    {"\x1b\x1bx", {27, 0, 45}},
    {"\x1b\x1b[", {27}},
    {"\x1b\r", {27, 13}},
    {"\x1b[99~q", {'q'}},
};

TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  for (const Case& c : kCases)
    EXPECT_EQ(codes_of(c.bytes), c.codes) << "bytes: " << printable(c.bytes);
}

TEST(KeyDecoder, SequenceSplitAcrossReadsWaitsForTheRest) {
  const std::string_view sequences[] = {"\x1b[15~",     "\x1b[1;5D", "\x1bOP",       "\x1b[[A",
                                        "\xe2\x96\x91", "\x1bx",     "\x1b\x1b[15~", "\x1b\x1bx"};
  for (std::string_view whole : sequences) {
    std::vector<uint8_t> expected = codes_of(whole);
    KeyDecoder decoder;
    std::vector<uint8_t> out;
    for (char byte : whole) decode_keys(decoder, std::string_view(&byte, 1), false, out);
    EXPECT_EQ(out, expected) << printable(whole);
    EXPECT_FALSE(keys_pending(decoder)) << printable(whole);
  }
}

TEST(KeyDecoder, EscapeWaitsUntilTheCallerSaysNoMoreCame) {
  KeyDecoder decoder;
  std::vector<uint8_t> out;
  decode_keys(decoder, "\x1b", false, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(keys_pending(decoder));
  decode_keys(decoder, "", true, out);
  EXPECT_EQ(out, std::vector<uint8_t>{27});
  EXPECT_FALSE(keys_pending(decoder));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAtSilence) {
  KeyDecoder decoder;
  std::vector<uint8_t> out;
  decode_keys(decoder, "\x1b[1;", false, out);
  EXPECT_TRUE(keys_pending(decoder));
  decode_keys(decoder, "", true, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(keys_pending(decoder));
  decode_keys(decoder, "y", false, out);
  EXPECT_EQ(out, std::vector<uint8_t>{'y'});
}

TEST(KeyDecoder, EndlessSequenceIsRefusedWithoutWaiting) {
  KeyDecoder decoder;
  std::vector<uint8_t> out;
  decode_keys(decoder, "\x1b[" + std::string(40, '1'), false, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(keys_pending(decoder));
}

TEST(KeyDecoder, EveryCodePage437LetterTypedAsUtf8ComesBack) {
  for (int code = 128; code < 256; ++code) {
    std::string utf8;
    pc::append_utf8(utf8, pc::cp437_to_unicode(static_cast<uint8_t>(code)));
    EXPECT_EQ(codes_of(utf8), std::vector<uint8_t>{static_cast<uint8_t>(code)}) << code;
  }
}

}  // namespace
}  // namespace platform
