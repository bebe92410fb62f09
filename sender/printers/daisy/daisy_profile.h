// The printer profile of SENDBUB for the Daisy bubble-jet printer: the
// advice, the reset, the fonts menu with its sample and the double pass of
// font 6, and the line spacing menu. The line writer is the core's
// (kDaisyWriter, line_writer.h) with the double pass.
#pragma once

#include <string_view>

#include "dialog/session.h"
#include "sender/profile_support.h"
#include "sender/sender_program.h"

namespace sender {

inline constexpr SenderTexts kDaisyTexts{"SENDBUB",
                                         "Text sender for Daisy",
                                         "1.2a",
                                         "10-Jul-90",
                                         "Prints text files to Daisy Bubble parallel Jet Printer.",
                                         TextLayout::kDaisy};

// A font of the fonts menu: every command starts with the reset ESC "@";
// `rest` is what follows it (nothing for font 2, the reset alone).
struct DaisyFont {
  int number = 0;
  std::string_view menu_text = "";
  std::string_view rest = "";
  int ruler_width = 80;  // of the font sample
};
inline constexpr DaisyFont kDaisyFonts[] = {
    {1, " 1) Condensed", "\x0F", 132},
    {2, " 2) Normal, draft", "", 80},
    {3, " 3) Normal, NLQ", "\x1BI\x02", 80},
    {4, " 4) Condensed-enlarged", "\x1BI\x01\x0F\x1BW\x01", 66},
};
inline constexpr std::string_view kDaisySampleItem =
    " 5) Sample text to printer to demonstrate the fonts";
inline constexpr std::string_view kDaisyDoublePassItem = " 6) Normal, double pass NLQ";
inline constexpr int kDaisySampleChoice = 5;
inline constexpr int kDaisyDoublePassChoice = 6;
// Font 6 prints with the bytes of font 3, every row twice.
inline constexpr int kDaisyDoublePassFont = 3;

// The values of the "SPACING" question: ESC "2" (1/6 inch) or ESC "3" n
// with n from a fixed table, roughly value x 0.36 (75 gives n = 27, the
// code of ESC, sent as the parameter).
inline constexpr LineSpacing kDaisySpacings[] = {
    {75, "3\x1B"},  {80, "3\x1C"},  {90, "3\x20"},  {100, "2"},     {125, "3\x2D"},
    {138, "3\x32"}, {150, "3\x36"}, {175, "3\x3F"}, {188, "3\x44"}, {200, "3\x48"},
};

// The advice, `alustus_daisy` until it succeeds or the user gives up
// (true: aborted), then the fonts and line spacing menus.
bool prepare_daisy(dialog::Session& session, int& font_number, char& use_default_spacing,
                   int& spacing, bool& double_pass);

// Status test (after 1000 ms), then the reset ESC "@" (tested). True
// (error) when the printer was not ready or did not take the reset.
bool alustus_daisy(dialog::Session& session);

// Sends font `number` (1..4): the reset until taken (the fault dialog; ESC
// there ends the program), the rest checked, then a pause of 500 ms.
void aseta_font_daisy(dialog::Session& session, int number);

// The fonts menu and "CHOOSE"; 5 prints the sample and shows the menu
// again; 6 sends font 3 and sets `double_pass`. Every run of the menu
// clears `double_pass` first.
void choose_font_daisy(dialog::Session& session, int& font_number, bool& double_pass);

// "USE DEFAULT LINE SPACING"; on no, "SPACING (100x) ..." until a value of
// the table, which is sent and stored.
void valikko_rivivali_daisy(dialog::Session& session, char& use_default_spacing, int& spacing);

// The sample of fonts 1 to 4, each block followed by the reset.
void font_sample_daisy(dialog::Session& session);

// SENDBUB's program record.
extern const SenderProgram kSendBub;

}  // namespace sender
