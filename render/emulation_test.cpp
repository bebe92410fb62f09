// Each printer's commands as tables of {bytes, where the characters land}.
// Points from the sheet's top left; y is the baseline.
#include "render/emulation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/deskjet.h"
#include "render/render_test_support.h"

namespace render {
namespace {

using testing::print;
using testing::Printed;
using namespace std::string_literals;

// Positions are compared to a hundredth of a point, so a value such as 72 / 16.67 can be given as
// that quotient rather than rounded by hand.
constexpr double kTolerance = 0.01;

// Where the last character of a stream lands, and its cell.
struct PlaceCase {
  // The label SCOPED_TRACE prints when a case fails.
  const char* what;
  Printer printer;
  std::string bytes;
  double x_pt;
  double y_pt;
  double advance_pt;
  // The index of the sheet to look at; 0 is the first sheet the sink received.
  std::size_t page = 0;
};

// Prints the whole stream, requires that nothing was listed as skipped, and checks the last
// character put on the chosen sheet. Most cases print "AB", so B's x is the first column plus one
// advance, e.g. 18 + 7.2 at 10 cpi.
void expect_last_glyph(const PlaceCase& c) {
  SCOPED_TRACE(c.what);
  const Printed printed = print(c.printer, c.bytes);
  EXPECT_EQ(testing::unknowns_text(printed.unknowns), "");
  // ASSERT rather than EXPECT, so that a missing sheet stops the case before the index below reads
  // past the vector.
  ASSERT_GT(printed.pages.size(), c.page);
  ASSERT_FALSE(printed.pages[c.page].glyphs.empty());
  // back() is the character put last, which for most cases is the one after the command under
  // test.
  const Glyph& g = printed.pages[c.page].glyphs.back();
  EXPECT_NEAR(g.x_pt, c.x_pt, kTolerance);
  EXPECT_NEAR(g.y_pt, c.y_pt, kTolerance);
  EXPECT_NEAR(g.advance_pt, c.advance_pt, kTolerance);
  // The cell's width relative to a 0.6-em face of the glyph's size.
  if (!g.proportional) {
    // A fixed-pitch cell must agree with its face: double width at 14.4 pt needs scale_x * size_pt
    // = 14.4 / 0.6 = 24. Proportional glyphs take their advance from the face's own widths, so
    // they are left out.
    EXPECT_NEAR(g.scale_x * 0.6 * g.size_pt, g.advance_pt, kTolerance);
  }
}

// Diconix: the first column at 18 pt, the first baseline at 36 pt; pitch
// from ESC ! and the single commands; ESC 3 n in 1/288 inch.
TEST(EpsonEmulation, DiconixPitchSpacingAndMargins) {
  // Pitch p gives 72 / p pt per character: 12 cpi gives 6, 17.14 gives 4.2, and double width
  // doubles it. ESC 3 n moves n / 4 pt, so 29 gives 7.25. Margins count columns of the current
  // pitch: ESC l 10 at 12 cpi puts the margin at 18 + 60. Literals with an embedded NUL use the s
  // suffix, so the byte is kept and does not end the string.
  const PlaceCase cases[] = {
      {"10 cpi", Printer::kDiconix, "AB", 18 + 7.2, 36, 7.2},
      {"ESC ! 1: elite 12 cpi", Printer::kDiconix,
       "\x1b!\x01"
       "AB",
       18 + 6, 36, 6},
      {"ESC ! 4: condensed 17.14 cpi", Printer::kDiconix,
       "\x1b!\x04"
       "AB",
       18 + 4.2, 36, 4.2},
      {"ESC ! 5: elite condensed 20 cpi", Printer::kDiconix,
       "\x1b!\x05"
       "AB",
       18 + 3.6, 36, 3.6},
      {"ESC ! 12: condensed emphasized", Printer::kDiconix,
       "\x1b!\x0c"
       "AB",
       18 + 4.2, 36, 4.2},
      {"ESC ! 32: double width", Printer::kDiconix,
       "\x1b!\x20"
       "AB",
       18 + 14.4, 36, 14.4},
      {"ESC ! 36: wide condensed", Printer::kDiconix,
       "\x1b!\x24"
       "AB",
       18 + 8.4, 36, 8.4},
      {"ESC ! 0 after 36", Printer::kDiconix,
       "\x1b!\x24\x1b!\x00"
       "AB"s,
       18 + 7.2, 36, 7.2},
      {"SI: condensed", Printer::kDiconix,
       "\x0f"
       "AB",
       18 + 4.2, 36, 4.2},
      {"DC2 ends SI", Printer::kDiconix,
       "\x0f\x12"
       "AB",
       18 + 7.2, 36, 7.2},
      {"ESC W 1, ESC W 0", Printer::kDiconix,
       "\x1bW\x01"
       "A\x1bW0B",
       18 + 14.4, 36, 7.2},
      {"SO until the line ends", Printer::kDiconix,
       "\x0e"
       "A\r\nB",
       18, 48, 7.2},
      {"ESC M, ESC P", Printer::kDiconix,
       "\x1bM"
       "A\x1bP"
       "B",
       18 + 6, 36, 7.2},
      {"ESC 2: 1/6 inch", Printer::kDiconix,
       "\x1b"
       "2A\r\nB",
       18, 48, 7.2},
      {"ESC 0: 1/8 inch", Printer::kDiconix,
       "\x1b"
       "0A\r\nB",
       18, 45, 7.2},
      {"ESC 3 29: 29/288 inch", Printer::kDiconix,
       "\x1b"
       "3\x1d"
       "A\r\nB",
       18, 36 + 7.25, 7.2},
      {"ESC 3 38", Printer::kDiconix,
       "\x1b"
       "3\x26"
       "A\r\nB",
       18, 36 + 9.5, 7.2},
      {"ESC 3 43", Printer::kDiconix,
       "\x1b"
       "3\x2b"
       "A\r\nB",
       18, 36 + 10.75, 7.2},
      {"ESC 3 60", Printer::kDiconix,
       "\x1b"
       "3\x3c"
       "A\r\nB",
       18, 36 + 15, 7.2},
      {"ESC 3 66", Printer::kDiconix,
       "\x1b"
       "3\x42"
       "A\r\nB",
       18, 36 + 16.5, 7.2},
      {"ESC 3 72", Printer::kDiconix,
       "\x1b"
       "3\x48"
       "A\r\nB",
       18, 36 + 18, 7.2},
      {"ESC 3 84", Printer::kDiconix,
       "\x1b"
       "3\x54"
       "A\r\nB",
       18, 36 + 21, 7.2},
      {"ESC 3 96: 1/3 inch", Printer::kDiconix,
       "\x1b"
       "3\x60"
       "A\r\nB",
       18, 36 + 24, 7.2},
      {"ESC @ resets the spacing", Printer::kDiconix,
       "\x1b"
       "0\x1b@A\r\nB",
       18, 48, 7.2},
      {"LF alone keeps the column", Printer::kDiconix, "A\nB", 18 + 7.2, 48, 7.2},
      {"CR", Printer::kDiconix, "AB\rC", 18, 36, 7.2},
      {"BS", Printer::kDiconix, "AB\bC", 18 + 7.2, 36, 7.2},
      {"HT: every 8 columns", Printer::kDiconix, "A\tB", 18 + 8 * 7.2, 36, 7.2},
      {"ESC l 5: margin of 5 columns", Printer::kDiconix,
       "\x1bl\x05"
       "A\r\nB",
       18 + 36, 48, 7.2},
      {"ESC l 0", Printer::kDiconix, "\x1bl\x05\x1bl"s + '\0' + "\rB", 18, 36, 7.2},
      {"ESC l counts columns of the current pitch", Printer::kDiconix, "\x1b!\x01\x1bl\x0a\rB",
       18 + 60, 36, 6},
      {"the 81st character starts a new line", Printer::kDiconix, std::string(81, 'x'), 18, 48,
       7.2},
      {"condensed: 137 fit on a line", Printer::kDiconix, "\x0f" + std::string(137, 'x'),
       18 + 136 * 4.2, 36, 4.2},
      {"ESC Q 40: right margin", Printer::kDiconix, "\x1bQ\x28" + std::string(41, 'x'), 18, 48,
       7.2},
  };
  // Each case prints on its own emulation, so no setting carries over from one case to the next.
  for (const PlaceCase& c : cases) expect_last_glyph(c);
}

// Daisy: the same layout; ESC 3 n in 1/216 inch; condensed by SI;
// enlarged by ESC W 1.
TEST(EpsonEmulation, DaisyPitchAndSpacing) {
  // Here ESC 3 n moves n / 3 pt: 45 gives 15, so the baseline is 51. With n = 27 the ESC byte is
  // read as the parameter, not as the start of a new command. Condensed enlarged is 2 x 4.2 = 8.4.
  const PlaceCase cases[] = {
      {"reset, 10 cpi", Printer::kDaisy, "\x1b@AB", 18 + 7.2, 36, 7.2},
      {"SI: condensed", Printer::kDaisy,
       "\x1b@\x0f"
       "AB",
       18 + 4.2, 36, 4.2},
      {"NLQ", Printer::kDaisy,
       "\x1b@\x1bI\x02"
       "AB",
       18 + 7.2, 36, 7.2},
      {"condensed enlarged", Printer::kDaisy,
       "\x1b@\x1bI\x01\x0f\x1bW\x01"
       "AB",
       18 + 8.4, 36, 8.4},
      {"ESC 2", Printer::kDaisy,
       "\x1b"
       "2A\r\nB",
       18, 48, 7.2},
      {"ESC 3 27: 27/216 inch, 27 being a parameter", Printer::kDaisy,
       "\x1b"
       "3\x1b"
       "A\r\nB",
       18, 45, 7.2},
      {"ESC 3 28", Printer::kDaisy,
       "\x1b"
       "3\x1c"
       "A\r\nB",
       18, 36 + 28.0 / 3, 7.2},
      {"ESC 3 32", Printer::kDaisy,
       "\x1b"
       "3\x20"
       "A\r\nB",
       18, 36 + 32.0 / 3, 7.2},
      {"ESC 3 45", Printer::kDaisy,
       "\x1b"
       "3\x2d"
       "A\r\nB",
       18, 51, 7.2},
      {"ESC 3 50", Printer::kDaisy,
       "\x1b"
       "3\x32"
       "A\r\nB",
       18, 36 + 50.0 / 3, 7.2},
      {"ESC 3 54", Printer::kDaisy,
       "\x1b"
       "3\x36"
       "A\r\nB",
       18, 54, 7.2},
      {"ESC 3 63", Printer::kDaisy,
       "\x1b"
       "3\x3f"
       "A\r\nB",
       18, 57, 7.2},
      {"ESC 3 68", Printer::kDaisy,
       "\x1b"
       "3\x44"
       "A\r\nB",
       18, 36 + 68.0 / 3, 7.2},
      {"ESC 3 72: 1/3 inch", Printer::kDaisy,
       "\x1b"
       "3\x48"
       "A\r\nB",
       18, 60, 7.2},
      {"a font's reset undoes the spacing", Printer::kDaisy,
       "\x1b"
       "3\x48\x1b@\x0f"
       "A\r\nB",
       18, 48, 4.2},
  };
  for (const PlaceCase& c : cases) expect_last_glyph(c);
}

// Gabriele: ESC US n sets (n-1)/120 inch per character.
TEST(GabrieleEmulation, CharacterSpacing) {
  // ESC US n gives (n - 1) / 120 inch: 13 gives 12 / 120 = 0.1 inch = 7.2 pt, 11 gives 6 pt and 9
  // gives 4.8 pt. "\r" is used as the byte 13. The bytes 0xc1 0xc2 lose their top bit and print as
  // A B. In "x^ 2" the ^ does not advance, so only the space moves the carriage, and 2 lands at 18
  // + 14.4.
  const PlaceCase cases[] = {
      {"power-on 10 cpi", Printer::kGabriele, "AB", 18 + 7.2, 36, 7.2},
      {"ESC US 13: 10 cpi", Printer::kGabriele, "\x1b\x1f\rAB", 18 + 7.2, 36, 7.2},
      {"ESC US 11: 12 cpi", Printer::kGabriele,
       "\x1b\x1f\x0b"
       "AB",
       18 + 6, 36, 6},
      {"ESC US 9: 15 cpi", Printer::kGabriele,
       "\x1b\x1f\x09"
       "AB",
       18 + 4.8, 36, 4.8},
      {"the initialisation", Printer::kGabriele,
       "\r\x0f\x1b\x1f\r"
       "AB",
       18 + 7.2, 36, 7.2},
      {"CR LF: 1/6 inch", Printer::kGabriele, "A\r\nB", 18, 48, 7.2},
      {"BS", Printer::kGabriele, "AB\bC", 18 + 7.2, 36, 7.2},
      {"the eighth bit is lost on the line", Printer::kGabriele, "\xc1\xc2", 18 + 7.2, 36, 7.2},
      {"the wheel's ^ does not move the carriage", Printer::kGabriele, "x^ 2", 18 + 14.4, 36, 7.2},
  };
  // Each case prints on its own emulation, so no setting carries over from one case to the next.
  for (const PlaceCase& c : cases) expect_last_glyph(c);
  // Past the carriage's 8 inches nothing prints.
  Printed wide = print(Printer::kGabriele, std::string(90, 'x'));
  // at() throws, and so fails the test, when no sheet came out at all.
  EXPECT_EQ(wide.pages.at(0).glyphs.size(), 80u);
}

// The same eleven bytes are read on each wheel. The space prints no glyph, so the text holds ten
// characters.
TEST(GabrieleEmulation, WheelLetters) {
  // On the default Scandinavian wheel the seven bracket and bar codes print national letters; ^, #
  // and e stay as they are.
  const Printed scandinavian = print(Printer::kGabriele, "{|}[\\]~^ #e");
  EXPECT_EQ(scandinavian.text(0), U"äöåÅÖÄü^#e");
  // Only the wheel is changed in the options; the paper stays Letter.
  const Printed ascii = print(Printer::kGabriele, "{|}[\\]~^ #e", Options{kLetter, Wheel::kAscii});
  EXPECT_EQ(ascii.text(0), U"{|}[\\]~^#e");
  // On ASCII the "^" advances like any other character.
  EXPECT_NEAR(ascii.glyph(0, 8).x_pt - ascii.glyph(0, 7).x_pt, 2 * 7.2, kTolerance);
}

// DeskJet: the logical page starts 1/4 inch in on Letter; the first
// baseline is 3/4 of a line below the half-inch top margin.
TEST(DeskJetEmulation, PitchSpacingMarginsAndFonts) {
  // 36 pt is the half-inch top margin; 9 pt is 3/4 of a 12 pt line at 6 lines per inch.
  const double top = 36 + 9;
  // Pitch p again gives 72 / p pt. The proportional W advances 944 / 1000 em at 12 pt = 11.328,
  // matching times_width below. A new line spacing applies only from the next line: at 9 lines per
  // inch B is 8 pt below 45. The right margin at column 9 keeps columns 0 to 9 and drops the rest
  // unless wrap is on. With text scale, B sits 1.75 lines of 756 / 66 pt down, about 20.05 pt.
  const PlaceCase cases[] = {
      {"Courier 10", Printer::kDeskJet, "AB", 18 + 7.2, top, 7.2},
      {"pitch 5", Printer::kDeskJet,
       "\x1b(s5H"
       "AB",
       18 + 14.4, top, 14.4},
      {"pitch 12", Printer::kDeskJet,
       "\x1b(s12H"
       "AB",
       18 + 6, top, 6},
      {"pitch 16.67", Printer::kDeskJet,
       "\x1b(s16.67H"
       "AB",
       18 + 72 / 16.67, top, 72 / 16.67},
      {"pitch 20", Printer::kDeskJet,
       "\x1b(s20H"
       "AB",
       18 + 3.6, top, 3.6},
      {"pitch 24", Printer::kDeskJet,
       "\x1b(s24H"
       "AB",
       18 + 3, top, 3},
      {"combined parameters", Printer::kDeskJet,
       "\x1b(s0p12h12v0s0b3T"
       "AB",
       18 + 6, top, 6},
      {"proportional: W then i", Printer::kDeskJet,
       "\x1b(s1P\x1b(s12V"
       "Wi",
       18 + 11.328, top, 3.336},
      // The line in hand keeps its place; the next comes at the new spacing.
      {"9 lines per inch", Printer::kDeskJet,
       "\x1b&l9D"
       "A\r\nB",
       18, 45 + 8, 7.2},
      {"8 lines per inch", Printer::kDeskJet,
       "\x1b&l8D"
       "A\r\nB",
       18, 45 + 9, 7.2},
      {"6 lines per inch", Printer::kDeskJet,
       "\x1b&l6D"
       "A\r\nB",
       18, top + 12, 7.2},
      {"4 lines per inch", Printer::kDeskJet,
       "\x1b&l4D"
       "A\r\nB",
       18, 45 + 18, 7.2},
      {"3 lines per inch", Printer::kDeskJet,
       "\x1b&l3D"
       "A\r\nB",
       18, 45 + 24, 7.2},
      {"2 lines per inch", Printer::kDeskJet,
       "\x1b&l2D"
       "A\r\nB",
       18, 45 + 36, 7.2},
      {"left margin 5", Printer::kDeskJet,
       "\x1b&a5L"
       "A\r\nB",
       18 + 36, top + 12, 7.2},
      {"left margin 0", Printer::kDeskJet, "\x1b&a5L\x1b&a0L\rB", 18, top, 7.2},
      {"right margin 9: dropped past it", Printer::kDeskJet, "\x1b&a9M" + std::string(12, 'x'),
       18 + 9 * 7.2, top, 7.2},
      {"wrap on", Printer::kDeskJet, "\x1b&s0C\x1b&a9M" + std::string(11, 'x'), 18, top + 12, 7.2},
      {"wrap off", Printer::kDeskJet, "\x1b&s0C\x1b&s1C\x1b&a9M" + std::string(11, 'x'),
       18 + 9 * 7.2, top, 7.2},
      {"top margin 2 lines", Printer::kDeskJet,
       "\x1b&l2E"
       "A",
       18, 24 + 9, 7.2},
      {"text scale on: 66 lines in 10.5 inches", Printer::kDeskJet,
       "\x1b&k6W"
       "A\r\nB",
       18, 756.0 / 66 * 1.75, 7.2},
      {"text scale off", Printer::kDeskJet,
       "\x1b&k6W\x1b&k5W"
       "A\r\nB",
       18, top + 12, 7.2},
      {"line termination 2: LF also returns", Printer::kDeskJet,
       "\x1b&k2G"
       "A\nB",
       18, top + 12, 7.2},
      {"Jorm's defaults", Printer::kDeskJet,
       "\x1b"
       "E\x1b&l0L\x1b&a5L\x1b(1Q"
       "A",
       18 + 36, top, 7.2},
      {"orientation portrait", Printer::kDeskJet,
       "\x1b&l0O"
       "A",
       18, top, 7.2},
      {"test page line end", Printer::kDeskJet, "...\r\nA", 18, top + 12, 7.2},
  };
  // Each case prints on its own emulation, so no setting carries over from one case to the next.
  for (const PlaceCase& c : cases) expect_last_glyph(c);
}

// Emphasized, double-strike, NLQ, draft and PCL stroke weight.
TEST(Emulations, WeightItalicUnderline) {
  // italic and underline default to false, so a case that gives only a weight also requires
  // upright, plain text.
  struct Case {
    const char* what;
    Printer printer;
    std::string bytes;
    Weight weight;
    bool italic = false;
    bool underline = false;
  };
  // ESC ! sets bits: 8 gives bold, 44 = 32 + 8 + 4 is still bold, and 192 = 128 + 64 gives italic
  // and underline. ESC G with ESC E adds up to extra bold. ESC x takes the ASCII digits '0' to '2'
  // here.
  const Case cases[] = {
      {"Diconix power-on draft", Printer::kDiconix, "A", Weight::kDraft},
      {"ESC x 1 quality", Printer::kDiconix, "\x1bx1A", Weight::kNormal},
      {"ESC x 0 draft", Printer::kDiconix, "\x1bx1\x1bx0A", Weight::kDraft},
      {"ESC x 2 script", Printer::kDiconix, "\x1bx2A", Weight::kNormal, true},
      {"ESC ! 8 emphasized", Printer::kDiconix,
       "\x1b!\x08"
       "A",
       Weight::kBold},
      {"ESC ! 44 wide emphasized", Printer::kDiconix,
       "\x1b!\x2c"
       "A",
       Weight::kBold},
      {"ESC G double strike", Printer::kDiconix,
       "\x1bG"
       "A",
       Weight::kBold},
      {"ESC G and ESC E", Printer::kDiconix,
       "\x1bG\x1b"
       "EA",
       Weight::kExtraBold},
      {"ESC H", Printer::kDiconix,
       "\x1bG\x1bH"
       "A",
       Weight::kDraft},
      {"ESC ! 192 italic underline", Printer::kDiconix,
       "\x1b!\xc0"
       "A",
       Weight::kDraft, true, true},
      {"ESC 4, ESC - 1", Printer::kDiconix,
       "\x1b"
       "4\x1b-\x01"
       "A",
       Weight::kDraft, true, true},
      {"Daisy reset: draft", Printer::kDaisy, "\x1b@A", Weight::kDraft},
      {"Daisy ESC I 2: NLQ", Printer::kDaisy,
       "\x1b@\x1bI\x02"
       "A",
       Weight::kNormal},
      {"Daisy ESC I 1: draft", Printer::kDaisy,
       "\x1bI\x02\x1bI\x01"
       "A",
       Weight::kDraft},
      {"Gabriele strikes fully", Printer::kGabriele, "A", Weight::kNormal},
      {"DeskJet medium", Printer::kDeskJet, "A", Weight::kNormal},
      {"DeskJet bold", Printer::kDeskJet,
       "\x1b(s3B"
       "A",
       Weight::kBold},
      {"DeskJet draft quality", Printer::kDeskJet,
       "\x1b(s1Q"
       "A",
       Weight::kDraft},
      {"DeskJet letter quality", Printer::kDeskJet,
       "\x1b(s1Q\x1b(s2Q"
       "A",
       Weight::kNormal},
      {"DeskJet italic", Printer::kDeskJet,
       "\x1b(s1S"
       "A",
       Weight::kNormal, true},
  };
  // Each case must fit on one sheet, with nothing skipped, before its last glyph's style is
  // compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Printed printed = print(c.printer, c.bytes);
    EXPECT_EQ(testing::unknowns_text(printed.unknowns), "");
    ASSERT_EQ(printed.pages.size(), 1u);
    const Glyph& g = printed.pages[0].glyphs.back();
    EXPECT_EQ(g.weight, c.weight);
    EXPECT_EQ(g.italic, c.italic);
    EXPECT_EQ(g.underline, c.underline);
  }
}

// FF, the bottom of the sheet and PCL's page length each give a new sheet.
TEST(Emulations, SheetsEndAtFormFeedPageLengthAndBottom) {
  // Each case may choose its paper; the printer's other settings start at power-on.
  struct Case {
    const char* what;
    Printer printer;
    std::string bytes;
    Options options;
    std::size_t sheets;
    double last_y_pt;  // of the last character, on the last sheet
  };
  // 62 lines of "x\r\n", one line more than Letter holds at 1/6 inch, so the last x lands on the
  // first baseline of sheet 2.
  std::string lines62;
  for (int i = 0; i < 62; ++i) lines62 += "x\r\n";
  // 66 lines, so A4's 65 lines also spill exactly one line onto a second sheet.
  std::string lines66;
  for (int i = 0; i < 66; ++i) lines66 += "x\r\n";
  // A trailing FF leaves a blank sheet that finish does not send, while FFs on blank sheets each
  // eject one. On the DeskJet, a page length of 10 lines fits 4 of the 8 lines per sheet, so the
  // last lands at 45 + 36. With perforation skip off, 63 of the 66 lines fit on sheet 1. ESC E
  // ejects only a sheet that holds something.
  const Case cases[] = {
      {"FF", Printer::kDiconix, "A\fB", {}, 2, 36},
      {"FF on a blank sheet ejects it", Printer::kDiconix, "\f\fB", {}, 3, 36},
      {"trailing FF: no blank sheet after", Printer::kDiconix, "A\f", {}, 1, 36},
      {"Letter holds 61 lines of 1/6 inch", Printer::kDiconix, lines62, {}, 2, 36},
      {"A4 holds 65", Printer::kDiconix, lines66, {kA4}, 2, 36},
      {"Gabriele: Letter holds 61 lines", Printer::kGabriele, lines62, {}, 2, 36},
      {"Daisy FF", Printer::kDaisy, "A\fB", {}, 2, 36},
      {"DeskJet: 60 lines of text", Printer::kDeskJet, lines62, {}, 2, 45 + 12},
      {"DeskJet page length 10 lines",
       Printer::kDeskJet,
       "\x1b&l10P" + lines62.substr(0, 24),
       {},
       2,
       45 + 12 * 3},
      {"DeskJet perforation skip off: down to the page's end",
       Printer::kDeskJet,
       "\x1b&l0L" + lines66,
       {},
       2,
       45 + 12 * 2},
      {"DeskJet ESC &l0H", Printer::kDeskJet, "A\x1b&l0HB", {}, 2, 45},
      {"DeskJet ESC E prints the page",
       Printer::kDeskJet,
       "A\x1b"
       "EB",
       {},
       2,
       45},
      {"DeskJet ESC E on a blank page",
       Printer::kDeskJet,
       "\x1b"
       "EB",
       {},
       1,
       45},
      {"DeskJet FF", Printer::kDeskJet, "A\fB", {}, 2, 45},
      {"DeskJet on A4", Printer::kDeskJet, "A\fB", {kA4}, 2, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Printed printed = print(c.printer, c.bytes, c.options);
    EXPECT_EQ(testing::unknowns_text(printed.unknowns), "");
    ASSERT_EQ(printed.pages.size(), c.sheets);
    // Every sheet, whichever command ended the previous one, takes its height from the chosen
    // paper.
    EXPECT_NEAR(printed.pages.back().height_pt, c.options.paper.height_pt, kTolerance);
    ASSERT_FALSE(printed.pages.back().glyphs.empty());
    EXPECT_NEAR(printed.pages.back().glyphs.back().y_pt, c.last_y_pt, kTolerance);
  }
  // PCL's A4 logical page is 7.79 inches wide, centred on the sheet.
  const Printed a4 = print(Printer::kDeskJet, "A", {kA4});
  EXPECT_NEAR(a4.glyph(0, 0).x_pt, (kA4.width_pt - 2338.0 / 300 * 72) / 2, kTolerance);
}

// A new job (the next run of a program) starts a fresh sheet when the
// last one holds anything; the printer keeps its settings; a sequence left
// open is listed and dropped.
TEST(Emulations, NewJobStartsAFreshSheetWithTheSettingsKept) {
  // first and second are fed as two jobs with new_job between them; listed is the expected list of
  // skipped sequences.
  struct Case {
    const char* what;
    Printer printer;
    std::string first, second;
    std::size_t sheets;
    double x_pt, y_pt, advance_pt;  // of the second job's last character
    std::string listed;
  };
  // The second job keeps the first job's settings: double width gives 14.4, and 12 cpi puts C at
  // 18 + 6. At 4 lines per inch the first baseline is 36 + 3/4 of 18 = 49.5. An ESC left open at
  // offset 1 is listed and dropped, so "3B" prints as text and B lands at 18 + 7.2.
  const Case cases[] = {
      {"Diconix", Printer::kDiconix,
       "\x1b!\x20"
       "A\r\n",
       "B", 2, 18, 36, 14.4, ""},
      {"nothing printed before", Printer::kDiconix, "\x1b@", "B", 1, 18, 36, 7.2, ""},
      {"Daisy left mid-line", Printer::kDaisy, "AAA", "B", 2, 18, 36, 7.2, ""},
      {"Gabriele 12 cpi", Printer::kGabriele,
       "\x1b\x1f\x0b"
       "A",
       "BC", 2, 24, 36, 6, ""},
      {"DeskJet 4 lines per inch", Printer::kDeskJet, "\x1b&l4DA\r\n", "B", 2, 18, 36 + 13.5, 7.2,
       ""},
      {"a sequence cut at the run's end", Printer::kDiconix, "A\x1b", "3B", 2, 18 + 7.2, 36, 7.2,
       "ESC cut short at the end at 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Page> pages;
    // The sink copies each sheet into the vector as it leaves the printer.
    auto emulation = make_emulation(c.printer, {}, [&](const Page& p) { pages.push_back(p); });
    emulation->feed(c.first);
    // new_job between the two feeds ejects the first sheet when anything is on it, and keeps pitch
    // and spacing.
    emulation->new_job();
    emulation->feed(c.second);
    // finish sends the sheet the second job printed on; without it that sheet would never reach
    // the vector.
    emulation->finish();
    EXPECT_EQ(testing::unknowns_text(emulation->unknowns()), c.listed);
    ASSERT_EQ(pages.size(), c.sheets);
    const Glyph& g = pages.back().glyphs.back();
    EXPECT_NEAR(g.x_pt, c.x_pt, kTolerance);
    EXPECT_NEAR(g.y_pt, c.y_pt, kTolerance);
    EXPECT_NEAR(g.advance_pt, c.advance_pt, kTolerance);
  }
}

// The PC's characters above 127, and the card suits of 3..6 and 21.
TEST(EpsonEmulation, CharacterSet) {
  // The expected text gives the characters the Diconix prints for bytes above 127 and for the
  // control codes 3 to 6 and 21.
  const Printed printed = print(Printer::kDiconix, "\x84\xcd\x03\x04\x05\x06\x15");
  EXPECT_EQ(printed.text(0), U"ä═♥♦♣♠§");
  // On the DeskJet the character printed for a byte depends on the symbol set chosen by ESC (;
  // both selections here print the same letter.
  EXPECT_EQ(print(Printer::kDeskJet, "\x1b(10U\x84").text(0), U"ä");
  EXPECT_EQ(print(Printer::kDeskJet, "\x1b(0N\xe4").text(0), U"ä");
}

// Unknown and malformed sequences are skipped and listed once, at their
// first offset; the text around them prints.
TEST(Emulations, UnknownSequencesListedOnce) {
  struct Case {
    const char* what;
    Printer printer;
    std::string bytes;
    std::string listed;
    std::u32string text;
  };
  const Case cases[] = {
      {"unknown ESC", Printer::kDiconix, "A\x1bqB\x1bqC", "ESC \"q\" at 1\n", U"ABC"},
      {"ESC x on the Daisy", Printer::kDaisy, "\x1bx1A", "ESC \"x\" at 0\n", U"1A"},
      {"ESC I on the Diconix", Printer::kDiconix,
       "\x1bI\x02"
       "A",
       "ESC \"I\" at 0\ncontrol 2 at 2\n", U"A"},
      {"bad ESC W parameter", Printer::kDaisy,
       "\x1bW\x05"
       "A",
       "ESC \"W\" 5 at 0\n", U"A"},
      {"a control code", Printer::kDiconix,
       "A\x01"
       "B\x01",
       "control 1 at 1\n", U"AB"},
      {"cut inside ESC 3", Printer::kDiconix,
       "A\x1b"
       "3",
       "ESC \"3\" cut short at the end at 1\n", U"A"},
      {"cut after ESC", Printer::kGabriele, "A\x1b", "ESC cut short at the end at 1\n", U"A"},
      {"Gabriele ESC US 0", Printer::kGabriele, "\x1b\x1f"s + '\0' + "A", "ESC 31 0 at 0\n", U"A"},
      {"PCL unknown family", Printer::kDeskJet,
       "\x1b*z300R"
       "A",
       "ESC \"*z300R\" at 0\n", U"A"},
      {"PCL bad value", Printer::kDeskJet,
       "\x1b&l2O"
       "A",
       "ESC \"&l2O\" at 0\n", U"A"},
      {"PCL cut short", Printer::kDeskJet, "A\x1b(s1", "ESC \"(s1\" cut short at the end at 1\n",
       U"A"},
      {"PCL broken by ESC", Printer::kDeskJet, "\x1b&l\x1b(s12HAB", "ESC \"&l\" at 0\n", U"AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Printed printed = print(c.printer, c.bytes);
    EXPECT_EQ(testing::unknowns_text(printed.unknowns), c.listed);
    // Every case still yields one sheet: text around a skipped sequence prints.
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_EQ(printed.text(0), c.text);
  }
}

// Random bytes, a stream fed one byte at a time, an overstruck line: no
// crash, the sheets bounded, the list bounded.
TEST(Emulations, AnyStreamIsSafe) {
  // A fixed seed makes the noise the same on every run.
  uint32_t seed = 12345;
  std::string noise(200000, '\0');
  for (char& c : noise) {
    // A linear congruential step taken modulo 2^32 by unsigned overflow; only the top byte is
    // used, since the low bits of such a generator repeat with short periods.
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  for (Printer printer :
       {Printer::kGabriele, Printer::kDiconix, Printer::kDaisy, Printer::kDeskJet}) {
    SCOPED_TRACE(std::string(printer_name(printer)));
    std::size_t largest = 0;
    auto emulation = make_emulation(
        printer, {}, [&](const Page& page) { largest = std::max(largest, page.glyphs.size()); });
    // Pieces of 7 bytes make many sequences straddle two feed calls, which exercises the state
    // kept between calls.
    for (std::size_t i = 0; i < noise.size(); i += 7)
      emulation->feed(std::string_view(noise).substr(i, 7));
    emulation->finish();
    // More than kMaxUnknownKinds kinds may occur in the noise; the extra ones are only counted.
    EXPECT_LE(emulation->unknowns().size(), kMaxUnknownKinds);
    EXPECT_LE(largest, kMaxGlyphsPerSheet);

    std::size_t overstruck = 0;
    auto line = make_emulation(printer, {}, [&](const Page& page) {
      overstruck = std::max(overstruck, page.glyphs.size());
    });
    // Each carriage return reprints the same eight columns without a line feed: 80000 characters
    // on one line, twice the bound.
    for (int i = 0; i < 10000; ++i) line->feed("abcdefgh\r");
    line->finish();
    // EXPECT_EQ, not LE: the sheet keeps exactly the bound and drops the rest.
    EXPECT_EQ(overstruck, kMaxGlyphsPerSheet);
  }
}

TEST(Emulations, Names) {
  EXPECT_EQ(printer_from_name("deskjet"), Printer::kDeskJet);
  EXPECT_EQ(printer_from_name("gabriele"), Printer::kGabriele);
  // A name outside the four listed gives an empty optional.
  EXPECT_FALSE(printer_from_name("epson").has_value());
  EXPECT_EQ(printer_title(Printer::kDaisy), "Daisy bubble-jet");
  // Printable bytes after ESC are quoted together; a byte outside the printable range follows as a
  // decimal number.
  EXPECT_EQ(describe_bytes("\x1b(s1"), "ESC \"(s1\"");
  EXPECT_EQ(describe_bytes("\x1b"
                           "3\xc8"),
            "ESC \"3\" 200");
  // 944 units per 1000 of the em, which at 12 pt gives the W advance of 11.328 used above.
  EXPECT_EQ(times_width(U'W'), 944);
}

}  // namespace
}  // namespace render
