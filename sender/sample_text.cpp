/*
 * Builds the bytes of one sample block: a column ruler, then lines of banner text chosen by the
 * layout's wide flag, each ended by 13 10. A blank line follows.
 */
#include "sender/sample_text.h"

namespace sender {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

std::string ruler(int width) {
  std::string text;
  // One character per column, so the length equals `width`. For example, column 10 gives '1',
  // column 15 gives ':', and column 100 gives '0' because 100 / 10 % 10 is 0.
  for (int column = 1; column <= width; ++column) {
    if (column % 10 == 0)
      text.push_back(static_cast<char>('0' + column / 10 % 10));
    else
      text.push_back(column % 5 == 0 ? ':' : '.');
  }
  return text;
}

std::string sample_text(const SenderTexts& texts, const SampleLayout& layout) {
  std::string out = ruler(layout.ruler_width);
  out += kLineEnd;
  out += std::string(texts.display_title) + ", Ver " + std::string(texts.version) +
         std::string(kMakerNotice);
  if (layout.wide) out += ", " + std::string(texts.date);
  out += kLineEnd;
  out += kSampleDepartment;
  if (layout.wide) out += kSampleSecondDepartment;
  out += kLineEnd;
  out += kSampleInstitution;
  out += kLineEnd;
  out += kSampleAddress;
  // The gap is only as wide as `address_gap`; a narrow layout leaves out both the gap and the
  // tail.
  if (layout.wide)
    out +=
        std::string(static_cast<size_t>(layout.address_gap), ' ') + std::string(kSampleAddressTail);
  out += kLineEnd;
  out += std::string(static_cast<size_t>(layout.rule_width), layout.rule_character);
  out += kLineEnd;
  out += kLineEnd;
  return out;
}

}  // namespace sender
