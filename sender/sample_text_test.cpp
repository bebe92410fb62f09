/*
 * Checks ruler at the widths the profiles use and sample_text for one wide and one narrow layout.
 * Each result is compared with the full expected string.
 */
#include "sender/sample_text.h"

#include <gtest/gtest.h>

#include "sender/printers/daisy/daisy_profile.h"
#include "sender/printers/gabriele/gabriele_profile.h"

namespace sender {
namespace {

TEST(Ruler, DotsColonsAndTensDigits) {
  // The ruler for 68 columns ends with a dot in column 68. Longer rulers therefore continue with
  // ".7", which are columns 69 and 70. The 132-column case ends "3.." because columns 131 and 132
  // are plain dots.
  const std::string to68 = "....:....1....:....2....:....3....:....4....:....5....:....6....:...";
  struct Case {
    int width;
    std::string text;
  } cases[] = {
      {66, to68.substr(0, 66)},
      {68, to68},
      {80, to68 + ".7....:....8"},
      {100, to68 + ".7....:....8....:....9....:....0"},
      {132, to68 + ".7....:....8....:....9....:....0....:....1....:....2....:....3.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(ruler(c.width), c.text);
    // The length check also catches a ruler that is right in its prefix but has extra or missing
    // columns.
    EXPECT_EQ(ruler(c.width).size(), static_cast<size_t>(c.width));
  }
}

// The wide case uses an 18-blank gap and a rule character above 127, so the layout's values are
// passed through as given. The narrow case drops the date, the second department and the address
// tail, yet keeps its 68-character rule.
TEST(SampleText, WideAndNarrowBlocks) {
  // Wide: the date, the second department, the address tail after the gap.
  EXPECT_EQ(sample_text(kDaisyTexts, SampleLayout{80, true, 18, '\xCD', 80}),
            ruler(80) + "\r\n" +
                "Text sender for Daisy, Ver 1.2a, the Platen project, 10-Jul-90\r\n"
                "Platen text senders and mode tuners\r\n"
                "The Platen project\r\n"
                "Contact: see README.md" +
                std::string(18, ' ') + "Reports: README.md\r\n" + std::string(80, '\xCD') +
                "\r\n\r\n");
  // Narrow: the short lines.
  EXPECT_EQ(sample_text(kGabrieleTexts, SampleLayout{68, false, 14, '=', 68}),
            ruler(68) + "\r\n" +
                "Text sender for Gabriele 8008, Ver 1.2a, the Platen project\r\n"
                "Platen text senders\r\n"
                "The Platen project\r\n"
                "Contact: see README.md\r\n" +
                std::string(68, '=') + "\r\n\r\n");
}

}  // namespace
}  // namespace sender
