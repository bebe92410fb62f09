/*
 * Checks the banner, usage and help text built from three sender records that share version and
 * date but differ in title, name, description and layout. The banner is drawn on a fake terminal
 * and read back by row. The usage and help lines come back as vectors and are compared whole or by
 * index.
 */
#include "sender/banners.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace sender {
namespace {

const SenderTexts kWhl{"SENDWHL",
                       "Text sender for Gabriele 8008",
                       "1.2a",
                       "10-Jul-90",
                       "Prints text files to Gabriele 8008 serial daisy-wheel printer.",
                       TextLayout::kGabriele};
const SenderTexts kInk{"SENDINK",
                       "Text sender for Diconix",
                       "1.2a",
                       "10-Jul-90",
                       "Prints text files to Diconix parallel inkjet printer.",
                       TextLayout::kDiconix};
const SenderTexts kBub{"SENDBUB",
                       "Text sender for Daisy",
                       "1.2a",
                       "10-Jul-90",
                       "Prints text files to Daisy Bubble parallel Jet Printer.",
                       TextLayout::kDaisy};

// Writes out the version and date, so it fits only records with version 1.2a and date 10-Jul-90,
// as all three fixtures are; the separator before the version differs per layout.
std::string header(const SenderTexts& t, std::string_view before_version) {
  return std::string(t.display_title) + std::string(kMakerNotice) + std::string(before_version) +
         "1.2a) 10-Jul-90";
}

TEST(Banner, TitleContactDateAndRuleOnRowsOneToThree) {
  platform::FakePlatform fake;
  device::Console console(fake.platform());
  write_banner(console, kWhl);
  EXPECT_EQ(fake.terminal.row_text(1),
            "Text sender for Gabriele 8008, Ver 1.2a" + std::string(kMakerNotice));
  // A nine-character date stands after nine blanks.
  EXPECT_EQ(fake.terminal.row_text(2), std::string(kMakerContact) + "         10-Jul-90");
  // Row 3 is 80 copies of one code, a rule as wide as the 80-column screen that rows one and two
  // must also fit.
  EXPECT_EQ(fake.terminal.row_text(3), std::string(80, '\xCD'));
  EXPECT_LE(fake.terminal.row_text(1).size(), 80u);
  EXPECT_LE(fake.terminal.row_text(2).size(), 80u);
}

// SENDWHL starts blank with the version in parentheses, SENDINK leads with header, department and
// contact, and SENDBUB has no header at all.
TEST(Usage, EachProgramKeepsItsLayout) {
  EXPECT_EQ(usage_lines(kWhl),
            (std::vector<std::string>{"", "Text sender for Gabriele 8008 (Ver 1.2a)", "",
                                      "Usage: SENDWHL [FileName]", " or", "SENDWHL ?"}));
  EXPECT_EQ(usage_lines(kInk),
            (std::vector<std::string>{header(kInk, ", (Ver. "), std::string(kMakerDepartment),
                                      std::string(kMakerContact), "", "Usage: SENDINK [FileName]",
                                      " or", "SENDINK ?"}));
  EXPECT_EQ(usage_lines(kBub),
            (std::vector<std::string>{"", "Usage: SENDBUB [FileName]", "   or: SENDBUB ?"}));
}

TEST(Help, PreambleThenDescription) {
  std::vector<std::string> whl = help_lines(kWhl);
  // A five-line preamble, the program line at index 5, then 17 description lines; index 2 goes
  // unchecked.
  ASSERT_EQ(whl.size(), 5u + 14u + 4u);
  EXPECT_EQ(whl[0], "");
  EXPECT_EQ(whl[1], header(kWhl, " (Ver. "));
  EXPECT_EQ(whl[3], kMakerContact);
  EXPECT_EQ(whl[4], "");
  EXPECT_EQ(whl[5], kWhl.program_line);
  EXPECT_EQ(whl[12], "printed out.  -  Printing can be aborted by pressing CTRL Y.");
  EXPECT_EQ(whl.back(), "look at mode and configur commands.)");

  std::vector<std::string> ink = help_lines(kInk);
  std::vector<std::string> ink_usage = usage_lines(kInk);
  // SENDINK's help is its usage lines unchanged, then one blank line, then 14 description lines.
  ASSERT_EQ(ink.size(), ink_usage.size() + 1 + 14);
  EXPECT_TRUE(std::equal(ink_usage.begin(), ink_usage.end(), ink.begin()));
  EXPECT_EQ(ink[ink_usage.size()], "");
  EXPECT_EQ(ink.back(), "it takes awhile (up to one minute) before the handler can take over.");

  std::vector<std::string> bub = help_lines(kBub);
  // SENDBUB's help does not reuse its usage: header, department and contact come before its two
  // usage lines.
  EXPECT_EQ((std::vector<std::string>(bub.begin(), bub.begin() + 9)),
            (std::vector<std::string>{"", header(kBub, ", (Ver. "), std::string(kMakerDepartment),
                                      std::string(kMakerContact), "", "Usage: SENDBUB [FileName]",
                                      "   or: SENDBUB ?", "", std::string(kBub.program_line)}));
}

// The empty first line still gets its newline.
TEST(Help, StdoutTextEndsEveryLine) { EXPECT_EQ(as_stdout_text({"", "a", "b"}), "\na\nb\n"); }

}  // namespace
}  // namespace sender
