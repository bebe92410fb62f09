// Reading text files line by line, independent of where the bytes come
// from: the line rules of the senders (CR, CR LF or a lone LF end a line,
// character 26 ends the file, lines are cut at 255 characters) and the
// choice between UTF-8 text and code page 437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace platform {

// Bytes read in pieces from a file or a test buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `size` bytes of `buffer`. Returns the count, 0 at the end,
  // -1 when the source cannot be read.
  virtual long read(uint8_t* buffer, size_t size) = 0;
};

enum class TextEncoding {
  kBytes,  // code page 437 already: every byte is a character
  kUtf8,   // UTF-8 with non-ASCII text: decoded to code page 437
};

struct EncodingScan {
  TextEncoding encoding = TextEncoding::kBytes;
  bool ok = true;  // false: the source could not be read
};

inline constexpr size_t kTextBufferBytes = 64 * 1024;

// One pass over `source` (up to the first character 26, which ends the
// text): kUtf8 when all of it is valid UTF-8 and at least one character is
// not ASCII, otherwise kBytes. Uses a buffer of `buffer_bytes`.
EncodingScan scan_text_encoding(ByteSource& source, size_t buffer_bytes = kTextBufferBytes);

// The code page 437 code of a non-ASCII Unicode character, '?' when the
// code page lacks it. Fast: one table look-up.
uint8_t cp437_or_question_mark(char32_t character);

// The line reader over a source, with one fixed buffer of `buffer_bytes`.
// A UTF-8 sequence split between two buffer fills is decoded whole; a
// byte-order mark at the start of a UTF-8 file is dropped.
class TextLineReader : public TextFile {
 public:
  TextLineReader(std::unique_ptr<ByteSource> source, TextEncoding encoding,
                 size_t buffer_bytes = kTextBufferBytes);

  LineStatus read_line(std::string& line) override;
  int error() const override { return error_; }

 private:
  static constexpr int kEndOfData = -1;
  static constexpr int kReadFailed = -2;
  int next_byte();
  int peek_byte();
  bool refill();
  // Appends one character (a decoded one in UTF-8 mode) unless the line is
  // full.
  void take_character(uint8_t first, std::string& line);
  LineStatus fail(std::string& line);
  bool decode_sequence(uint8_t lead, char32_t& character);

  std::unique_ptr<ByteSource> source_;
  TextEncoding encoding_ = TextEncoding::kBytes;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  size_t filled_ = 0;
  bool at_end_ = false;   // no more bytes (end of source or character 26)
  bool skip_lf_ = false;  // the last line ended at a CR: an LF next belongs to it
  bool at_start_ = true;  // no character taken yet (for the byte-order mark)
  bool read_failed_ = false;
  int error_ = kDosOk;
};

}  // namespace platform
