// Test support shared by the three tuner profiles: each test file writes
// down how its program must look and what every item must send, and these
// checks run the whole program on the fake platform against that.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tuner/profile.h"
#include "tuner/tuner_test_support.h"

namespace tuner::testing {

inline constexpr uint8_t kSelectionAttribute = 0x71;  // blue on light grey
inline constexpr uint8_t kMenuAttribute = 0x1F;       // white on blue
inline constexpr uint8_t kHotKeyAttribute = 0x1E;     // yellow on blue

// One pull-down as the user must see it the first time it opens.
struct PullDownLook {
  char bar_letter = 0;  // the bar's hot-key letter that leads to it
  WindowFrame frame{};
  std::vector<std::string_view> items{};  // exactly as drawn, blanks included
  int initial = 0;                        // the item highlighted first
};

// A whole program as the user must see it.
struct ProfileLook {
  std::string_view title{};
  std::string_view version{};
  std::string_view date{};
  std::string_view program_name{};  // named by the shell escape
  std::vector<std::string_view> bar{};
  std::string_view hot_keys{};  // the hot-key letter of each bar item
  std::vector<PullDownLook> pulldowns{};
  WindowFrame number_entry{};
};

// One pull-down item chosen with a ready printer, and what reaches it.
struct ItemCase {
  char bar_letter = 0;
  int item = 0;              // 1-based position in the pull-down
  std::string_view text{};   // the item's text, to name the case
  std::string_view typed{};  // the number entry, if the item asks one
  std::string_view bytes{};  // everything the printer receives
};

// One program run from its first screen, with distinct time-out bytes so
// that their restoring shows.
struct ProfileHarness : TunerHarness {
  static constexpr std::array<uint8_t, 4> kTimeouts{20, 21, 22, 23};
  const TunerProfile* profile = nullptr;

  explicit ProfileHarness(const TunerProfile& p) : profile(&p) {
    fake.bios.printer_timeout = kTimeouts;
  }
  using TunerHarness::run;
  int run() { return TunerHarness::run(*profile); }
  // Runs until the program waits for a key the script does not have; the
  // screen is then as the user sees it at that moment.
  void run_until_script_ends() { EXPECT_EQ(run(), kStillRunning); }
  bool timeouts_restored() const { return fake.bios.printer_timeout == kTimeouts; }
  // Opens a pull-down by its bar letter and chooses its item `item`.
  ProfileHarness& choose(char bar_letter, int item) {
    keys(std::string(1, bar_letter)).enter().key(kScanPgUp);
    for (int i = 1; i < item; ++i) key(kScanDown);
    enter();
    return *this;
  }
};

// Checks the border of `frame` cell by cell.
inline void expect_frame_drawn(const TunerHarness& h, WindowFrame f) {
  auto at = [&](int x, int y) { return h.console.screen().character_at(x, y); };
  EXPECT_EQ(at(f.left, f.top), 201);
  EXPECT_EQ(at(f.right, f.top), 187);
  EXPECT_EQ(at(f.left, f.bottom), 200);
  EXPECT_EQ(at(f.right, f.bottom), 188);
  for (int x = f.left + 1; x < f.right; ++x) {
    EXPECT_EQ(at(x, f.top), 205) << "top, column " << x;
    EXPECT_EQ(at(x, f.bottom), 205) << "bottom, column " << x;
  }
  for (int y = f.top + 1; y < f.bottom; ++y) {
    EXPECT_EQ(at(f.left, y), 186) << "left, row " << y;
    EXPECT_EQ(at(f.right, y), 186) << "right, row " << y;
  }
}

// The first screen: title line, bar texts at their columns, the first bar
// item highlighted and the other hot-key letters in yellow.
inline void expect_first_screen(const ProfileLook& look, const TunerProfile& profile) {
  ProfileHarness h(profile);
  ASSERT_EQ(h.run(), kStillRunning);
  const std::string title = h.row(25);
  EXPECT_TRUE(title.starts_with(look.title)) << title;
  EXPECT_TRUE(
      title.ends_with(", (Ver. " + std::string(look.version) + ") " + std::string(look.date)))
      << title;
  EXPECT_LE(title.size(), 79u);
  expect_frame_drawn(h, WindowFrame{1, 1, 80, 3});
  ASSERT_EQ(look.hot_keys.size(), look.bar.size());
  for (size_t i = 0; i < look.bar.size(); ++i) {
    const int column = static_cast<int>(i) * 14 + 2;
    const std::string_view text = look.bar[i];
    SCOPED_TRACE(std::string("bar item ") + std::string(text));
    EXPECT_EQ(h.row(2).substr(static_cast<size_t>(column - 1), text.size()), text);
    const size_t hot = text.find(look.hot_keys[i]);
    ASSERT_NE(hot, std::string_view::npos);
    for (size_t c = 0; c < text.size(); ++c) {
      const uint8_t wanted = i == 0     ? kSelectionAttribute
                             : c == hot ? kHotKeyAttribute
                                        : kMenuAttribute;
      EXPECT_EQ(h.attribute(column + static_cast<int>(c), 2), wanted) << "character " << c;
    }
  }
}

// Every pull-down on its first opening: frame, texts (with the blanks up to
// the right border), and exactly the initial item's text highlighted.
inline void expect_pulldowns_as_drawn(const ProfileLook& look, const TunerProfile& profile) {
  for (const PullDownLook& p : look.pulldowns) {
    SCOPED_TRACE(std::string("bar letter ") + p.bar_letter);
    ProfileHarness h(profile);
    h.keys(std::string(1, p.bar_letter)).enter();
    ASSERT_EQ(h.run(), kStillRunning);
    expect_frame_drawn(h, p.frame);
    EXPECT_EQ(p.frame.bottom - p.frame.top - 1, static_cast<int>(p.items.size()));
    for (size_t i = 0; i < p.items.size(); ++i) {
      const int row = p.frame.top + 1 + static_cast<int>(i);
      const std::string_view text = p.items[i];
      SCOPED_TRACE(std::string("item \"") + std::string(text) + "\"");
      for (int x = p.frame.left + 1; x < p.frame.right; ++x) {
        const size_t c = static_cast<size_t>(x - p.frame.left - 1);
        const bool in_text = c < text.size();
        EXPECT_EQ(h.console.screen().character_at(x, row), in_text ? text[c] : ' ')
            << "column " << x;
        const bool lit = in_text && static_cast<int>(i) + 1 == p.initial;
        EXPECT_EQ(h.attribute(x, row), lit ? kSelectionAttribute : kMenuAttribute)
            << "column " << x;
      }
    }
  }
}

// Each bar letter, in either case, moves the highlight to its item and
// opens nothing.
inline void expect_hot_keys_only_move(const ProfileLook& look, const TunerProfile& profile) {
  for (size_t i = 0; i < look.hot_keys.size(); ++i) {
    for (char letter : {look.hot_keys[i], static_cast<char>(look.hot_keys[i] - 'A' + 'a')}) {
      SCOPED_TRACE(std::string("letter ") + letter);
      ProfileHarness h(profile);
      h.keys(std::string(1, letter));
      ASSERT_EQ(h.run(), kStillRunning);
      EXPECT_EQ(h.session.menu(1).current, static_cast<int>(i) + 1);
      EXPECT_EQ(h.row(4), "");
      EXPECT_EQ(h.printed(), "");
    }
  }
}

// The number-entry window is the last one; F9 names the program; "Quit",
// and Alt-X inside a pull-down, end with code 0 and the time-out bytes put
// back.
inline void expect_program_data(const ProfileLook& look, const TunerProfile& profile) {
  const WindowFrame f = profile.window(profile.number_window()).frame;
  EXPECT_EQ((std::array<int, 4>{f.left, f.top, f.right, f.bottom}),
            (std::array<int, 4>{look.number_entry.left, look.number_entry.top,
                                look.number_entry.right, look.number_entry.bottom}));
  EXPECT_EQ(profile.window(profile.number_window()).item_count, 0);

  ProfileHarness shell(profile);
  shell.fake.process.env = {"COMSPEC=/bin/sh"};
  shell.key(kScanF9);
  ASSERT_EQ(shell.run(), kStillRunning);
  EXPECT_EQ(shell.fake.process.out,
            "Type EXIT to return to " + std::string(look.program_name) + "\n");

  ProfileHarness quit(profile);
  quit.keys("q").enter();
  EXPECT_EQ(quit.run(), 0);
  EXPECT_TRUE(quit.timeouts_restored());

  ProfileHarness alt_x(profile);
  alt_x.keys("f").enter().alt_x();
  EXPECT_EQ(alt_x.run(), 0);
  EXPECT_TRUE(alt_x.timeouts_restored());
}

// All of the above for one program.
inline void expect_program_as_drawn(const ProfileLook& look, const TunerProfile& profile) {
  expect_first_screen(look, profile);
  expect_pulldowns_as_drawn(look, profile);
  expect_hot_keys_only_move(look, profile);
  expect_program_data(look, profile);
}

// Chooses every case's item on a fresh run and compares what the printer
// got; also checks that the cases cover every item of every pull-down and
// name it by its drawn text.
inline void expect_items_send(const ProfileLook& look, const TunerProfile& profile,
                              std::span<const ItemCase> cases) {
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(std::string("item \"") + std::string(c.text) + "\" typed \"" +
                 std::string(c.typed) + "\"");
    ProfileHarness h(profile);
    h.choose(c.bar_letter, c.item).keys(c.typed).alt_x();
    EXPECT_EQ(h.run(), 0) << h.dump();
    EXPECT_EQ(h.printed(), c.bytes);
    EXPECT_EQ(h.fake.terminal.bells, 0);
  }
  for (const PullDownLook& p : look.pulldowns) {
    for (size_t i = 0; i < p.items.size(); ++i) {
      bool covered = false;
      for (const ItemCase& c : cases)
        if (c.bar_letter == p.bar_letter && c.item == static_cast<int>(i) + 1) {
          EXPECT_EQ(c.text, p.items[i]);
          covered = true;
        }
      EXPECT_TRUE(covered) << "no case for \"" << p.items[i] << "\"";
    }
  }
}

}  // namespace tuner::testing
