// The Epson-style printers: the Diconix 150 in its Epson emulation and the
// Daisy bubble-jet. Both take ESC @, ESC !, ESC 0, ESC 2, ESC 3 n, SI, DC2,
// ESC W and the other common ESC/P commands; they differ in the unit of
// ESC 3 n (1/288 inch on the Diconix, 1/216 on the Daisy) and in the
// quality command (ESC x on the Diconix, ESC I on the Daisy).
#pragma once

#include <memory>

#include "render/emulation.h"

namespace render {

enum class EpsonDialect : uint8_t { kDiconix, kDaisy };

std::unique_ptr<Emulation> make_epson(EpsonDialect dialect, const Options& options, PageSink sink);

}  // namespace render
