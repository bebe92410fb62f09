// Fuzz input as typed keys on the fake keyboard, for the targets that
// drive dialogs. The fake ends a run that outlives its script (it throws
// ScriptEnded when the program waits for one key more, or polls without
// end), so every run ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fake/fake_platform.h"

namespace fuzz {

// Types `codes` as DOS key codes; a 0 makes the next code the scan code
// of an extended key.
inline void type_keys(platform::FakeTerminal& terminal, std::string_view codes) {
  for (size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == 0 && i + 1 < codes.size())
      terminal.press_extended(static_cast<uint8_t>(codes[++i]));
    else
      terminal.press(static_cast<uint8_t>(codes[i]));
  }
  // A dialog that polls the keyboard gives up early instead of spinning
  // through the fake's default cap on every input.
  terminal.poll_cap = 1000;
}

}  // namespace fuzz
