// The fixed texts with which a text sender introduces itself: the banner on
// screen rows 1 to 3, the usage text (two or more command-line arguments)
// and the help screens (the single argument "?").
//
// The texts are built as lists of lines by pure functions so that the
// driver chooses where they go: the help and usage texts go to standard
// output (redirectable), except SENDINK's usage text, which goes to the
// console as it always did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/console.h"
#include "device/short_text.h"

namespace sender {

// How a program's usage text and help screens are laid out; the three
// senders grew three different layouts and keep them.
enum class TextLayout {
  kGabriele,  // SENDWHL
  kDiconix,   // SENDINK
  kDaisy,     // SENDBUB
};

struct SenderTexts {
  std::string_view program_name = "";   // "SENDWHL"
  std::string_view display_title = "";  // "Text sender for Gabriele 8008"
  std::string_view version = "1.2a";
  std::string_view date = "10-Jul-90";
  // First line of the help description.
  std::string_view program_line = "";
  TextLayout layout = TextLayout::kGabriele;
};

// The maker's lines. They name the Platen project and send the reader to
// the README; they name no person, address or telephone number.
inline constexpr std::string_view kMakerNotice = ", the Platen project";
inline constexpr std::string_view kMakerContact = "Questions and reports: see README.md";
inline constexpr std::string_view kMakerDepartment =
    "Platen: old office printers on a modern terminal";

// The contact lines of the printed font and density samples.
inline constexpr std::string_view kSampleDepartment = "Platen text senders";
inline constexpr std::string_view kSampleSecondDepartment = " and mode tuners";
inline constexpr std::string_view kSampleInstitution = "The Platen project";
inline constexpr std::string_view kSampleAddress = "Contact: see README.md";
inline constexpr std::string_view kSampleAddressTail = "Reports: README.md";

// Rows 1 to 3: title, version and notice; contact line and date (the date
// right-aligned in 18 columns); 80 double rule characters. Written through
// the console at the cursor in the current colours, no line end after the
// rule.
void write_banner(device::Console& console, const SenderTexts& texts);

// The usage text, one entry per line.
std::vector<std::string> usage_lines(const SenderTexts& texts);
// The help screens after the cleared screen, one entry per line.
std::vector<std::string> help_lines(const SenderTexts& texts);

// The lines joined, each followed by the host's line end, for standard
// output.
std::string as_stdout_text(const std::vector<std::string>& lines);

}  // namespace sender
