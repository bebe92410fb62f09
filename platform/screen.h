// The text screen as the programs see it: the 80x25 "screen memory" of
// (CP437 character, attribute) cells plus the hardware cursor. The console
// writes it; a terminal presents it.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// Attribute byte: bits 0-3 foreground, 4-6 background, 7 blink.
inline constexpr uint8_t kDefaultAttribute = 0x07;

struct ScreenState {
  // Cells row by row, character byte then attribute byte, as at B800:0000.
  std::array<uint8_t, kScreenBytes> memory{};
  // Hardware cursor in screen coordinates, 1-based.
  int cursor_column = 1;
  int cursor_row = 1;
  // Cursor scan lines; bit 5 of the start line hides the cursor.
  uint8_t cursor_start = 6;
  uint8_t cursor_end = 7;

  ScreenState() {
    for (int i = 0; i < kScreenBytes; i += 2) {
      memory[static_cast<size_t>(i)] = ' ';
      memory[static_cast<size_t>(i) + 1] = kDefaultAttribute;
    }
  }
  uint8_t character_at(int column, int row) const {
    return memory[offset(column, row)];
  }
  uint8_t attribute_at(int column, int row) const {
    return memory[offset(column, row) + 1];
  }
  static size_t offset(int column, int row) {
    return static_cast<size_t>(((row - 1) * kScreenColumns + (column - 1)) * 2);
  }
  bool cursor_hidden() const { return (cursor_start & 0x20) != 0; }
};

}  // namespace platform
