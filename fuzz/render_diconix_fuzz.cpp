// The Diconix emulation of the virtual printer over any byte stream.
#include "fuzz/render_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::fuzz_emulation(render::Printer::kDiconix, data, size);
}
