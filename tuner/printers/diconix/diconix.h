// The profile of TUNEINK, the mode tuner for the Diconix 150 ink-jet
// printer in its Epson emulation: line spacing, the print-mode fonts, the
// draft/quality/script styles, reset, double strike and the left margin.
#pragma once

#include "tuner/profile.h"

namespace tuner {

// Windows: 1 the bar ("Spacing", "Fonts", "sTyle", "Misc", "Quit"),
// 2 Spacing, 3 Fonts, 4 sTyle, 5 Misc, 6 the number entry. Every item is a
// fixed command except "Left-margin", which asks for a column 0..83 and
// sends ESC "l" with it as one byte.
extern const TunerProfile kDiconixProfile;

}  // namespace tuner
