// The text of one block of a printed font or density sample: a column
// ruler, the title line, three contact lines and a rule, each ended by the
// printer line end 13 10, then an empty line. The profiles send it after
// their font or density command and check the block as a whole.
#pragma once

#include <string>
#include <string_view>

#include "sender/banners.h"

namespace sender {

struct SampleLayout {
  int ruler_width = 80;
  // Wide fonts have room for the release date on the title line, a second
  // department name and a contact tail on the address line.
  bool wide = true;
  int address_gap = 14;  // blanks before the address tail (wide only)
  char rule_character = '=';
  int rule_width = 80;
};

// "....:....1....:....2" and so on: a dot per column, ":" at every fifth,
// the tens digit at every tenth.
std::string ruler(int width);

// The whole block as printer bytes.
std::string sample_text(const SenderTexts& texts, const SampleLayout& layout);

}  // namespace sender
