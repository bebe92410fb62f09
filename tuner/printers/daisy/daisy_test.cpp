// TUNEBUB as a whole program on the fake platform: its screens, the bytes
// of every item, the one-item Misc menu and the way its number entry reads
// keys.
#include "tuner/printers/daisy/daisy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tuner/printers/profile_test_support.h"
#include "tuner/windows.h"

namespace tuner {
namespace {

using testing::ItemCase;

// TUNEBUB on the fake platform, its screen kept after the run.
struct Tunebub : testing::ProfileHarness {
  Tunebub() : ProfileHarness(kDaisyProfile) {}
};

const testing::ProfileLook kLook{
    "Mode tuner for Daisy",
    "1.4",
    "20-Jun-92",
    "TUNEBUB",
    {"Spacing", "Fonts", "Misc", "Quit"},
    "SFMQ",
    {
        {'s',
         {1, 4, 7, 15},
         {" 75 ", " 80 ", " 90 ", "100 ", "125 ", "138 ", "150 ", "175 ", "188 ", "200 "},
         4},
        {'f', {15, 4, 31, 9}, {"Condensed", "Normal draft", "Normal NLQ", "Enlarged"}, 3},
        {'m', {32, 4, 40, 6}, {"Reset"}, 1},
    },
    {30, 11, 36, 13},
};

TEST(Tunebub, MenusTitleAndProgramDataAsDrawn) {
  testing::expect_program_as_drawn(kLook, kDaisyProfile);
}

constexpr ItemCase kItems[] = {
    {'s', 1, " 75 ", "", "\x1b\x33\x1b"},  // the second 27 is the step count
    {'s', 2, " 80 ", "", "\x1b\x33\x1c"},
    {'s', 3, " 90 ", "", "\x1b\x33\x20"},
    {'s', 4, "100 ", "", "\x1b\x32"},
    {'s', 5, "125 ", "", "\x1b\x33\x2d"},
    {'s', 6, "138 ", "", "\x1b\x33\x32"},
    {'s', 7, "150 ", "", "\x1b\x33\x36"},
    {'s', 8, "175 ", "", "\x1b\x33\x3f"},
    {'s', 9, "188 ", "", "\x1b\x33\x44"},
    {'s', 10, "200 ", "", "\x1b\x33\x48"},
    {'f', 1, "Condensed", "", "\x1b\x40\x0f"},
    {'f', 2, "Normal draft", "", "\x1b\x40\x1b\x49\x01"},
    {'f', 3, "Normal NLQ", "", "\x1b\x40\x1b\x49\x02"},
    {'f', 4, "Enlarged", "", "\x1b\x40\x1b\x49\x01\x0f\x1b\x57\x01"},
    {'m', 1, "Reset", "", "\x1b\x40"},
};

TEST(Tunebub, EveryItemSendsExactlyItsBytes) {
  testing::expect_items_send(kLook, kDaisyProfile, kItems);
}

// No item of TUNEBUB asks for a number.
TEST(Tunebub, EveryItemIsAFixedCommand) {
  for (const DispatchEntry& entry : kDaisyProfile.dispatch)
    for (const ItemAction& action : entry.actions)
      EXPECT_EQ(action.kind, ActionKind::kFixed) << action.item;
}

TEST(Tunebub, FirstEnterSendsTheInitialItem) {
  struct Case {
    char bar_letter = 0;
    std::string_view bytes{};
  };
  for (Case c : {Case{'s', "\x1b\x32"}, Case{'f', "\x1b\x40\x1b\x49\x02"}}) {
    SCOPED_TRACE(std::string("bar letter ") + c.bar_letter);
    Tunebub t;
    t.keys(std::string(1, c.bar_letter)).enter().enter();
    t.alt_x();
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.printed(), c.bytes);
  }
}

TEST(Tunebub, MiscHasOnlyResetAndMovesNowhere) {
  Tunebub t;
  t.keys("m").enter().key(kScanDown).key(kScanEnd).key(kScanPgDn).key(kScanUp).key(kScanHome);
  t.run_until_script_ends();
  EXPECT_TRUE(t.selected(33, 5, 5)) << t.dump();
  EXPECT_EQ(t.row(6).substr(31, 9), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC") << t.dump();
  EXPECT_EQ(t.row(7), "");
}

// No TUNEBUB item asks for a number, but its entry window keeps the
// program's own key rules: typed-ahead keys stay, an extended key never
// cancels.
struct TunebubEntry : testing::TunerHarness {
  NumberEntry read() {
    session = make_session(console, kDaisyProfile);
    menu_colours(console);
    return read_number(session, kDaisyProfile.number_window());
  }
};

TEST(Tunebub, NumberEntryKeepsTypedAheadKeys) {
  TunebubEntry t;
  t.fake.terminal.type_at(0, "4");
  t.keys("2\r");
  NumberEntry entry = t.read();
  EXPECT_FALSE(entry.cancelled);
  EXPECT_EQ(entry.value, 42);
}

TEST(Tunebub, NumberEntryExtendedKeyOnlyBeeps) {
  TunebubEntry t;
  t.key(27).keys("5\r");
  NumberEntry entry = t.read();
  EXPECT_FALSE(entry.cancelled);
  EXPECT_EQ(entry.value, 5);
  EXPECT_EQ(t.fake.terminal.bells, 1);
}

}  // namespace
}  // namespace tuner
