// The two colour pairs of the text senders, set before each piece of text
// that the core writes.
#pragma once

#include "device/console.h"

namespace sender {

// Normal: yellow (14) on black (0).
inline void normal_colours(device::Console& console) {
  console.set_foreground(14);
  console.set_background(0);
}

// Highlight: black (0) on green (2).
inline void highlight_colours(device::Console& console) {
  console.set_foreground(0);
  console.set_background(2);
}

}  // namespace sender
