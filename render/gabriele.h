// The Gabriele 8008 daisy-wheel printer on its serial line (7 data bits):
// CR, LF, FF, BS, SI and ESC US n (character spacing (n-1)/120 inch), on a
// Scandinavian or an ASCII print wheel.
#pragma once

#include <memory>

#include "render/emulation.h"

namespace render {

std::unique_ptr<Emulation> make_gabriele(const Options& options, PageSink sink);

// What the wheel prints for a 7-bit code (32..126): the Scandinavian wheel
// has a national letter on { | } [ \ ] ~.
char32_t gabriele_wheel_character(Wheel wheel, uint8_t code);

}  // namespace render
