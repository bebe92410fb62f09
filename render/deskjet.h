// The HP DeskJet 500 and its PCL: ESC E, ESC 9, the &l (page), &a
// (margins), &s (wrap), &k (text scale, line termination) and (s (font)
// families with combined parameters, symbol sets, CR, LF, FF, BS, HT.
#pragma once

#include <memory>

#include "render/emulation.h"

namespace render {

std::unique_ptr<Emulation> make_deskjet(const Options& options, PageSink sink);

// The advance of a proportional (CG Times) character, in thousandths of
// the type size.
int times_width(char32_t character);

}  // namespace render
