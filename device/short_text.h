// ShortText: the programs' text type, code page 437 bytes, at most 255 of
// them. Prompts, file lines, file names, menu items and printer commands are
// all ShortTexts; a text that would grow past 255 characters is cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace device {

using ShortText = std::string;

inline constexpr size_t kShortTextMax = 255;

// `text` cut to its first 255 characters.
inline ShortText short_text(std::string_view text) {
  return ShortText(text.substr(0, kShortTextMax));
}

// Appends what fits of `tail` to `text`.
inline void append_short(ShortText& text, std::string_view tail) {
  if (text.size() < kShortTextMax)
    text.append(tail.substr(0, kShortTextMax - text.size()));
}

}  // namespace device
