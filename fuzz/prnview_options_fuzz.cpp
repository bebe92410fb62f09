// PRNVIEW's command line and its file of job starts (--jobs, written by
// LPT1=pdf: but open to anyone's edits). The input is the words of a
// command line, each ended by a NUL; what follows the last NUL is the text
// of a jobs file. Beyond the sanitizers it checks that an accepted command
// line holds what the drawing can use (an output naming a PDF or a valid
// PNG pattern, a resolution in range), that a refused one says why, and
// that job starts come out sorted and, cut to a stream's length, all lie
// within it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "render/cairo/cairo_output.h"
#include "render/cairo/prnview.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_options(const std::vector<std::string>& words) {
  render::PrnviewOptions options;
  std::string error;
  if (!render::read_prnview_options(words, &options, &error)) {
    check(!error.empty());
    return;
  }
  check(error.empty());
  if (options.help || options.version) return;
  const auto format = render::output_format(options.output);
  check(format.has_value());
  check(options.dpi >= 10 && options.dpi <= 1200);
  if (*format == render::OutputFormat::kPng) {
    check(render::valid_png_pattern(options.output, &error));
    // Every page has a name of its own.
    check(render::png_page_name(options.output, 2) != render::png_page_name(options.output, 3));
  }
}

void check_job_starts(std::string_view text, uint64_t stream_size) {
  std::vector<uint64_t> starts;
  render::parse_job_starts(text, &starts);
  check(std::is_sorted(starts.begin(), starts.end()));
  check(starts.size() <= text.size());
  const std::string note = render::drop_job_starts_past(stream_size, "jobs", &starts);
  check(note.empty() || starts.empty());
  for (uint64_t start : starts) check(start <= stream_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::size_t end; (end = bytes.find('\0')) != std::string_view::npos && words.size() < 64;) {
    words.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  check_options(words);
  check_job_starts(bytes, size * 7);
  return 0;
}
