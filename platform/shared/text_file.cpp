/*
 * Decides whether a byte source holds UTF-8 text or code page 437 bytes, and reads it as lines of
 * code page 437 characters. scan_text_encoding makes one pass, feeding Utf8Check a byte at a time.
 * The scan consumes its source, so a TextLineReader then needs a source of its own, with the
 * chosen encoding. The reader pulls bytes through peek_byte and next_byte from one refilled
 * buffer, turns UTF-8 sequences into codes with cp437_or_question_mark, and keeps a pending CR,
 * the end state and the first read error across calls.
 */
#include "platform/shared/text_file.h"

#include <array>
#include <string_view>

#include "pc/cp437.h"

namespace platform {
namespace {

constexpr uint8_t kEndOfText = 26;
constexpr size_t kLineMax = 255;
constexpr char32_t kByteOrderMark = 0xFEFF;

// Bytes in the UTF-8 sequence that `lead` starts; 0 when `lead` cannot
// start one (a continuation byte, or a lead that only overlong or
// out-of-range sequences use).
size_t sequence_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(int byte) { return byte >= 0x80 && byte <= 0xBF; }

// Checks UTF-8 one byte at a time, so a sequence may straddle two buffer
// fills of the scan.
struct Utf8Check {
  std::array<char, 4> sequence{};
  size_t have = 0;
  size_t need = 0;
  bool valid = true;
  bool non_ascii = false;

  void take(uint8_t byte) {
    // No sequence is open: ASCII passes, and any other byte must be a lead.
    if (need == 0) {
      if (byte < 0x80) return;
      need = sequence_length(byte);
      if (need == 0) {
        valid = false;
        return;
      }
      sequence[0] = static_cast<char>(byte);
      have = 1;
      return;
    }
    // A byte that is not a continuation inside an open sequence marks the source invalid, and the
    // scan stops there.
    if (!is_continuation(byte)) {
      valid = false;
      return;
    }
    sequence[have++] = static_cast<char>(byte);
    if (have < need) return;
    size_t pos = 0;
    char32_t character = 0;
    // The complete sequence still goes through pc::decode_utf8, whose answer replaces `valid`.
    valid = pc::decode_utf8(std::string_view(sequence.data(), need), pos, character);
    // Set only by a completed sequence, so a file of ASCII alone never counts as UTF-8.
    non_ascii = true;
    need = 0;
  }
};

}  // namespace

EncodingScan scan_text_encoding(ByteSource& source, size_t buffer_bytes) {
  std::vector<uint8_t> buffer(buffer_bytes);
  Utf8Check check;
  bool text_ended = false;
  // Stops at the end of the source, at character 26, or at the first invalid byte; nothing after
  // that is read.
  while (!text_ended && check.valid) {
    long got = source.read(buffer.data(), buffer.size());
    if (got < 0) return EncodingScan{TextEncoding::kBytes, false};
    if (got == 0) break;
    for (size_t i = 0; i < static_cast<size_t>(got) && check.valid; ++i) {
      if (buffer[i] == kEndOfText) {
        text_ended = true;
        break;
      }
      check.take(buffer[i]);
    }
  }
  // A sequence cut off by the end of the text is not valid UTF-8 either.
  bool utf8 = check.valid && check.need == 0 && check.non_ascii;
  // ASCII-only text gives kBytes, since both encodings pass ASCII through unchanged; "ok\xC3" ends
  // with a sequence open and gives kBytes too.
  return EncodingScan{utf8 ? TextEncoding::kUtf8 : TextEncoding::kBytes, true};
}

uint8_t cp437_or_question_mark(char32_t character) {
  if (character < 0x80) return static_cast<uint8_t>(character);
  // Every glyph of codes 128..255 lies below U+2600.
  static const std::array<uint8_t, 0x2600> table = [] {
    std::array<uint8_t, 0x2600> codes{};
    for (int code = 128; code < 256; ++code) {
      char32_t glyph = pc::cp437_to_unicode(static_cast<uint8_t>(code));
      if (glyph < codes.size()) codes[glyph] = static_cast<uint8_t>(code);
    }
    return codes;
  }();
  // Characters at or past U+2600, and those no code maps to such as U+20AC, give '?'.
  if (character >= table.size() || table[character] == 0) return '?';
  return table[character];
}

TextLineReader::TextLineReader(std::unique_ptr<ByteSource> source, TextEncoding encoding,
                               size_t buffer_bytes)
    : source_(std::move(source)), encoding_(encoding), buffer_(buffer_bytes) {}

bool TextLineReader::refill() {
  long got = source_->read(buffer_.data(), buffer_.size());
  // A read error latches read_failed_, and peek_byte reports kReadFailed on every later call.
  if (got < 0) {
    read_failed_ = true;
    return false;
  }
  position_ = 0;
  filled_ = static_cast<size_t>(got);
  // A read of 0 marks the end; position_ and filled_ are both 0, so no stale byte is seen.
  if (got == 0) at_end_ = true;
  return true;
}

int TextLineReader::peek_byte() {
  if (read_failed_) return kReadFailed;
  if (at_end_) return kEndOfData;
  if (position_ == filled_ && !refill()) return kReadFailed;
  if (at_end_) return kEndOfData;
  uint8_t byte = buffer_[position_];
  // Character 26 ends the data for good: at_end_ stays set, so bytes after it are never returned
  // even when the source has more.
  if (byte == kEndOfText) {
    at_end_ = true;
    return kEndOfData;
  }
  return byte;
}

int TextLineReader::next_byte() {
  int byte = peek_byte();
  // The sentinels are negative, so only a real byte advances the position.
  if (byte >= 0) ++position_;
  return byte;
}

// Reads the rest of the sequence that `lead` starts. An invalid sequence
// (possible only when the file changed after the scan) gives false and
// leaves the offending byte unread.
bool TextLineReader::decode_sequence(uint8_t lead, char32_t& character) {
  size_t need = sequence_length(lead);
  if (need == 0) return false;
  std::array<char, 4> sequence{static_cast<char>(lead)};
  for (size_t have = 1; have < need; ++have) {
    // End and error sentinels fail is_continuation too, so a source that stops mid-sequence gives
    // false; a read error then shows through read_failed_.
    int byte = peek_byte();
    if (!is_continuation(byte)) return false;
    ++position_;
    sequence[have] = static_cast<char>(byte);
  }
  size_t pos = 0;
  return pc::decode_utf8(std::string_view(sequence.data(), need), pos, character);
}

void TextLineReader::take_character(uint8_t first, std::string& line) {
  uint8_t code = first;
  // In kBytes mode, and for ASCII in UTF-8 mode, the byte itself is the code.
  if (encoding_ == TextEncoding::kUtf8 && first >= 0x80) {
    char32_t character = 0;
    bool decoded = decode_sequence(first, character);
    // Only a mark before any other character is dropped; a later one maps to '?', as U+FEFF lies
    // past the table.
    if (decoded && at_start_ && character == kByteOrderMark) {
      at_start_ = false;
      return;
    }
    code = decoded ? cp437_or_question_mark(character) : static_cast<uint8_t>('?');
  }
  at_start_ = false;
  // Characters past 255 are still consumed but dropped, so the rest of a long line vanishes up to
  // its line end.
  if (line.size() < kLineMax) line.push_back(static_cast<char>(code));
}

LineStatus TextLineReader::read_line(std::string& line) {
  line.clear();
  // The first read error is kept: every later call returns kError at once.
  if (error_ != kDosOk) return LineStatus::kError;
  bool any = false;
  // A CR ended the previous line; an LF right after it, even one in the next buffer fill, belongs
  // to that line end and is swallowed here.
  if (skip_lf_) {
    skip_lf_ = false;
    int byte = peek_byte();
    if (byte == '\n') ++position_;
  }
  if (read_failed_) return fail(line);
  for (;;) {
    int byte = next_byte();
    if (byte == kReadFailed) return fail(line);
    // `any` tells a last line without a line end from the end of data: "one\r\ntwo" gives "one",
    // "two", then kEnd, and a final line end adds no empty line.
    if (byte == kEndOfData) return any ? LineStatus::kLine : LineStatus::kEnd;
    any = true;
    // A CR ends the line at once; whether an LF follows is settled on the next call through
    // skip_lf_.
    if (byte == '\r') {
      skip_lf_ = true;
      return LineStatus::kLine;
    }
    if (byte == '\n') return LineStatus::kLine;
    take_character(static_cast<uint8_t>(byte), line);
    // A read error inside a UTF-8 sequence surfaces only here, after take_character has appended
    // '?'.
    if (read_failed_) return fail(line);
  }
}

LineStatus TextLineReader::fail(std::string& line) {
  // The partial line is discarded, and kDosReadFault stays in error_ for later calls.
  error_ = kDosReadFault;
  line.clear();
  return LineStatus::kError;
}

}  // namespace platform
