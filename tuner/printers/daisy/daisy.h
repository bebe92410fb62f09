// The profile of TUNEBUB, the mode tuner for the Daisy bubble-jet printer:
// line spacing, the four fonts (each starting with a printer reset) and
// reset.
#pragma once

#include "tuner/profile.h"

namespace tuner {

// Windows: 1 the bar ("Spacing", "Fonts", "Misc", "Quit"), 2 Spacing,
// 3 Fonts, 4 Misc, 5 the number entry (no item opens it). Every item is a
// fixed command. Its number entry neither flushes typed-ahead keys nor lets
// an extended key cancel.
extern const TunerProfile kDaisyProfile;

}  // namespace tuner
