/*
 * Runs the Diconix preparation and the font sample. prepare_diconix shows the advice and resets
 * the printer through advise_and_initialise, then runs the fonts menu and the line spacing menu.
 * Those menus write their answers back into the caller's variables. Each font command goes out in
 * two parts: the leading ESC through send_until_taken, which retries through the fault dialog,
 * then the rest of the command as a checked write and a 500 ms pause. kSendInk ties these
 * functions into the program record, with prepare_with_settings mapping ProfileSettings onto
 * prepare_diconix.
 */
#include "sender/printers/diconix/diconix_profile.h"

#include "device/printer_port.h"
#include "dialog/prompts.h"
#include "sender/printer_fault.h"
#include "sender/profile_support.h"
#include "sender/sample_text.h"

namespace sender {

namespace {

constexpr std::string_view kNotReadyHeading =
    "Error prior initializing Diconix, program module alustus_diconix";
constexpr std::string_view kInitHeading = " I/O Diconix initialization";
constexpr std::string_view kFontOrigin =
    "Error setting Diconix font, program module aseta_font_diconix";
constexpr std::string_view kSpacingOrigin =
    "Error setting Diconix spacing, program module valikko_rivivali_diconix";
constexpr std::string_view kSampleOrigin = "Error origin: program module koeteksti_diconix";
constexpr std::string_view kSpacingQuestion = "SPACING (100x) 75/80/90/100/125/138/150/175/200";

constexpr std::string_view kAdvice[] = {
    "As Diconix is a parallel printer, it must be attached to the printer port.",
    "This program uses Diconix 150 EPSON Mode.",
    "Therefore, emulation dip switch 6 must be set on.",
};

// Linear search by menu number; any number outside the table, such as 0 or the sample choice 7,
// gives nullptr.
const DiconixFont* find_font(int number) {
  for (const DiconixFont& font : kDiconixFonts)
    if (font.number == number) return &font;
  return nullptr;
}

// Fonts 1 to 4 are narrow enough for the date, the second department and
// the contact tail; 5 and 6 get the short lines.
SampleLayout sample_layout(const DiconixFont& font) {
  bool wide = font.number <= 4;
  // The last field follows wide: fonts 1 to 4 get 80 and fonts 5 and 6 get 68. For example, font 5
  // gives {68, false, 14, '\xCD', 68}.
  return SampleLayout{font.ruler_width, wide, 14, '\xCD', wide ? 80 : 68};
}

bool prepare_with_settings(dialog::Session& session, ProfileSettings& settings) {
  // The three settings are updated in place, so the answers given for one file become the defaults
  // shown for the next.
  return prepare_diconix(session, settings.font_number, settings.use_default_spacing,
                         settings.spacing);
}

}  // namespace

bool prepare_diconix(dialog::Session& session, int& font_number, char& use_default_spacing,
                     int& spacing) {
  // True means the user aborted, so the menus are skipped and the settings stay unchanged.
  if (advise_and_initialise(session, kAdvice, &alustus_diconix)) return true;
  choose_font_diconix(session, font_number);
  valikko_rivivali_diconix(session, use_default_spacing, spacing);
  return false;
}

bool alustus_diconix(dialog::Session& session) {
  return reset_when_ready(session, kNotReadyHeading, kInitHeading);
}

void aseta_font_diconix(dialog::Session& session, int number) {
  const DiconixFont* font = find_font(number);
  // An unknown number sends nothing, not even the ESC.
  if (!font) return;
  // The ESC goes alone so that a refused byte can be retried through the fault dialog. A failure
  // in the rest of the command is not retried.
  send_until_taken(session, "\x1B", kHeadingPrinting, kFontOrigin);
  device::write_printer_checked(session.host, font->rest);
  session.console->delay_ms(500);
}

void choose_font_diconix(dialog::Session& session, int& font_number) {
  device::Console& console = *session.console;
  for (;;) {
    console.write_line("FONTS:");
    for (const DiconixFont& font : kDiconixFonts) console.write_line(font.menu_text);
    console.write_line(kDiconixSampleItem);
    // Answers must lie between 1 and 7. The current font is the default, so Enter keeps it.
    int choice = dialog::ask_number_in_range(session, "CHOOSE", 1, kDiconixSampleChoice,
                                             static_cast<int16_t>(font_number));
    // A choice from 1 to 6 is sent before it is stored. Choice 7 prints the samples and loops back
    // to the menu with the default unchanged.
    if (choice != kDiconixSampleChoice) {
      aseta_font_diconix(session, choice);
      font_number = choice;
      return;
    }
    koeteksti_diconix(session);
  }
}

void valikko_rivivali_diconix(dialog::Session& session, char& use_default_spacing, int& spacing) {
  ask_line_spacing(session, kDiconixSpacings, kSpacingQuestion, kHeadingPrinting, kSpacingOrigin,
                   use_default_spacing, spacing);
}

void koeteksti_diconix(dialog::Session& session) {
  for (const DiconixFont& font : kDiconixFonts)
    send_block_until_taken(session, sample_text(kDiconixTexts, sample_layout(font)) + "\x1B@",
                           kHeadingPrinting, kSampleOrigin, &aseta_font_diconix, font.number);
}

const SenderProgram kSendInk{
    kDiconixTexts,
    ProfileSettings{10, 5, 'Y', 100, false},
    &prepare_with_settings,
    &alustus_diconix,
    &kDiconixWriter,
    30000,
    false,
    dialog::ProgramRules{false},
};

}  // namespace sender
