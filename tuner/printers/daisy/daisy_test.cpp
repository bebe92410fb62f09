// TUNEBUB as a whole program on the fake platform: the bytes of every
// item, the first highlights, the one-item Misc menu, the bar letters and
// the way its number entry reads keys.
#include "tuner/printers/daisy/daisy.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tuner/tuner_test_support.h"
#include "tuner/windows.h"

namespace tuner {
namespace {

constexpr uint8_t kSelection = 0x71;  // blue on light grey
constexpr uint8_t kMenu = 0x1F;       // white on blue

// TUNEBUB over its own fake platform, its screen kept after the run.
struct Tunebub : testing::TunerHarness {
  int run() { return TunerHarness::run(kDaisyProfile); }
  // Runs until the program waits for a key the script does not have; the
  // screen is then as the user sees it at that moment.
  void run_until_script_ends() { EXPECT_EQ(run(), testing::kStillRunning); }
  // Opens a pull-down by its bar letter and chooses its item `item`.
  void choose(char bar_letter, int item) {
    keys(std::string(1, bar_letter)).enter().key(kScanPgUp);
    for (int i = 1; i < item; ++i) key(kScanDown);
    enter();
  }
};

struct ItemCase {
  char bar_letter = 0;
  int item = 0;
  std::string_view text{};
  std::string_view bytes{};
};

constexpr ItemCase kItems[] = {
    {'s', 1, " 75 ", "\x1b\x33\x1b"},  // the second 27 is the step count
    {'s', 2, " 80 ", "\x1b\x33\x1c"},
    {'s', 3, " 90 ", "\x1b\x33\x20"},
    {'s', 4, "100 ", "\x1b\x32"},
    {'s', 5, "125 ", "\x1b\x33\x2d"},
    {'s', 6, "138 ", "\x1b\x33\x32"},
    {'s', 7, "150 ", "\x1b\x33\x36"},
    {'s', 8, "175 ", "\x1b\x33\x3f"},
    {'s', 9, "188 ", "\x1b\x33\x44"},
    {'s', 10, "200 ", "\x1b\x33\x48"},
    {'f', 1, "Condensed", "\x1b\x40\x0f"},
    {'f', 2, "Normal draft", "\x1b\x40\x1b\x49\x01"},
    {'f', 3, "Normal NLQ", "\x1b\x40\x1b\x49\x02"},
    {'f', 4, "Enlarged", "\x1b\x40\x1b\x49\x01\x0f\x1b\x57\x01"},
    {'m', 1, "Reset", "\x1b\x40"},
};

TEST(Tunebub, EveryItemSendsExactlyItsBytes) {
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(std::string("item \"") + std::string(c.text) + "\"");
    Tunebub t;
    t.choose(c.bar_letter, c.item);
    t.alt_x();
    EXPECT_EQ(t.run(), 0);
    EXPECT_EQ(t.printed(), c.bytes);
    EXPECT_EQ(t.fake.terminal.bells, 0);
  }
}

TEST(Tunebub, EveryPulldownItemHasAnActionAndFitsItsFrame) {
  for (const DispatchEntry& entry : kDaisyProfile.dispatch) {
    if (entry.window == 0) continue;
    const MenuWindow& menu = kDaisyProfile.window(entry.window);
    SCOPED_TRACE(std::string(entry.bar_item));
    ASSERT_EQ(entry.actions.size(), static_cast<size_t>(menu.item_count));
    EXPECT_EQ(menu.frame.bottom - menu.frame.top - 1, menu.item_count);
    for (int i = 0; i < menu.item_count; ++i) {
      const std::string_view text = menu.items[static_cast<size_t>(i)];
      EXPECT_EQ(entry.actions[static_cast<size_t>(i)].item, text);
      EXPECT_EQ(entry.actions[static_cast<size_t>(i)].kind, ActionKind::kFixed) << text;
      EXPECT_LE(static_cast<int>(text.size()), menu.frame.right - menu.frame.left - 1) << text;
    }
  }
}

// Item i of a pull-down with frame (l, t, r, b) starts at (l+1, t+i).
TEST(Tunebub, PulldownsFirstOpenOnTheirInitialItems) {
  struct Case {
    char bar_letter = 0;
    int left = 0;
    int top = 0;
    int initial = 0;
    int count = 0;
  };
  for (Case c : {Case{'s', 1, 4, 4, 10}, Case{'f', 15, 4, 3, 4}, Case{'m', 32, 4, 1, 1}}) {
    SCOPED_TRACE(std::string("bar letter ") + c.bar_letter);
    Tunebub t;
    t.keys(std::string(1, c.bar_letter)).enter();
    t.run_until_script_ends();
    for (int i = 1; i <= c.count; ++i)
      EXPECT_EQ(t.attribute(c.left + 1, c.top + i), i == c.initial ? kSelection : kMenu)
          << "item " << i << "\n" << t.dump();
  }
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

TEST(Tunebub, BarLetterMMovesToMiscWithoutOpeningIt) {
  for (char letter : {'m', 'M'}) {
    SCOPED_TRACE(std::string("letter ") + letter);
    Tunebub t;
    t.keys(std::string(1, letter));
    t.run_until_script_ends();
    EXPECT_TRUE(t.selected(30, 2, 4)) << t.dump();  // "Misc", third bar item
    EXPECT_EQ(t.attribute(3, 2), kMenu);             // "Spacing" no longer
    EXPECT_EQ(t.row(4), "") << t.dump();
  }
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
