// The Gabriele 8008 prints ten national letters of the PC character set
// (code page 437), each through the 7-bit character that its daisy wheel
// carries in that place. Header only: the line writer of the sender core
// and the Gabriele profile both use it.
#pragma once

#include <cstdint>

namespace sender {

// The 7-bit character sent for `code` (128 to 255): one of the ten letters'
// replacements, "#" for every other code. Ä goes as "]" and Å as "[", in
// this pairing; Ü and ü both go as "~"; é and É lose their accent.
constexpr uint8_t gabriele_char(uint8_t code) {
  switch (code) {
    case 132:
      return '{';  // ä
    case 134:
      return '}';  // å
    case 148:
      return '|';  // ö
    case 142:
      return ']';  // Ä
    case 143:
      return '[';  // Å
    case 153:
      return '\\';  // Ö
    case 154:
      return '~';  // Ü
    case 129:
      return '~';  // ü
    case 130:
      return 'e';  // é
    case 144:
      return 'E';  // É
    default:
      return '#';
  }
}

}  // namespace sender
