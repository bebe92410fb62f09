#include "platform/shared/keys.h"

#include "pc/cp437.h"

namespace platform {
namespace {

constexpr char kEscape = 27;
// A sequence that has not ended after this many bytes is garbage.
constexpr size_t kLongestSequence = 32;

DecodedKey key(uint8_t code, size_t length) { return {KeyStatus::kKey, length, code}; }
DecodedKey extended(uint8_t scan, size_t length) { return {KeyStatus::kExtended, length, scan}; }
DecodedKey refused(size_t length) { return {KeyStatus::kRefused, length, 0}; }
DecodedKey incomplete() { return {KeyStatus::kIncomplete, 0, 0}; }
// What an unfinished sequence is: more may come, or it is refused.
DecodedKey unfinished(size_t length, bool input_ended) {
  return input_ended || length >= kLongestSequence ? refused(length) : incomplete();
}

// The named keys of the terminal sequences and their scan codes with the
// modifiers the BIOS keyboard service (function 0) gives; 0 where it drops
// the key (Ctrl+Up and Alt+arrows exist only on the enhanced service).
enum Named { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };

struct ScanCodes {
  uint8_t plain = 0;
  uint8_t shift = 0;
  uint8_t ctrl = 0;
  uint8_t alt = 0;
};

constexpr ScanCodes kNamedScans[] = {
    {72, 72, 0, 0},       {80, 80, 0, 0},       {77, 77, 116, 0},   {75, 75, 115, 0},
    {71, 71, 119, 0},     {79, 79, 117, 0},     {73, 73, 132, 0},   {81, 81, 118, 0},
    {82, 82, 0, 0},       {83, 83, 0, 0},       {59, 84, 94, 104},  {60, 85, 95, 105},
    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},  {64, 89, 99, 109},
    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

// `modifier` as xterm sends it: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
DecodedKey named_key(int named, int modifier, size_t length) {
  const ScanCodes& scans = kNamedScans[named];
  int bits = modifier > 1 ? modifier - 1 : 0;
  bool shift = (bits & 1) != 0;
  bool alt = (bits & (2 | 8)) != 0;
  bool ctrl = (bits & 4) != 0;
  uint8_t scan = alt     ? (ctrl ? 0 : scans.alt)
                 : ctrl  ? scans.ctrl
                 : shift ? scans.shift
                         : scans.plain;
  return scan != 0 ? extended(scan, length) : refused(length);
}

struct TildeKey {
  int number = 0;
  int named = 0;
};

// `ESC [ n ~` of xterm, VT220, rxvt (7, 8) and the linux console.
constexpr TildeKey kTildeKeys[] = {
    {1, kHome},    {2, kIns},     {3, kDel},     {4, kEnd},      {5, kPgUp},
    {6, kPgDn},    {7, kHome},    {8, kEnd},     {11, kF1},      {12, kF1 + 1},
    {13, kF1 + 2}, {14, kF1 + 3}, {15, kF1 + 4}, {17, kF1 + 5},  {18, kF1 + 6},
    {19, kF1 + 7}, {20, kF1 + 8}, {21, kF1 + 9}, {23, kF1 + 10}, {24, kF1 + 11},
};

int tilde_named(int number) {
  for (const TildeKey& k : kTildeKeys)
    if (k.number == number) return k.named;
  return -1;
}

// The final letters shared by CSI and SS3 forms: arrows, Home, End, F1-F4.
int letter_named(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    default:
      return -1;
  }
}

// rxvt's modified arrows: `ESC [ a` shifted, `ESC O a` with Ctrl.
int rxvt_arrow(char final) {
  switch (final) {
    case 'a':
      return kUp;
    case 'b':
      return kDown;
    case 'c':
      return kRight;
    case 'd':
      return kLeft;
    default:
      return -1;
  }
}

DecodedKey alt_key(char c, size_t length) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr uint8_t kFirstScan[] = {16, 30, 44};
  char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (size_t row = 0; row < 3; ++row) {
    size_t at = kRows[row].find(lower);
    if (at != std::string_view::npos)
      return extended(static_cast<uint8_t>(kFirstScan[row] + at), length);
  }
  if (c >= '1' && c <= '9') return extended(static_cast<uint8_t>(120 + (c - '1')), length);
  if (c == '0') return extended(129, length);
  if (c == '-') return extended(130, length);
  if (c == '=') return extended(131, length);
  return refused(length);
}

struct CsiParams {
  int first = -1;  // -1: not given
  int second = -1;
  bool valid = true;
};

CsiParams parse_params(std::string_view text) {
  CsiParams params;
  int index = 0;
  int value = -1;
  auto store = [&] {
    if (index == 0) params.first = value;
    if (index == 1) params.second = value;
  };
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value < 0 ? c - '0' : value < 100000 ? value * 10 + (c - '0') : value;
    } else if (c == ';') {
      store();
      ++index;
      value = -1;
    } else {
      params.valid = false;  // private markers and sub-parameters: not keys
    }
  }
  store();
  return params;
}

DecodedKey csi_key(const CsiParams& p, char final, size_t length) {
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    int named = tilde_named(p.first);
    if (named < 0) return refused(length);
    int modifier = final == '$' ? 2 : final == '^' ? 5 : final == '@' ? 6 : p.second;
    return named_key(named, modifier, length);
  }
  if (final == 'Z') return extended(15, length);  // Shift+Tab
  if (int named = rxvt_arrow(final); named >= 0) return named_key(named, 2, length);
  int named = letter_named(final);
  if (named < 0) return refused(length);
  // `ESC [ 1 ; 5 A`, and the older `ESC [ 5 A` with the modifier alone.
  int modifier = p.second >= 0 ? p.second : p.first;
  return named_key(named, modifier, length);
}

bool in_range(char c, int low, int high) {
  auto byte = static_cast<uint8_t>(c);
  return byte >= low && byte <= high;
}

DecodedKey decode_csi(std::string_view b, bool input_ended) {
  if (b.size() > 2 && b[2] == '[') {  // linux console F1-F5: ESC [ [ A..E
    if (b.size() == 3) return unfinished(3, input_ended);
    return b[3] >= 'A' && b[3] <= 'E' ? named_key(kF1 + (b[3] - 'A'), 1, 4) : refused(4);
  }
  size_t i = 2;
  while (i < b.size() && in_range(b[i], 0x30, 0x3F)) ++i;
  size_t params_end = i;
  // rxvt ends its shifted keys with '$', which is an intermediate byte in
  // other sequences; no terminal sends such a sequence for a key.
  if (i < b.size() && b[i] == '$') return csi_key(parse_params(b.substr(2, i - 2)), '$', i + 1);
  while (i < b.size() && in_range(b[i], 0x20, 0x2F)) ++i;
  if (i >= b.size()) return unfinished(b.size(), input_ended);
  // A stray byte ends the malformed sequence; it is decoded on its own.
  if (!in_range(b[i], 0x40, 0x7E)) return refused(i);
  CsiParams params = parse_params(b.substr(2, params_end - 2));
  if (params_end != i || !params.valid) return refused(i + 1);
  return csi_key(params, b[i], i + 1);
}

DecodedKey ss3_key(char final, int modifier, size_t length) {
  if (final >= 'p' && final <= 'y') return key(static_cast<uint8_t>('0' + (final - 'p')), length);
  if (final == 'M') return key(13, length);  // keypad Enter
  static constexpr std::string_view kKeypad = "jklmnoX";
  static constexpr std::string_view kKeypadChars = "*+,-./=";
  if (size_t at = kKeypad.find(final); at != std::string_view::npos)
    return key(static_cast<uint8_t>(kKeypadChars[at]), length);
  if (int named = rxvt_arrow(final); named >= 0) return named_key(named, 5, length);
  int named = letter_named(final);
  return named >= 0 ? named_key(named, modifier, length) : refused(length);
}

DecodedKey decode_ss3(std::string_view b, bool input_ended) {
  size_t i = 2;
  int modifier = 1;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
    modifier = b[i] - '0';  // the older `ESC O 5 A` form
    ++i;
  }
  if (i >= b.size()) return unfinished(b.size(), input_ended);
  return ss3_key(b[i], modifier, i + 1);
}

// Length of the UTF-8 sequence a lead byte starts; 0 for no lead byte.
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A UTF-8 character at `b[at]`: its code page 437 code, or refused.
DecodedKey decode_character(std::string_view b, size_t at, bool input_ended, bool alt) {
  size_t length = utf8_length(static_cast<uint8_t>(b[at]));
  if (length == 0) return refused(at + 1);
  for (size_t i = at + 1; i < b.size() && i < at + length; ++i)
    if (!in_range(b[i], 0x80, 0xBF)) return refused(i);
  if (b.size() < at + length) return unfinished(b.size(), input_ended);
  size_t pos = at;
  char32_t character = 0;
  if (!pc::decode_utf8(b.substr(0, at + length), pos, character)) return refused(at + length);
  int code = pc::unicode_to_cp437(character);
  if (code < 0 || alt) return refused(at + length);
  return key(static_cast<uint8_t>(code), at + length);
}

DecodedKey decode_escape(std::string_view b, bool input_ended);

// rxvt and screen send Alt with a cursor or function key as ESC before the
// key's own sequence (`ESC ESC [ A`). The BIOS gives such a key its Alt
// scan code where it has one (Alt+F5) and drops it otherwise (Alt+Up).
// ESC before anything shorter is the ESC key, and the rest a key of its own.
DecodedKey escape_before_escape(std::string_view b, bool input_ended) {
  DecodedKey inner = decode_escape(b.substr(1), input_ended);
  if (inner.status == KeyStatus::kIncomplete) return inner;
  if (inner.length <= 2) return key(27, 1);
  size_t length = inner.length + 1;
  if (inner.status == KeyStatus::kExtended)
    for (const ScanCodes& scans : kNamedScans)
      if (inner.code == scans.plain || inner.code == scans.shift)
        return scans.alt != 0 ? extended(scans.alt, length) : refused(length);
  return refused(length);
}

DecodedKey decode_escape(std::string_view b, bool input_ended) {
  if (b.size() == 1) return input_ended ? key(27, 1) : incomplete();
  char c = b[1];
  bool alone = b.size() == 2 && input_ended;
  if (c == kEscape) return alone ? key(27, 1) : escape_before_escape(b, input_ended);
  if (c == '[') return alone ? refused(2) : decode_csi(b, input_ended);
  if (c == 'O') return alone ? alt_key('O', 2) : decode_ss3(b, input_ended);
  // ESC before a control key (another ESC, Enter, ...) is the ESC key.
  if (in_range(c, 0, 0x1F) || c == 0x7F) return key(27, 1);
  if (in_range(c, 0x20, 0x7E)) return alt_key(c, 2);
  return decode_character(b, 1, input_ended, true);
}

}  // namespace

DecodedKey decode_key(std::string_view bytes, bool input_ended) {
  auto first = static_cast<uint8_t>(bytes[0]);
  switch (first) {
    case 0:
      return extended(3, 1);  // Ctrl+@ (Ctrl+Space)
    case 8:
    case 127:
      return key(8, 1);
    case 10:
    case 13:
      return key(13, 1);
    case kEscape:
      return decode_escape(bytes, input_ended);
    default:
      break;
  }
  if (first < 0x80) return key(first, 1);
  return decode_character(bytes, 0, input_ended, false);
}

void decode_keys(KeyDecoder& decoder, std::string_view bytes, bool input_ended,
                 std::vector<uint8_t>& out) {
  decoder.pending.append(bytes);
  std::string_view rest = decoder.pending;
  size_t used = 0;
  while (used < rest.size()) {
    DecodedKey k = decode_key(rest.substr(used), input_ended);
    if (k.status == KeyStatus::kIncomplete) break;
    used += k.length;
    if (k.status == KeyStatus::kExtended) out.push_back(0);
    if (k.status != KeyStatus::kRefused) out.push_back(k.code);
  }
  decoder.pending.erase(0, used);
}

}  // namespace platform
