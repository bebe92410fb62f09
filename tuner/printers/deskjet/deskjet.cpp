/*
 * Builds the TUNEDJ profile from a table of PCL commands per pull-down, number items that turn an
 * entered value into a PCL sequence, and a custom item that prints a test page. A window table and
 * a dispatch table tie each bar item to its pull-down window and its action list. Each action list
 * runs in the same order as its window's items, so item i of window 4 triggers kMargins[i-1].
 */
#include "tuner/printers/deskjet/deskjet.h"

#include <string>

#include "tuner/commands.h"

namespace tuner {

namespace {

using namespace std::literals;

// ESC followed by the text, as one PCL sequence.
#define PCL(text) "\x1b" text

// Page orientation, spacing, pitch, height, style, stroke weight, typeface.
// clang-format off
constexpr ItemAction kFonts[] = {
    fixed_command("Courier norm",
                  PCL("&l0O") PCL("(s0P") PCL("(s10H") PCL("(s12V") PCL("(s0S") PCL("(s0B") PCL("(s3T")),
    fixed_command("Courier large",
                  PCL("&l0O") PCL("(s0P") PCL("(s5H") PCL("(s12V") PCL("(s0S") PCL("(s0B") PCL("(s3T")),
    fixed_command("Courier small",
                  PCL("&l0O") PCL("(s0P") PCL("(s16.67H") PCL("(s6V") PCL("(s0S") PCL("(s0B") PCL("(s3T")),
    fixed_command("Courier tiny",
                  PCL("&l0O") PCL("(s0P") PCL("(s20H") PCL("(s6V") PCL("(s0S") PCL("(s0B") PCL("(s3T")),
    fixed_command("Courier italic",
                  PCL("&l0O") PCL("(s0P") PCL("(s10H") PCL("(s12V") PCL("(s1S") PCL("(s0B") PCL("(s3T")),
    fixed_command("Letter Gothic",
                  PCL("&l0O") PCL("(s0P") PCL("(s12H") PCL("(s12V") PCL("(s0S") PCL("(s0B") PCL("(s4101T")),
    fixed_command("Gothic small",
                  PCL("&l0O") PCL("(s0P") PCL("(s24H") PCL("(s6V") PCL("(s0S") PCL("(s0B") PCL("(s4101T")),
    fixed_command("CG Times",
                  PCL("&l0O") PCL("(s1P") PCL("(s12V") PCL("(s0S") PCL("(s0B") PCL("(s6T")),
};
// clang-format on

// Lines per inch.
constexpr ItemAction kLinespacing[] = {
    fixed_command(" 9", PCL("&l9D")), fixed_command(" 8", PCL("&l8D")),
    fixed_command(" 6", PCL("&l6D")), fixed_command(" 4", PCL("&l4D")),
    fixed_command(" 3", PCL("&l3D")), fixed_command(" 2", PCL("&l2D")),
};

// ESC + head + the value in decimal + tail.
device::ShortText pcl_number(std::string_view head, int32_t value, char tail) {
  // The std::string literal lets the pieces be appended in place; std::to_string writes no leading
  // zeros or plus sign, so page_length(60) gives ESC "&l60P" and an entered "07" for Top Margin
  // becomes ESC "&l7E".
  return "\x1b"s.append(head).append(std::to_string(value)) + tail;
}
device::ShortText page_length(int32_t lines) { return pcl_number("&l", lines, 'P'); }
device::ShortText left_margin(int32_t column) { return pcl_number("&a", column, 'L'); }
device::ShortText right_margin(int32_t column) { return pcl_number("&a", column, 'M'); }
device::ShortText top_margin(int32_t lines) { return pcl_number("&l", lines, 'E'); }

// Each number item carries its accepted range: Page Length takes 1 to 63, so 0 and 64 are refused
// with a beep and nothing is sent for them.
constexpr ItemAction kMargins[] = {
    number_item("Page Length", 1, 63, page_length),
    fixed_command("Perf Skip On", PCL("&l1L")),
    fixed_command("Perf Skip Off", PCL("&l0L")),
    number_item("Left Margin", 0, 83, left_margin),
    number_item("Right Margin", 0, 132, right_margin),
    number_item("Top Margin", 0, 50, top_margin),
};

// The first item chains a reset with three more sequences, 16 bytes in all.
constexpr ItemAction kMisc[] = {
    fixed_command("Jorm's defaults", PCL("E") PCL("&l0L") PCL("&a5L") PCL("(1Q")),
    fixed_command("Draft Quality", PCL("(s1Q")),
    fixed_command("Letter Quality", PCL("(s2Q")),
    fixed_command("Reset", PCL("E")),
    fixed_command("Wrap on", PCL("&s0C")),
    fixed_command("Wrap off", PCL("&s1C")),
    fixed_command("Text Scale off", PCL("&k5W")),
    fixed_command("Text Scale on", PCL("&k6W")),
    fixed_command("Eject Page", PCL("&l0H")),
};

#undef PCL

// Runs send_command on the page built from kDeskJetTestLines, which fits within the 255-character
// limit.
void print_test_page(TunerSession& session) {
  send_command(session, deskjet_test_page(kDeskJetTestLines));
}

constexpr ItemAction kTest[] = {
    custom_item("Print Test", print_test_page),
    fixed_command("Linefeed", "\r\n"),
    fixed_command("Formfeed", "\f"),
};

// Window 1 is the bar, windows 2 to 6 are the pull-downs in bar order and window 7 is the number
// entry with no items. The last field is the item current at the start, so Linespacing opens on "
// 6".
constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 6, {"Linespacing", "Fonts", "marGins", "Misc", "Test", "Quit"}, 1},
    {{1, 4, 5, 11}, 6, {" 9", " 8", " 6", " 4", " 3", " 2"}, 3},
    {{11, 4, 27, 13},
     8,
     {"Courier norm", "Courier large", "Courier small", "Courier tiny", "Courier italic",
      "Letter Gothic", "Gothic small", "CG Times"},
     1},
    {{25, 4, 40, 11},
     6,
     {"Page Length", "Perf Skip On", "Perf Skip Off", "Left Margin", "Right Margin", "Top Margin"},
     1},
    {{42, 4, 59, 14},
     9,
     {"Jorm's defaults", "Draft Quality", "Letter Quality", "Reset", "Wrap on", "Wrap off",
      "Text Scale off", "Text Scale on", "Eject Page"},
     1},
    {{56, 4, 68, 8}, 3, {"Print Test", "Linefeed", "Formfeed"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
static_assert(valid_menu_table(kWindows));

// Each entry gives the bar text, its pull-down window and the action list; the window numbers
// follow kWindows, and quit_entry closes the table.
constexpr DispatchEntry kDispatch[] = {
    {"Linespacing", 2, kLinespacing},
    {"Fonts", 3, kFonts},
    {"marGins", 4, kMargins},
    {"Misc", 5, kMisc},
    {"Test", 6, kTest},
    quit_entry(),
};

}  // namespace

// The ruler and its CR LF take 68 characters. Four lines of 45, 45, 45 and 44 plus their CR LFs
// bring the page to exactly 255, so short_text keeps it whole.
device::ShortText deskjet_test_page(std::span<const std::string_view> lines) {
  std::string page(66, '.');
  page += "\r\n";
  for (std::string_view line : lines) page.append(line).append("\r\n");
  return device::short_text(page);
}

// The empty braces take the default ReadNumberRules, unlike Daisy's {false, false}.
const TunerProfile kDeskJetProfile{
    "Mode tuner for HP DeskJet 500", "1.0", "20-Jun-92", "TUNEDJ", kWindows, kDispatch, {},
};

}  // namespace tuner
