#include "tuner/printers/daisy/daisy.h"

namespace tuner {
namespace {

// The line spacing in per cent of 1/6 inch: 1/6 inch has its own command,
// every other spacing is ESC "3" and a step count, 36 steps making 1/6
// inch. For " 75 " that count is 27, the same byte as ESC.
constexpr ItemAction kSpacing[] = {
    fixed_command(" 75 ", "\x1b" "3" "\x1b"),  // 27 steps
    fixed_command(" 80 ", "\x1b" "3" "\x1c"),  // 28 steps
    fixed_command(" 90 ", "\x1b" "3" "\x20"),  // 32 steps
    fixed_command("100 ", "\x1b" "2"),         // 1/6 inch
    fixed_command("125 ", "\x1b" "3" "\x2d"),  // 45 steps
    fixed_command("138 ", "\x1b" "3" "\x32"),  // 50 steps
    fixed_command("150 ", "\x1b" "3" "\x36"),  // 54 steps
    fixed_command("175 ", "\x1b" "3" "\x3f"),  // 63 steps
    fixed_command("188 ", "\x1b" "3" "\x44"),  // 68 steps
    fixed_command("200 ", "\x1b" "3" "\x48"),  // 72 steps
};

// Every font starts from a reset (ESC "@"), so a font choice also drops an
// earlier line spacing. SI (15) is condensed print, ESC "I" 1 or 2 draft or
// letter quality, ESC "W" 1 double width; "Enlarged" keeps the condensed
// code with double width, as the printer wants it.
constexpr ItemAction kFonts[] = {
    fixed_command("Condensed", "\x1b" "@" "\x0f"),
    fixed_command("Normal draft", "\x1b" "@" "\x1b" "I" "\x01"),
    fixed_command("Normal NLQ", "\x1b" "@" "\x1b" "I" "\x02"),
    fixed_command("Enlarged", "\x1b" "@" "\x1b" "I" "\x01" "\x0f" "\x1b" "W" "\x01"),
};

constexpr ItemAction kMisc[] = {
    fixed_command("Reset", "\x1b" "@"),
};

constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 4, {"Spacing", "Fonts", "Misc", "Quit"}, 1},
    {{1, 4, 7, 15},
     10,
     {" 75 ", " 80 ", " 90 ", "100 ", "125 ", "138 ", "150 ", "175 ", "188 ", "200 "},
     4},
    {{15, 4, 31, 9}, 4, {"Condensed", "Normal draft", "Normal NLQ", "Enlarged"}, 3},
    {{32, 4, 40, 6}, 1, {"Reset"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
static_assert(valid_menu_table(kWindows));

constexpr DispatchEntry kDispatch[] = {
    {"Spacing", 2, kSpacing},
    {"Fonts", 3, kFonts},
    {"Misc", 4, kMisc},
    quit_entry(),
};

// No flush before a number entry, and an extended key only beeps.
constexpr ReadNumberRules kReadNumber{false, false};

}  // namespace

const TunerProfile kDaisyProfile{
    "Mode tuner for Daisy", "1.4", "20-Jun-92", "TUNEBUB", kWindows, kDispatch, kReadNumber};

}  // namespace tuner
