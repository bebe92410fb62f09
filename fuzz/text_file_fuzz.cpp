// The text file reader and its choice between UTF-8 and code page 437
// over any file contents. Beyond the sanitizers it checks that the lines
// and the choice do not depend on how the reads split the file (a 64 KiB
// buffer against a few bytes at a time, as a pipe may give them), that no
// line passes 255 characters, and that a source that fails mid-file ends
// in an error instead of a loop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/text_file.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The file's bytes, at most `piece` per read; a read at `fail_at` (bytes
// given so far) fails when set.
class PieceSource : public platform::ByteSource {
 public:
  PieceSource(std::string_view bytes, size_t piece, size_t fail_at = SIZE_MAX)
      : bytes_(bytes), piece_(piece), fail_at_(fail_at) {}
  long read(uint8_t* buffer, size_t size) override {
    if (given_ >= fail_at_) return -1;
    size_t count = std::min({size, piece_, bytes_.size() - given_});
    std::memcpy(buffer, bytes_.data() + given_, count);
    given_ += count;
    return static_cast<long>(count);
  }

 private:
  std::string_view bytes_;
  size_t piece_ = 1;
  size_t fail_at_ = SIZE_MAX;
  size_t given_ = 0;
};

struct Reading {
  std::vector<std::string> lines;
  platform::LineStatus last = platform::LineStatus::kEnd;
};

// Every line until the end or an error; each read_line call must take at
// least one byte, so a file of n bytes gives at most n + 1 results.
Reading read_all(std::unique_ptr<platform::ByteSource> source, platform::TextEncoding encoding,
                 size_t buffer_bytes, size_t file_bytes) {
  platform::TextLineReader reader(std::move(source), encoding, buffer_bytes);
  Reading reading;
  std::string line;
  for (size_t calls = 0;; ++calls) {
    check(calls <= file_bytes + 1);
    reading.last = reader.read_line(line);
    if (reading.last != platform::LineStatus::kLine) break;
    check(line.size() <= 255);
    reading.lines.push_back(line);
  }
  check(line.empty());
  check((reading.last == platform::LineStatus::kError) == (reader.error() != platform::kDosOk));
  return reading;
}

void check_same(const Reading& a, const Reading& b) {
  check(a.lines == b.lines);
  check(a.last == b.last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  PieceSource whole(bytes, SIZE_MAX);
  platform::EncodingScan scan = platform::scan_text_encoding(whole);
  check(scan.ok);
  PieceSource small(bytes, 3);
  platform::EncodingScan small_scan = platform::scan_text_encoding(small, 5);
  check(small_scan.ok && small_scan.encoding == scan.encoding);

  // Both encodings on every input: the file may change between the scan
  // and the reading.
  for (auto encoding : {platform::TextEncoding::kBytes, platform::TextEncoding::kUtf8}) {
    Reading reference = read_all(std::make_unique<PieceSource>(bytes, SIZE_MAX), encoding,
                                 platform::kTextBufferBytes, size);
    check(reference.last == platform::LineStatus::kEnd);
    check_same(reference, read_all(std::make_unique<PieceSource>(bytes, 2), encoding, 3, size));
    check_same(reference, read_all(std::make_unique<PieceSource>(bytes, SIZE_MAX), encoding, 1, size));
    for (const std::string& line : reference.lines)
      check(line.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string::npos);
  }

  // A read that fails part way: an error, never a loop.
  if (size > 0) {
    size_t fail_at = data[0] % size;
    Reading failed = read_all(std::make_unique<PieceSource>(bytes, 4, fail_at),
                              platform::TextEncoding::kUtf8, 4, size);
    (void)failed;
  }
  return 0;
}
