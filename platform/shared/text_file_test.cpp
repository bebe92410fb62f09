/*
 * Tests the line reader and the encoding scan over an in-memory source that can be made to fail at
 * a set offset. read_all runs the scan and then a reader over a second copy of the bytes, with
 * small buffers so that line ends, UTF-8 sequences and character 26 fall across buffer fills. The
 * cases cover the line-end forms, cut-off lines, UTF-8 decoding and the byte-order mark, the
 * byte-for-byte fallback, and read errors that persist.
 */
#include "platform/shared/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Bytes from memory; reading fails from `fail_at` bytes on.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, size_t fail_at = std::string::npos)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  long read(uint8_t* buffer, size_t size) override {
    // Once the position reaches fail_at_, every call fails; with fail_at 0 even the first one.
    if (position_ >= fail_at_) return -1;
    // Never reads past fail_at_: at position 4 with fail_at 6, a request for 4 bytes gets 2.
    size_t count = std::min({size, bytes_.size() - position_, fail_at_ - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string bytes_;
  size_t fail_at_ = std::string::npos;
  size_t position_ = 0;
};

// All lines of `bytes` as the reader gives them, with a buffer of
// `buffer_bytes`, the encoding chosen by the scan.
std::vector<std::string> read_all(const std::string& bytes, size_t buffer_bytes = 7) {
  // The scan consumes its source, so the reader gets a second one over the same bytes.
  MemorySource scan_source(bytes);
  EncodingScan scan = scan_text_encoding(scan_source, buffer_bytes);
  TextLineReader reader(std::make_unique<MemorySource>(bytes), scan.encoding, buffer_bytes);
  std::vector<std::string> lines;
  std::string line;
  while (reader.read_line(line) == LineStatus::kLine) lines.push_back(line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextFile, LineEndsAndEndOfText) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"LF only", "one\ntwo\n", {"one", "two"}},
      {"CR only", "one\rtwo\r", {"one", "two"}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"empty lines", "\r\n\n\r", {"", "", ""}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"char 26 in the middle", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
      {"char 26 at a line start", "one\r\n\x1arest", {"one"}},
      {"CR LF split over two calls", "a\r\nb", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Buffers of 1 and 2 bytes put CR and LF, and character 26, in separate fills; the 64 KiB
    // buffer holds each case whole.
    for (size_t buffer : {size_t{1}, size_t{2}, size_t{7}, kTextBufferBytes})
      EXPECT_EQ(read_all(c.bytes, buffer), c.lines) << "buffer " << buffer;
  }
}

TEST(TextFile, LongLineIsCutAndTheRestSkipped) {
  std::string long_line(300, 'x');
  // Index 254 is the 255th and last character kept; the 'M' at 255 is the first one dropped.
  long_line[254] = 'L';
  long_line[255] = 'M';
  // A 64-byte buffer makes the 300-character line span several fills.
  Lines lines = read_all(long_line + "\r\nnext\r\n", 64);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'L');
  EXPECT_EQ(lines[1], "next");
}

TEST(TextFile, Utf8IsDecodedToCodePage437) {
  // ä ö å é, and a character code page 437 lacks (the euro sign).
  std::string text = "S\xC3\xA4\xC3\xB6\xC3\xA5 caf\xC3\xA9 \xE2\x82\xAC\n";
  // The euro sign has no code page 437 code and becomes '?'.
  EXPECT_EQ(read_all(text), Lines{"S\x84\x94\x86 caf\x82 ?"});
  // The byte-order mark at the start of the file is dropped rather than turned into '?'.
  EXPECT_EQ(read_all("\xEF\xBB\xBFplain\n"), Lines{"plain"});
}

TEST(TextFile, Utf8SequenceSplitAcrossTheBuffer) {
  // "ab" + ä: with a 3-byte buffer the two bytes of ä land in two fills.
  std::string text = "ab\xC3\xA4\xE2\x94\x80z\n";  // ä, then a box line (U+2500 -> 196)
  // Buffers from 1 to 8 bytes place a fill boundary at every point inside the two- and three-byte
  // sequences.
  for (size_t buffer = 1; buffer <= 8; ++buffer)
    EXPECT_EQ(read_all(text, buffer), Lines{"ab\x84\xC4z"}) << "buffer " << buffer;
}

TEST(TextFile, OtherFilesAreTakenByteForByte) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"binary", std::string("a\0b\xFF\n", 5), {std::string("a\0b\xFF", 4)}},
      {"code page 437 text", "S\x84\x94\x86\n", {"S\x84\x94\x86"}},
      {"invalid UTF-8 late in the file", "\xC3\xA4 ok\n\xC3(\n", {"\xC3\xA4 ok", "\xC3("}},
      {"UTF-8 cut by the end", "ok\xC3", {"ok\xC3"}},
      {"plain ASCII", "abc\n", {"abc"}},
  };
  // One bad sequence anywhere makes the scan choose kBytes, so even the valid a-umlaut earlier
  // stays as its two raw bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_all(c.bytes), c.lines);
  }
}

TEST(TextFile, ScanStopsAtCharacter26) {
  // What follows the end of the text does not decide the encoding.
  MemorySource source("\xC3\xA4\n\x1a\xFF\xFE");
  // The 26 is the fourth byte, inside the first 4-byte fill, so the invalid bytes after it are
  // never checked.
  EXPECT_EQ(scan_text_encoding(source, 4).encoding, TextEncoding::kUtf8);
}

TEST(TextFile, ReadFailureIsAResult) {
  TextLineReader reader(std::make_unique<MemorySource>("one\r\ntwo\r\n", 6), TextEncoding::kBytes,
                        4);
  std::string line;
  EXPECT_EQ(reader.read_line(line), LineStatus::kLine);
  EXPECT_EQ(line, "one");
  // The first fill is "one\r"; fail_at 6 cuts the second to "\nt"; the LF is swallowed after the
  // CR and 't' is taken; the next fill fails, so the partial line is dropped.
  EXPECT_EQ(reader.read_line(line), LineStatus::kError);
  EXPECT_EQ(reader.error(), kDosReadFault);
  // The error persists, so later calls also return kError.
  EXPECT_EQ(reader.read_line(line), LineStatus::kError);

  MemorySource failing("abc", 0);
  EXPECT_FALSE(scan_text_encoding(failing).ok);
}

TEST(TextFile, CodePageLookup) {
  EXPECT_EQ(cp437_or_question_mark(U'A'), 'A');
  EXPECT_EQ(cp437_or_question_mark(U'\u00E4'), 0x84);
  // U+2593 lies below U+2600 and is found through the table.
  EXPECT_EQ(cp437_or_question_mark(U'\u2593'), 0xB2);
  EXPECT_EQ(cp437_or_question_mark(U'\u20AC'), '?');
  // This character lies past the table's end, so it gives '?' without a look-up.
  EXPECT_EQ(cp437_or_question_mark(U'\U0001F600'), '?');
}

}  // namespace
}  // namespace platform
