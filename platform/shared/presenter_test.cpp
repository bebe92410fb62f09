/*
 * Checks the presenter's rules against hand-worked values: the colour swap, the pair, bold and
 * blink of sample attributes in both colour modes, distinct pairs across all 128 non-blinking
 * attributes, the cursor-shape threshold, and the trimming and capacity limit of the final-screen
 * text.
 */
#include "platform/shared/presenter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform {
namespace {

TEST(Presenter, PcColoursBecomeTerminalColours) {
  // black blue green cyan red magenta brown grey, then the bright ones
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  // Only bits 0 and 2 trade places, so green (2), grey (7) and their bright forms keep their
  // numbers.
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminal_colour(pc), expected[pc]) << pc;
}

struct StyleCase {
  uint8_t attribute = 0;
  CellStyle sixteen;
  CellStyle eight;
};

TEST(Presenter, AttributeGivesColoursBoldAndBlink) {
  // Each case gives the 16-colour and the 8-colour style as pair, foreground, background, bold,
  // blink; 0x70 with 8 colours gives 7 * 8 + (0 ^ 7) = 63, the highest pair.
  const StyleCase cases[] = {
      // yellow on blue: a bright foreground
      {0x1E, {1 + 11 + 16 * 4, 11, 4, false, false}, {4 * 8 + (3 ^ 7), 3, 4, true, false}},
      // light grey on black, the DOS default: pair 0 with 8 colours
      {0x07, {1 + 7, 7, 0, false, false}, {0, 7, 0, false, false}},
      // blinking white on red
      {0xCF, {1 + 15 + 16 * 1, 15, 1, false, true}, {1 * 8 + (7 ^ 7), 7, 1, true, true}},
      // black on light grey (the tuners' selection bar uses blue on grey)
      {0x70, {1 + 0 + 16 * 7, 0, 7, false, false}, {7 * 8 + 7, 0, 7, false, false}},
  };
  for (const StyleCase& c : cases) {
    for (bool sixteen : {true, false}) {
      CellStyle want = sixteen ? c.sixteen : c.eight;
      CellStyle got = cell_style(c.attribute, sixteen);
      SCOPED_TRACE(testing::Message()
                   << "attribute " << int{c.attribute} << " sixteen " << sixteen);
      EXPECT_EQ(got.pair, want.pair);
      EXPECT_EQ(got.foreground, want.foreground);
      EXPECT_EQ(got.background, want.background);
      EXPECT_EQ(got.bold, want.bold);
      EXPECT_EQ(got.blink, want.blink);
    }
  }
}

TEST(Presenter, EveryAttributeHasItsOwnPairWithinTheCount) {
  for (bool sixteen : {true, false}) {
    std::set<int> pairs;
    // Attributes stop below 128 because bit 7 only sets blink and does not change the pair.
    for (int attribute = 0; attribute < 128; ++attribute) {
      CellStyle style = cell_style(static_cast<uint8_t>(attribute), sixteen);
      EXPECT_GE(style.pair, 0);
      EXPECT_LT(style.pair, colour_pair_count(sixteen));
      // With 8 colours a bright and a dim foreground share a pair and differ only in bold, so the
      // key combines both; 128 distinct keys mean no two attributes are drawn alike.
      pairs.insert(style.pair * 2 + (style.bold ? 1 : 0));
    }
    EXPECT_EQ(pairs.size(), 128u) << "sixteen " << sixteen;
  }
}

TEST(Presenter, CursorShapeRule) {
  struct Case {
    uint8_t start = 0;
    uint8_t end = 0;
    CursorLook look = CursorLook::kUnderline;
  };
  const Case cases[] = {
      {6, 7, CursorLook::kUnderline}, {11, 12, CursorLook::kUnderline},
      {3, 7, CursorLook::kBlock},     {0, 7, CursorLook::kBlock},
      {0x20, 0, CursorLook::kHidden}, {0x26, 7, CursorLook::kHidden},
      {7, 6, CursorLook::kUnderline},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cursor_look(c.start, c.end), c.look) << int{c.start} << ".." << int{c.end};
  EXPECT_EQ(cursor_style_parameter(CursorLook::kBlock), 1);
  EXPECT_EQ(cursor_style_parameter(CursorLook::kUnderline), 3);
}

void put(ScreenState& screen, int column, int row, std::string_view text) {
  // Writes the raw bytes at consecutive columns of one row, at the offsets ScreenState::offset
  // gives.
  for (char c : text) screen.memory[ScreenState::offset(column++, row)] = static_cast<uint8_t>(c);
}

std::string final_screen(const ScreenState& screen, size_t capacity = kFinalScreenBytes) {
  // The string starts at the full capacity and is cut to the byte count the formatter returns.
  std::string out(capacity, '\0');
  out.resize(format_final_screen(screen, out.data(), capacity));
  return out;
}

TEST(Presenter, FinalScreenLeavesOutTrailingBlanksAndRows) {
  ScreenState screen;
  put(screen, 1, 1, "SENDWHL");
  put(screen, 3, 3, "\xc9\xcd\xbb \x84");         // frame corner, line, corner, a-umlaut
  screen.memory[ScreenState::offset(80, 4)] = 0;  // a zero cell is blank too
  // Row 2 is empty but lies between text rows, so it stays as a bare line end; row 4 holds only a
  // zero cell and is dropped with every row after it.
  EXPECT_EQ(final_screen(screen), "SENDWHL\n\n  \u2554\u2550\u2557 \u00e4\n");
}

TEST(Presenter, FinalScreenOfABlankScreenIsEmpty) { EXPECT_EQ(final_screen(ScreenState{}), ""); }

TEST(Presenter, FinalScreenOfAFullScreenFitsAndStopsAtTheCapacity) {
  ScreenState screen;
  for (size_t i = 0; i < screen.memory.size(); i += 2) screen.memory[i] = 0xDB;  // full block
  std::string full = final_screen(screen);
  // With a three-byte glyph in each of the 25 * 80 cells, the text takes exactly 25 * (80 * 3 + 1)
  // = 6025 bytes.
  EXPECT_EQ(full.size(), kFinalScreenBytes);
  std::string cut = final_screen(screen, 10);
  // Capacity 10 holds three three-byte blocks (9 bytes); the fourth would need 12, so it and the
  // line end are left out.
  EXPECT_EQ(cut, "\u2588\u2588\u2588");
}

}  // namespace
}  // namespace platform
