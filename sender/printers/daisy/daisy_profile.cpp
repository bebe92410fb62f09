/*
 * SENDBUB's profile for the Daisy printer. prepare_daisy shows the advice and retries
 * alustus_daisy through advise_and_initialise, then runs the fonts menu and the line spacing menu.
 * Font commands send the reset through the retrying fault dialog and the rest of the command as a
 * checked write. The choices are written back through references into ProfileSettings, so each run
 * starts from the previous answers. kSendBub ties the texts, the start settings, these functions
 * and the core's writer into one program record.
 */
#include "sender/printers/daisy/daisy_profile.h"

#include <string>

#include "device/printer_port.h"
#include "dialog/prompts.h"
#include "sender/printer_fault.h"
#include "sender/profile_support.h"
#include "sender/sample_text.h"

namespace sender {

namespace {

constexpr std::string_view kNotReadyHeading =
    "Error prior initializing Daisy, program module alustus_daisy";
constexpr std::string_view kInitHeading = " I/O Daisy initialization";
constexpr std::string_view kFontOrigin =
    "Error setting Daisy font, program module aseta_font_daisy";
constexpr std::string_view kSpacingOrigin =
    "Error setting Daisy spacing, program module valikko_rivivali_daisy";
constexpr std::string_view kSampleOrigin = "Error origin: program module font_sample_daisy";
constexpr std::string_view kSpacingQuestion = "SPACING (100x) 75/80/90/100/125/138/150/175/188/200";
constexpr std::string_view kReset = "\x1B@";
constexpr std::string_view kAdvice[] = {
    "As Daisy is a parallel printer, it must be attached to the printer port.",
};

// This is a linear search of kDaisyFonts. A number outside 1..4 gives null.
const DaisyFont* find_font(int number) {
  for (const DaisyFont& font : kDaisyFonts)
    if (font.number == number) return &font;
  return nullptr;
}

// The sample block of one font: its line spacing (1/8 inch for the
// condensed font, 1/6 inch otherwise), the text, the reset. Fonts 1 to 3
// have room for the date, the second department and the contact tail.
std::string sample_block(const DaisyFont& font) {
  bool wide = font.number <= 3;
  // The literal is split so that "0" and "2" are not read as more hex digits of \x1B. Font 1 gets
  // ESC "0" and the others get ESC "2".
  std::string block = font.number == 1 ? "\x1B"
                                         "0"
                                       : "\x1B"
                                         "2";
  block +=
      sample_text(kDaisyTexts, SampleLayout{font.ruler_width, wide, 18, '\xCD', wide ? 80 : 66});
  // The font command itself is not in the block. font_sample_daisy hands aseta_font_daisy and the
  // font number to send_block_until_taken, and the tests expect that command before each block.
  block += kReset;
  return block;
}

// Binds prepare_daisy's references to the settings record, so every menu answer becomes the
// default of the next file.
bool prepare_with_settings(dialog::Session& session, ProfileSettings& settings) {
  return prepare_daisy(session, settings.font_number, settings.use_default_spacing,
                       settings.spacing, settings.double_pass);
}

}  // namespace

bool prepare_daisy(dialog::Session& session, int& font_number, char& use_default_spacing,
                   int& spacing, bool& double_pass) {
  // A true result means the user gave up at the initialisation, and both menus are skipped.
  if (advise_and_initialise(session, kAdvice, &alustus_daisy)) return true;
  choose_font_daisy(session, font_number, double_pass);
  valikko_rivivali_daisy(session, use_default_spacing, spacing);
  return false;
}

bool alustus_daisy(dialog::Session& session) {
  return reset_when_ready(session, kNotReadyHeading, kInitHeading);
}

void aseta_font_daisy(dialog::Session& session, int number) {
  const DaisyFont* font = find_font(number);
  // For a number missing from the table, nothing is sent and there is no pause.
  if (!font) return;
  // The reset is tested as a whole: a fault on its second byte sends the
  // whole reset again, never a lone "@".
  send_until_taken(session, kReset, kHeadingPrinting, kFontOrigin);
  // Unlike the reset, a fault here is not retried. In the tests the program ends with the fault
  // number.
  device::write_printer_checked(session.host, font->rest);
  session.console->delay_ms(500);
}

void choose_font_daisy(dialog::Session& session, int& font_number, bool& double_pass) {
  device::Console& console = *session.console;
  for (;;) {
    console.write_line("FONTS:");
    for (const DaisyFont& font : kDaisyFonts) console.write_line(font.menu_text);
    console.write_line(kDaisySampleItem);
    console.write_line(kDaisyDoublePassItem);
    // The default is the stored number, which can be 6, so the double pass is offered again as the
    // default.
    int choice = dialog::ask_number_in_range(session, "CHOOSE", 1, kDaisyDoublePassChoice,
                                             static_cast<int16_t>(font_number));
    // The flag is cleared on every round, so choosing a plain font after font 6 turns the double
    // pass off.
    double_pass = false;
    // The sample is never stored as the font; the menu is shown again.
    if (choice == kDaisySampleChoice) {
      font_sample_daisy(session);
      continue;
    }
    if (choice == kDaisyDoublePassChoice) {
      aseta_font_daisy(session, kDaisyDoublePassFont);
      double_pass = true;
    } else {
      aseta_font_daisy(session, choice);
    }
    // The menu choice is stored, not the font sent, so 6 stays the default even though font 3's
    // bytes went out.
    font_number = choice;
    return;
  }
}

void valikko_rivivali_daisy(dialog::Session& session, char& use_default_spacing, int& spacing) {
  ask_line_spacing(session, kDaisySpacings, kSpacingQuestion, kHeadingPrinting, kSpacingOrigin,
                   use_default_spacing, spacing);
}

void font_sample_daisy(dialog::Session& session) {
  // One block is sent per table entry, in order 1 to 4, and each is retried separately through the
  // fault dialog.
  for (const DaisyFont& font : kDaisyFonts)
    send_block_until_taken(session, sample_block(font), kHeadingPrinting, kSampleOrigin,
                           &aseta_font_daisy, font.number);
}

// The start settings are only the defaults of the first file; after that, prepare_with_settings
// overwrites them with the user's answers.
const SenderProgram kSendBub{
    kDaisyTexts,
    ProfileSettings{10, 3, 'Y', 100, false},
    &prepare_with_settings,
    &alustus_daisy,
    &kDaisyWriter,
    10000,
    true,
    dialog::ProgramRules{true},
};

}  // namespace sender
