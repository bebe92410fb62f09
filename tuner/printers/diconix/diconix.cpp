#include "tuner/printers/diconix/diconix.h"

#include <cstdint>

#include "device/short_text.h"

namespace tuner {
namespace {

// The line spacing in per cent of 1/6 inch. 1/8 and 1/6 inch have their
// own commands; every other spacing is ESC "3" and a step count, 48 steps
// making 1/6 inch, rounded to the nearest step.
constexpr ItemAction kSpacing[] = {
    fixed_command(" 60 ", "\x1b" "3" "\x1d"),  // 29 steps
    fixed_command(" 75 ", "\x1b" "0"),         // 1/8 inch
    fixed_command(" 80 ", "\x1b" "3" "\x26"),  // 38 steps
    fixed_command(" 90 ", "\x1b" "3" "\x2b"),  // 43 steps
    fixed_command("100 ", "\x1b" "2"),         // 1/6 inch
    fixed_command("125 ", "\x1b" "3" "\x3c"),  // 60 steps
    fixed_command("138 ", "\x1b" "3" "\x42"),  // 66 steps
    fixed_command("150 ", "\x1b" "3" "\x48"),  // 72 steps
    fixed_command("175 ", "\x1b" "3" "\x54"),  // 84 steps
    fixed_command("200 ", "\x1b" "3" "\x60"),  // 96 steps
};

// ESC "!" and the print-mode byte: 1 elite, 4 condensed, 8 emphasised,
// 32 double width. No line spacing goes with them.
constexpr ItemAction kFonts[] = {
    fixed_command("Elite cond", "\x1b" "!" "\x04"),
    fixed_command("Elite cond emp", "\x1b" "!" "\x0c"),
    fixed_command("Elite norm", "\x1b" "!" "\x01"),
    fixed_command("Elite norm emp", "\x1b" "!" "\x08"),
    fixed_command("Wide", "\x1b" "!" "\x24"),
    fixed_command("Wide emp", "\x1b" "!" "\x2c"),
};

// The printer takes the digit characters here, not the numbers 0..2.
constexpr ItemAction kStyle[] = {
    fixed_command("Draft font", "\x1b" "x" "0"),
    fixed_command("Quality font", "\x1b" "x" "1"),
    fixed_command("Script font", "\x1b" "x" "2"),
};

// The margin column goes out as one raw byte, so 0 is a real byte 0.
device::ShortText left_margin_command(int32_t column) {
  device::ShortText command = "\x1b" "l";
  command.push_back(static_cast<char>(static_cast<uint8_t>(column)));
  return command;
}

constexpr int32_t kLeftMarginHighest = 83;

constexpr ItemAction kMisc[] = {
    fixed_command("Reset", "\x1b" "@"),
    fixed_command("Double-strike on", "\x1b" "G"),
    fixed_command("Double-strike off", "\x1b" "H"),
    number_item("Left-margin", 0, kLeftMarginHighest, left_margin_command),
};

constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 5, {"Spacing", "Fonts", "sTyle", "Misc", "Quit"}, 1},
    {{1, 4, 7, 15},
     10,
     {" 60 ", " 75 ", " 80 ", " 90 ", "100 ", "125 ", "138 ", "150 ", "175 ", "200 "},
     5},
    {{11, 4, 27, 11},
     6,
     {"Elite cond", "Elite cond emp", "Elite norm", "Elite norm emp", "Wide", "Wide emp"},
     4},
    {{25, 4, 40, 8}, 3, {"Draft font", "Quality font", "Script font"}, 1},
    {{37, 4, 56, 9}, 4, {"Reset", "Double-strike on", "Double-strike off", "Left-margin"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
static_assert(valid_menu_table(kWindows));

constexpr DispatchEntry kDispatch[] = {
    {"Spacing", 2, kSpacing},
    {"Fonts", 3, kFonts},
    {"sTyle", 4, kStyle},
    {"Misc", 5, kMisc},
    quit_entry(),
};

}  // namespace

const TunerProfile kDiconixProfile{
    "Mode tuner for Diconix printer", "1.4", "20-Jun-92", "TUNEINK", kWindows, kDispatch, {}};

}  // namespace tuner
