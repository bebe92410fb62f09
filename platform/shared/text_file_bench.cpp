// Throughput of the text-line reader on long streams. The source makes its
// bytes as they are read, so a gigabyte passes through the reader's one
// fixed buffer without ever being held anywhere: memory stays flat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/shared/text_file.h"

namespace {

// `total` bytes of a repeated text (a line of Finnish words in UTF-8).
class RepeatingSource : public platform::ByteSource {
 public:
  RepeatingSource(std::string pattern, int64_t total)
      : pattern_(std::move(pattern)), left_(total) {}
  long read(uint8_t* buffer, size_t size) override {
    size_t count = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(size)));
    for (size_t i = 0; i < count; ++i) {
      buffer[i] = static_cast<uint8_t>(pattern_[at_]);
      if (++at_ == pattern_.size()) at_ = 0;
    }
    left_ -= static_cast<int64_t>(count);
    return static_cast<long>(count);
  }

 private:
  std::string pattern_;
  int64_t left_ = 0;
  size_t at_ = 0;
};

const std::string kUtf8Line =
    "P\xC3\xA4iv\xC3\xA4\xC3\xA4 ja kiitos, t\xC3\xA4m\xC3\xA4 on rivi.\r\n";

void read_lines(benchmark::State& state, platform::TextEncoding encoding) {
  int64_t total = state.range(0);
  for (auto _ : state) {
    platform::TextLineReader reader(std::make_unique<RepeatingSource>(kUtf8Line, total), encoding);
    std::string line;
    int64_t lines = 0;
    while (reader.read_line(line) == platform::LineStatus::kLine) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * total);
}

void BM_ReadUtf8Lines(benchmark::State& state) { read_lines(state, platform::TextEncoding::kUtf8); }
void BM_ReadByteLines(benchmark::State& state) {
  read_lines(state, platform::TextEncoding::kBytes);
}

void BM_ScanEncoding(benchmark::State& state) {
  for (auto _ : state) {
    RepeatingSource source(kUtf8Line, state.range(0));
    benchmark::DoNotOptimize(platform::scan_text_encoding(source).encoding);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ReadUtf8Lines)->Arg(64 << 20)->Arg(int64_t{1} << 30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByteLines)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanEncoding)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
