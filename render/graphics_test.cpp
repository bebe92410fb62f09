// Graphics and the other commands with a byte count, as tables of {bytes,
// the blocks of dots they print, where the next character lands}: DeskJet
// raster graphics, ESC/P bit images, data that is read whole and never
// printed as text, streams cut short inside data, and the bounds of a
// sheet's dots. Points from the sheet's top left.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/emulation.h"
#include "render/raster_test_support.h"
#include "render/render_test_support.h"

namespace render {
namespace {

using testing::pack_bits;
using testing::picture;
using testing::print;
using testing::Printed;
using testing::run_length;
using namespace std::string_literals;

constexpr double kTolerance = 0.01;

struct Block {
  double x_pt;
  double y_pt;
  double dot_width_pt;
  double dot_height_pt;
  std::vector<std::string> rows;
};

// Every stream ends in "X", the character that shows where the cursor is.
struct DotsCase {
  const char* what;
  Printer printer;
  std::string bytes;
  std::vector<Block> blocks;
  double x_pt;  // of the "X"
  double y_pt;
  std::string listed = "";
  std::u32string text = U"X";  // all the sheet's characters
};

void expect_case(const DotsCase& c) {
  SCOPED_TRACE(c.what);
  const Printed printed = print(c.printer, c.bytes);
  EXPECT_EQ(testing::unknowns_text(printed.unknowns), c.listed);
  ASSERT_EQ(printed.pages.size(), 1u);
  EXPECT_EQ(printed.text(0), c.text) << "data printed as text";
  const Page& page = printed.pages[0];
  ASSERT_EQ(page.dots.size(), c.blocks.size());
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    const Dots& d = page.dots[i];
    const Block& want = c.blocks[i];
    EXPECT_NEAR(d.x_pt, want.x_pt, kTolerance) << "block " << i;
    EXPECT_NEAR(d.y_pt, want.y_pt, kTolerance) << "block " << i;
    EXPECT_NEAR(d.dot_width_pt, want.dot_width_pt, kTolerance) << "block " << i;
    EXPECT_NEAR(d.dot_height_pt, want.dot_height_pt, kTolerance) << "block " << i;
    EXPECT_EQ(picture(d), want.rows) << "block " << i;
  }
  const Glyph& x = page.glyphs.back();
  EXPECT_NEAR(x.x_pt, c.x_pt, kTolerance);
  EXPECT_NEAR(x.y_pt, c.y_pt, kTolerance);
}

// Rows of `n` copies of `row`.
std::vector<std::string> rows(std::size_t n, const std::string& row) {
  return std::vector<std::string>(n, row);
}

// The DeskJet on Letter: the logical page from 18 pt, the first baseline
// at 45 pt, so a raster at the top starts on the top margin, 36 pt.
TEST(DeskJetGraphics, RasterCommands) {
  const DotsCase cases[] = {
      {"75 dpi at the logical page's left edge; the cursor below the graphic",
       Printer::kDeskJet, "\x1b*t75R\x1b*r0A\x1b*b1W\xc0\x1b*b1W\x30\x1b*rBX",
       {{18, 36, 0.96, 0.96, {"##......", "..##...."}}}, 18, 36 + 2 * 0.96 + 9},
      {"300 dpi at the cursor", Printer::kDeskJet,
       "AB\x1b*t300R\x1b*r1A\x1b*b1W\xff\x1b*rBX",
       {{32.4, 36, 0.24, 0.24, {"########"}}}, 32.4, 36 + 0.24 + 9, "", U"ABX"},
      {"150 dpi", Printer::kDeskJet, "\x1b*t150R\x1b*r0A\x1b*b1W\x81\x1b*rCX",
       {{18, 36, 0.48, 0.48, {"#......#"}}}, 18, 36 + 0.48 + 9},
      {"100 dpi", Printer::kDeskJet, "\x1b*t100R\x1b*r0A\x1b*b1W\x81\x1b*rBX",
       {{18, 36, 0.72, 0.72, {"#......#"}}}, 18, 36 + 0.72 + 9},
      {"a row without a start: 75 dpi at the left edge; text ends the graphic",
       Printer::kDeskJet, "\x1b&a5L\x1b*b1W\x81X",
       {{18, 36, 0.96, 0.96, {"#......#"}}}, 18, 36 + 0.96 + 9},
      {"run-length rows", Printer::kDeskJet, "\x1b*b1M\x1b*b4W\x02\xf0\x00\x0f\x1b*rBX"s,
       {{18, 36, 0.96, 0.96, {"####....####....####........####"}}}, 18, 36 + 0.96 + 9},
      {"PackBits rows", Printer::kDeskJet, "\x1b*b2M\x1b*b5W\x01\xf0\x0f\xfe\xaa\x1b*rBX",
       {{18, 36, 0.96, 0.96, {"####........####" + std::string("#.#.#.#.#.#.#.#.#.#.#.#.")}}},
       18, 36 + 0.96 + 9},
      {"mode and row in one sequence; PackBits -128 does nothing", Printer::kDeskJet,
       "\x1b*b2m3W\x00\xff\x80\x1b*rBX"s, {{18, 36, 0.96, 0.96, {"########"}}}, 18,
       36 + 0.96 + 9},
      {"ESC * r C ends the graphic and its compression", Printer::kDeskJet,
       "\x1b*b1M\x1b*rC\x1b*b1W\x0fX", {{18, 36, 0.96, 0.96, {"....####"}}}, 18, 36 + 0.96 + 9},
      {"raster width cuts rows", Printer::kDeskJet, "\x1b*r4S\x1b*b2W\xff\xffX",
       {{18, 36, 0.96, 0.96, {"####"}}}, 18, 36 + 0.96 + 9},
      {"a raster height is not taken: listed", Printer::kDeskJet, "\x1b*r1T\x1b*b1W\x80\x1b*b1W\x80X",
       {{18, 36, 0.96, 0.96, {"#.......", "#......."}}}, 18, 36 + 2 * 0.96 + 9,
       "ESC \"*r1T\" at 0\n"},
      {"an empty row keeps the block; blank rows move on", Printer::kDeskJet,
       "\x1b*b1W\x80\x1b*b0W\x1b*b1W\x80\x1b*b2Y\x1b*b1W\x01\x1b*rBX",
       {{18, 36, 0.96, 0.96, {"#.......", "........", "#......."}},
        {18, 36 + 5 * 0.96, 0.96, 0.96, {".......#"}}},
       18, 36 + 6 * 0.96 + 9},
      {"transparent data prints as characters, never as commands", Printer::kDeskJet,
       "\x1b&p2X\x1b" "EX", {}, 18 + 7.2, 45, "", U"EX"},
      {"a downloaded font is read whole and listed", Printer::kDeskJet,
       "\x1b)s4WABCDX", {}, 18, 45, "ESC \")s4W\" at 0\n"},
      {"a downloaded character too, in a combined sequence", Printer::kDeskJet,
       "\x1b(s2wE\x1b" "10HX", {}, 18, 45, "ESC \"(s2W\" at 0\n"},
  };
  for (const DotsCase& c : cases) expect_case(c);
}

// The Diconix and the Daisy on Letter: the first column at 18 pt, the
// first baseline at 36 pt, the head's top dot 7 pt above it.
TEST(EpsonGraphics, BitImagesAndCountedCommands) {
  const std::vector<std::string> column_8{"#.", "..", "..", "..", "..", "..", "..", ".#"};
  const DotsCase cases[] = {
      {"ESC K: 60 dpi, bit 7 at the top", Printer::kDiconix, "\x1bK\x02\x00\x80\x01X"s,
       {{18, 29, 1.2, 1, column_8}}, 20.4, 36},
      {"ESC L: 120 dpi", Printer::kDiconix, "\x1bL\x02\x00\x80\x01X"s,
       {{18, 29, 0.6, 1, column_8}}, 19.2, 36},
      {"ESC Y: 120 dpi", Printer::kDaisy, "\x1bY\x02\x00\x80\x01X"s,
       {{18, 29, 0.6, 1, column_8}}, 19.2, 36},
      {"ESC Z: 240 dpi", Printer::kDiconix, "\x1bZ\x02\x00\x80\x01X"s,
       {{18, 29, 0.3, 1, column_8}}, 18.6, 36},
      {"ESC * 0: 60 dpi", Printer::kDiconix, "\x1b*\x00\x01\x00\xffX"s,
       {{18, 29, 1.2, 1, rows(8, "#")}}, 19.2, 36},
      {"ESC * 1: 120 dpi", Printer::kDiconix, "\x1b*\x01\x01\x00\xffX"s,
       {{18, 29, 0.6, 1, rows(8, "#")}}, 18.6, 36},
      {"ESC * 2: 120 dpi", Printer::kDaisy, "\x1b*\x02\x01\x00\xffX"s,
       {{18, 29, 0.6, 1, rows(8, "#")}}, 18.6, 36},
      {"ESC * 3: 240 dpi", Printer::kDiconix, "\x1b*\x03\x01\x00\xffX"s,
       {{18, 29, 0.3, 1, rows(8, "#")}}, 18.3, 36},
      {"ESC * 4: 80 dpi", Printer::kDiconix, "\x1b*\x04\x01\x00\xffX"s,
       {{18, 29, 0.9, 1, rows(8, "#")}}, 18.9, 36},
      {"ESC * 5: 72 dpi", Printer::kDaisy, "\x1b*\x05\x01\x00\xffX"s,
       {{18, 29, 1, 1, rows(8, "#")}}, 19, 36},
      {"ESC * 6: 90 dpi", Printer::kDiconix, "\x1b*\x06\x01\x00\xffX"s,
       {{18, 29, 0.8, 1, rows(8, "#")}}, 18.8, 36},
      {"ESC * 7: 144 dpi", Printer::kDiconix, "\x1b*\x07\x01\x00\xffX"s,
       {{18, 29, 0.5, 1, rows(8, "#")}}, 18.5, 36},
      {"ESC ? K 3: ESC K at 240 dpi", Printer::kDiconix, "\x1b?K\x03\x1bK\x01\x00\xffX"s,
       {{18, 29, 0.3, 1, rows(8, "#")}}, 18.3, 36},
      {"ESC ^ 0: nine dots, the ninth the second byte's top bit", Printer::kDiconix,
       "\x1b^\x00\x01\x00\xff\x80X"s, {{18, 29, 1.2, 1, rows(9, "#")}}, 19.2, 36},
      {"Daisy ESC * 39: 24 dots at 180 dpi, rows 1/180 inch apart", Printer::kDaisy,
       "\x1b*\x27\x01\x00\x80\x00\x01X"s,
       {{18, 29, 0.4, 0.4,
         [] {
           std::vector<std::string> r = rows(24, ".");
           r.front() = r.back() = "#";
           return r;
         }()}},
       18.4, 36},
      {"Diconix ESC * 39: read whole (three bytes a column) and listed", Printer::kDiconix,
       "\x1b*\x27\x01\x00\x80\x00\x01X"s, {}, 18, 36, "ESC \"*'\" 1 0 at 0\n"},
      {"bands a line of 8/72 inch apart join", Printer::kDiconix,
       "\x1b" "A\x08\x1bK\x01\x00\xff\r\n\x1bK\x01\x00\xffX"s,
       {{18, 29, 1.2, 1, rows(16, "#")}}, 19.2, 44},
      {"columns past the right margin are lost", Printer::kDiconix,
       "\x1bQ\x01\x1bK\x0a\x00"s + std::string(10, '\xff') + "X"s,
       {{18, 29, 1.2, 1, rows(8, "######")}}, 18, 48},
      {"an image of no columns draws nothing, whatever came before", Printer::kDiconix,
       "\x1bK\x01\x00\xff\x1bK\x00\x00X"s, {{18, 29, 1.2, 1, rows(8, "#")}}, 19.2, 36},
      {"ESC J feeds n/288 inch on the Diconix", Printer::kDiconix, "A\x1bJ\x30X", {}, 25.2, 48, "", U"AX"},
      {"ESC J feeds n/216 inch on the Daisy", Printer::kDaisy, "A\x1bJ\x24X", {}, 25.2, 48, "", U"AX"},
      {"ESC $: 1/60 inch from the left margin", Printer::kDiconix, "A\x1b$\x3c\x00X"s, {}, 90,
       36, "", U"AX"},
      {"ESC \\: 1/120 inch on from the head", Printer::kDaisy, "A\x1b\\\x78\x00X"s, {}, 97.2, 36, "", U"AX"},
      {"user-defined characters read whole and listed", Printer::kDiconix,
       "\x1b&\x00" "AA"s + std::string(12, 'A') + "X"s, {}, 18, 36,
       "ESC \"&\" 0 \"AA\" at 0\n"},
      {"tab stops read to their NUL and listed", Printer::kDiconix, "\x1b" "D\x08\x10\x00X"s, {},
       18, 36, "ESC \"D\" 8 16 0 at 0\n"},
      {"ESC C 0 n reads its second parameter", Printer::kDaisy, "\x1b" "C\x00\x0bX"s, {}, 18, 36,
       "ESC \"C\" 0 11 at 0\n"},
  };
  for (const DotsCase& c : cases) expect_case(c);
}

// A count that runs past the end of the stream takes what there is, and
// the command is listed once as cut short; no data prints.
TEST(Graphics, CountCutShortAtTheEnd) {
  struct Case {
    Printer printer;
    std::string bytes;
    std::string listed;
    std::u32string text;
  };
  const Case cases[] = {
      {Printer::kDeskJet, "A\x1b*b5W\x41\x42", "ESC \"*b5W\" cut short at the end at 1\n", U"A"},
      {Printer::kDeskJet, "A\x1b(s9W\x41", "ESC \"(s9W\" at 1\nESC \"(s9W\" cut short at the end at 1\n",
       U"A"},
      {Printer::kDeskJet, "\x1b&p5XAB", "ESC \"&p5X\" cut short at the end at 0\n", U"AB"},
      {Printer::kDiconix, "A\x1bK\x05\x00\x41\x42"s, "ESC \"K\" 5 0 cut short at the end at 1\n",
       U"A"},
      {Printer::kDaisy, "A\x1b*\x27\x03\x00\x41\x42"s,
       "ESC \"*'\" 3 0 cut short at the end at 1\n", U"A"},
      {Printer::kDiconix, "A\x1b" "D\x08", "ESC \"D\" 8 cut short at the end at 1\n", U"A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::unknowns_text({Unknown{c.bytes, 0}}));
    const Printed printed = print(c.printer, c.bytes);
    EXPECT_EQ(testing::unknowns_text(printed.unknowns), c.listed);
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_EQ(printed.text(0), c.text);
    EXPECT_TRUE(printed.pages[0].dots.empty());
  }
}

// Rows run-length and PackBits coded: the same dots as the rows sent
// plain, at every resolution.
TEST(DeskJetGraphics, CompressedRowsDrawTheSameDots) {
  std::vector<std::string> raster;
  uint32_t seed = 99;
  for (int r = 0; r < 40; ++r) {
    std::string row;
    for (int b = 0; b < 30 + r; ++b) {
      seed = seed * 1664525u + 1013904223u;
      // Runs and single bytes mixed, zero runs at the end of some rows.
      const int kind = static_cast<int>(seed >> 28);
      row += static_cast<char>(kind < 6 ? 0 : kind < 10 ? '\xff' : static_cast<char>(seed >> 16));
    }
    raster.push_back(row);
  }
  for (const char* dpi : {"75", "150", "300"}) {
    SCOPED_TRACE(dpi);
    std::vector<Page> pages;
    for (int mode = 0; mode <= 2; ++mode) {
      std::string bytes = "\x1b*t"s + dpi + "R\x1b*r0A\x1b*b" + std::to_string(mode) + "M";
      for (const std::string& row : raster) {
        const std::string data = mode == 0 ? row : mode == 1 ? run_length(row) : pack_bits(row);
        bytes += "\x1b*b" + std::to_string(data.size()) + "W" + data;
      }
      const Printed printed = print(Printer::kDeskJet, bytes + "\x1b*rB");
      EXPECT_EQ(testing::unknowns_text(printed.unknowns), "");
      ASSERT_EQ(printed.pages.size(), 1u);
      pages.push_back(printed.pages[0]);
    }
    ASSERT_EQ(pages[0].dots.size(), 1u);
    EXPECT_EQ(pages[0].dots[0].rows, 40u);
    for (std::size_t mode = 1; mode <= 2; ++mode) {
      ASSERT_EQ(pages[mode].dots.size(), 1u) << mode;
      EXPECT_EQ(picture(pages[mode].dots[0]), picture(pages[0].dots[0])) << mode;
    }
  }
}

// A raster taller than the text area goes on at the top margin of the next
// sheet; a full sheet at 300 dpi is within the bound of dots.
TEST(DeskJetGraphics, TallRasterContinuesOnTheNextSheet) {
  std::string bytes = "\x1b*t300R\x1b*r0A";
  const std::string row = "\x1b*b300W" + std::string(300, '\xaa');
  // 720 pt between the margins: 3000 rows at 300 dpi, then 10 more.
  for (int r = 0; r < 3010; ++r) bytes += row;
  const Printed printed = print(Printer::kDeskJet, bytes + "\x1b*rBX");
  EXPECT_EQ(testing::unknowns_text(printed.unknowns), "");
  ASSERT_EQ(printed.pages.size(), 2u);
  ASSERT_EQ(printed.pages[0].dots.size(), 1u);
  EXPECT_EQ(printed.pages[0].dots[0].rows, 3000u);
  EXPECT_EQ(printed.pages[0].dots[0].width, 2400u);
  ASSERT_EQ(printed.pages[1].dots.size(), 1u);
  EXPECT_NEAR(printed.pages[1].dots[0].y_pt, 36, kTolerance);
  EXPECT_EQ(printed.pages[1].dots[0].rows, 10u);
  EXPECT_NEAR(printed.glyph(1, 0).y_pt, 36 + 10 * 0.24 + 9, kTolerance);
}

// Images printed over each other without end: the sheet keeps at most its
// bound of dots and of blocks, lists the rest once, and the next sheet is
// whole again.
TEST(Graphics, DotsPerSheetBounded) {
  struct Case {
    const char* what;
    std::string image;  // printed again and again at the same place
  };
  const Case cases[] = {
      {"wide images: the bound of dots", "\x1bK\xff\x00"s + std::string(255, '\xff') + "\r"},
      {"one column each: the bound of blocks", "\x1bK\x01\x00\xff\r"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t most_dots = 0, most_blocks = 0, sheets = 0;
    auto emulation = make_emulation(Printer::kDiconix, {}, [&](const Page& page) {
      std::size_t dots = 0;
      for (const Dots& d : page.dots) dots += std::size_t{d.width} * d.rows;
      most_dots = std::max(most_dots, dots);
      most_blocks = std::max(most_blocks, page.dots.size());
      ++sheets;
      if (sheets == 2) {
        EXPECT_EQ(page.dots.size(), 1u);
      }
    });
    for (int i = 0; i < 30000; ++i) emulation->feed(c.image);
    emulation->feed("\f" + c.image);
    emulation->finish();
    EXPECT_EQ(sheets, 2u);
    EXPECT_LE(most_dots, kMaxDotsPerSheet);
    EXPECT_LE(most_blocks, kMaxDotBlocksPerSheet);
    ASSERT_EQ(emulation->unknowns().size(), 1u);
    EXPECT_EQ(emulation->unknowns()[0].sequence,
              "more dots on one sheet than the limit (graphics printed over each other)");
  }
}

}  // namespace
}  // namespace render
