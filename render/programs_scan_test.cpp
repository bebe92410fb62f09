// Everything the six programs send is a sequence its printer's emulation
// knows: the senders are run through every choice of their set-up menus
// (fonts, densities, line spacings, the samples) and a file with every
// printable character, and every item of the tuners' menus is read from
// their command tables. A new menu item without its emulation fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_test_support.h"
#include "sender/printers/daisy/daisy_profile.h"
#include "sender/printers/diconix/diconix_profile.h"
#include "sender/printers/gabriele/gabriele_profile.h"
#include "sender/sender_test_support.h"
#include "tuner/printers/daisy/daisy.h"
#include "tuner/printers/deskjet/deskjet.h"
#include "tuner/printers/diconix/diconix.h"

namespace render {
namespace {

using sender::kEnter;

// A file with every code a row can hold.
std::string every_character() {
  std::string text = "Plain text, 0123456789 ^ x^2\r\n";
  for (int code = 1; code < 256; ++code)
    if (code != 10 && code != 13 && code != 26 && code != 12)
      text.push_back(static_cast<char>(code));
  return text + "\r\n";
}

// One whole run of a sender, printing the file after `profile_keys`
// answered its set-up questions; what the printer received.
std::string sender_run(const sender::SenderProgram& program, const std::string& profile_keys) {
  sender::SenderHarness run;
  // TO PRINTER yes, the profile, margin, width and delay, the row budget;
  // then no more files.
  run.fake.terminal.type(kEnter + profile_keys + kEnter + kEnter + kEnter + kEnter);
  EXPECT_EQ(run.run_file(program, every_character(), "n" + kEnter), 0) << run.screen();
  return run.printed();
}

void expect_known(Printer printer, const std::string& bytes, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(bytes.empty());
  const testing::Printed printed = testing::print(printer, bytes);
  EXPECT_EQ(testing::unknowns_text(printed.unknowns), "");
}

TEST(ProgramsScan, SendwhlDensitiesAndSample) {
  for (const sender::GabrieleDensity& d : sender::kGabrieleDensities)
    expect_known(Printer::kGabriele,
                 sender_run(sender::kSendWhl, std::to_string(d.density) + kEnter),
                 "density " + std::to_string(d.density));
  expect_known(Printer::kGabriele,
               sender_run(sender::kSendWhl,
                          std::to_string(sender::kGabrieleSampleAnswer) + kEnter + "12" + kEnter),
               "density sample");
}

// The line spacing answers: the default, then every value of the table.
template <typename Spacings>
std::vector<std::string> spacing_answers(const Spacings& spacings) {
  std::vector<std::string> answers{kEnter};
  for (const auto& s : spacings) answers.push_back("n" + kEnter + std::to_string(s.value) + kEnter);
  return answers;
}

TEST(ProgramsScan, SendinkFontsSpacingsAndSample) {
  for (const sender::DiconixFont& font : sender::kDiconixFonts)
    expect_known(Printer::kDiconix,
                 sender_run(sender::kSendInk, std::to_string(font.number) + kEnter + kEnter),
                 std::string(font.menu_text));
  for (const std::string& spacing : spacing_answers(sender::kDiconixSpacings))
    expect_known(Printer::kDiconix, sender_run(sender::kSendInk, kEnter + spacing),
                 "spacing " + spacing);
  expect_known(Printer::kDiconix,
               sender_run(sender::kSendInk,
                          std::to_string(sender::kDiconixSampleChoice) + kEnter + kEnter + kEnter),
               "font sample");
}

TEST(ProgramsScan, SendbubFontsSpacingsSampleAndDoublePass) {
  for (const sender::DaisyFont& font : sender::kDaisyFonts)
    expect_known(Printer::kDaisy,
                 sender_run(sender::kSendBub, std::to_string(font.number) + kEnter + kEnter),
                 std::string(font.menu_text));
  for (const std::string& spacing : spacing_answers(sender::kDaisySpacings))
    expect_known(Printer::kDaisy, sender_run(sender::kSendBub, kEnter + spacing),
                 "spacing " + spacing);
  expect_known(Printer::kDaisy,
               sender_run(sender::kSendBub,
                          std::to_string(sender::kDaisySampleChoice) + kEnter + kEnter + kEnter),
               "font sample");
  expect_known(Printer::kDaisy,
               sender_run(sender::kSendBub,
                          std::to_string(sender::kDaisyDoublePassChoice) + kEnter + kEnter),
               "double pass");
}

// Every item of every pull-down: fixed commands as they are, number items
// at their lowest, a middle and their highest value, the DeskJet's test
// page as built.
void expect_profile_known(Printer printer, const tuner::TunerProfile& profile) {
  int items = 0;
  for (const tuner::DispatchEntry& entry : profile.dispatch) {
    for (const tuner::ItemAction& action : entry.actions) {
      ++items;
      const std::string name = std::string(profile.program_name) + " " + std::string(action.item);
      switch (action.kind) {
        case tuner::ActionKind::kFixed:
          expect_known(printer, std::string(action.command), name);
          break;
        case tuner::ActionKind::kNumber:
          for (int32_t v : {action.low, (action.low + action.high) / 2, action.high})
            expect_known(printer, action.build(v), name + " " + std::to_string(v));
          break;
        case tuner::ActionKind::kCustom:
          ASSERT_EQ(&profile, &tuner::kDeskJetProfile) << name << ": a custom item to scan";
          expect_known(printer, tuner::deskjet_test_page(tuner::kDeskJetTestLines), name);
          break;
      }
    }
  }
  EXPECT_GT(items, 0);
}

TEST(ProgramsScan, TunerMenus) {
  expect_profile_known(Printer::kDeskJet, tuner::kDeskJetProfile);
  expect_profile_known(Printer::kDiconix, tuner::kDiconixProfile);
  expect_profile_known(Printer::kDaisy, tuner::kDaisyProfile);
}

}  // namespace
}  // namespace render
