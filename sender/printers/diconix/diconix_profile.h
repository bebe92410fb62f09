// The printer profile of SENDINK for the Diconix 150 ink-jet printer in its
// Epson emulation: the advice, the reset, the fonts menu with its sample
// and the line spacing menu. The line writer is the core's
// (kDiconixWriter, line_writer.h).
#pragma once

#include <string_view>

#include "dialog/session.h"
#include "sender/profile_support.h"
#include "sender/sender_program.h"

namespace sender {

inline constexpr SenderTexts kDiconixTexts{"SENDINK",
                                           "Text sender for Diconix",
                                           "1.2a",
                                           "10-Jul-90",
                                           "Prints text files to Diconix parallel inkjet printer.",
                                           TextLayout::kDiconix};

// A font of the fonts menu. The command is ESC "!" mode ESC selector; the
// selector "0" sets 1/8 inch line spacing, "2" 1/6 inch. `rest` is what
// follows the first ESC.
struct DiconixFont {
  int number = 0;
  std::string_view menu_text = "";
  std::string_view rest = "";
  int ruler_width = 80;  // of the font sample
};
inline constexpr DiconixFont kDiconixFonts[] = {
    {1, " 1) Elite, Condensed",
     "!\x04\x1B"
     "0",
     132},
    {2, " 2) Elite, Condensed, Emphasized",
     "!\x0C\x1B"
     "0",
     132},
    {3, " 3) Elite",
     "!\x01\x1B"
     "2",
     80},
    {4, " 4) Elite, Emphasized",
     "!\x08\x1B"
     "2",
     80},
    {5, " 5) Wide condensed",
     "!\x24\x1B"
     "2",
     68},
    {6, " 6) Wide condensed, Emphasized",
     "!\x2C\x1B"
     "2",
     68},
};
inline constexpr std::string_view kDiconixSampleItem =
    " 7) Sample text to printer to demonstrate the fonts";
inline constexpr int kDiconixSampleChoice = 7;

// The values of the "SPACING" question: ESC "0" (1/8 inch), ESC "2" (1/6
// inch) or ESC "3" n with n = value x 0.48, the fraction dropped.
inline constexpr LineSpacing kDiconixSpacings[] = {
    {75, "0"},      {80, "3\x26"},  {90, "3\x2B"},  {100, "2"},     {125, "3\x3C"},
    {138, "3\x42"}, {150, "3\x48"}, {175, "3\x54"}, {200, "3\x60"},
};

// The advice, `alustus_diconix` until it succeeds or the user gives up
// (true: aborted), then the fonts and line spacing menus.
bool prepare_diconix(dialog::Session& session, int& font_number, char& use_default_spacing,
                     int& spacing);

// Status test (after 1000 ms), then the reset ESC "@" (tested). True
// (error) when the printer was not ready or did not take the reset; the
// status or the fault is reported, nothing is asked.
bool alustus_diconix(dialog::Session& session);

// Sends font `number` (1..6): ESC until taken (the fault dialog; ESC there
// ends the program), the rest checked, then a pause of 500 ms.
void aseta_font_diconix(dialog::Session& session, int number);

// The fonts menu and "CHOOSE"; 7 prints the sample and shows the menu
// again. The font chosen is sent and stored.
void choose_font_diconix(dialog::Session& session, int& font_number);

// "USE DEFAULT LINE SPACING"; on no, "SPACING (100x) ..." until a value of
// the table, which is sent and stored.
void valikko_rivivali_diconix(dialog::Session& session, char& use_default_spacing, int& spacing);

// The sample of fonts 1 to 6, each block followed by the reset.
void koeteksti_diconix(dialog::Session& session);

// SENDINK's program record.
extern const SenderProgram kSendInk;

}  // namespace sender
