/*
 * Tests a tuner's life with a small profile of three menus whose commands are single letters, so
 * the printed bytes name the item taken. Each test scripts keys on a harness, runs until the keys
 * run out (kStillRunning) or the program halts with an exit code, and then checks screen rows,
 * highlights, the session's menu positions and the fake BIOS printer time-outs.
 */
#include "tuner/tuner.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tuner/tuner_test_support.h"

namespace tuner {
namespace {

using testing::kStillRunning;
using testing::TunerHarness;

constexpr ItemAction kGo[] = {fixed_command("one", "A"), fixed_command("two", "B")};
constexpr ItemAction kNext[] = {fixed_command("three", "C"), fixed_command("four", "D")};
// Pull-down 3 starts on its second item, "four", so an opening that ignores initial items would
// show.
constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 3, {"Go", "Next", "Quit"}, 1},
    {{1, 4, 10, 7}, 2, {"one", "two"}, 1},
    {{15, 4, 24, 7}, 2, {"three", "four"}, 2},
    {{30, 11, 36, 13}, 0, {}, 0},
};
static_assert(valid_menu_table(kWindows));
constexpr DispatchEntry kDispatch[] = {{"Go", 2, kGo}, {"Next", 3, kNext}, quit_entry()};
const TunerProfile kProfile{"Test tuner", "1", "d", "TEST", kWindows, kDispatch, {}};

struct TunerTest : ::testing::Test {
  TunerHarness h;
  // Four different time-out values show whether each port's byte is put back in its own place.
  void SetUp() override { h.fake.bios.printer_timeout = {20, 21, 22, 23}; }
};

// True when pull-down 2 ("one", "two") or 3 ("three", "four") is open.
bool open(const TunerHarness& t, int m) {
  // Every pull-down's frame top is row 4, so its first item is drawn inside on row 5.
  return t.row(5).find(m == 2 ? "one" : "three") != std::string::npos;
}

TEST_F(TunerTest, EveryWayOutPutsBackTheScreenDosLeft) {
  struct Case {
    const char* name;
    std::function<void(TunerHarness&)> keys;
  } cases[] = {
      {"Alt-X in the bar", [](TunerHarness& t) { t.alt_x(); }},
      {"Alt-X in a pull-down", [](TunerHarness& t) { t.enter().key(kScanDown).alt_x(); }},
      {"Quit by its letter", [](TunerHarness& t) { t.keys("q").enter(); }},
      {"Quit reached from a pull-down",
       [](TunerHarness& t) { t.keys("n").enter().key(kScanRight).enter(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TunerHarness t;
    t.fake.bios.printer_timeout = {20, 21, 22, 23};
    // A screen like a DOS prompt: after "C:\>" the cursor sits at column 5 of row 2, which every
    // way out must restore.
    t.console.set_foreground(7);
    t.console.write_line("C:\\>TUNETEST");
    t.console.write("C:\\>");
    const platform::ScreenState dos = t.console.screen();
    c.keys(t);
    EXPECT_EQ(t.run(kProfile), 0) << t.dump();
    EXPECT_EQ(t.console.screen().memory, dos.memory);
    EXPECT_EQ(t.console.screen().cursor_column, 5);
    EXPECT_EQ(t.console.screen().cursor_row, 2);
    EXPECT_FALSE(t.console.screen().cursor_hidden());
    EXPECT_EQ(t.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 21, 22, 23}));
    // release_screen_buffers must have reset every pointer.
    for (const auto& buffer : t.session.buffers) EXPECT_EQ(buffer, nullptr);
  }
}

TEST_F(TunerTest, TheBarDiscardsKeysTypedBeforeItReads) {
  // Keys typed at time 0 are queued before the bar reads and then flushed, so Quit is never taken
  // and the bar stays on item 1.
  h.fake.terminal.type_at(0, "q\r");
  EXPECT_EQ(h.run(kProfile), kStillRunning);
  EXPECT_EQ(h.session.menu(1).current, 1);
}

TEST_F(TunerTest, MovesStopAtTheEdgesWithAutoOpen) {
  // Left inside the first pull-down: nothing happens, it keeps reading.
  h.enter().key(kScanLeft).key(kScanDown);
  EXPECT_EQ(h.run(kProfile), kStillRunning);
  EXPECT_TRUE(open(h, 2));
  EXPECT_EQ(h.session.menu(1).current, 1);
  EXPECT_EQ(h.session.menu(2).current, 2);
  EXPECT_FALSE(h.session.auto_open);

  // On "Quit" with auto_open, Right and End move nowhere and open nothing.
  for (uint8_t scan : {kScanRight, kScanEnd}) {
    TunerHarness t;
    // "n" and Enter open pull-down 3, Right moves the bar to Quit with auto_open set; the main
    // loop then reads the bar, where Right and End cannot go further.
    t.keys("n").enter().key(kScanRight).key(scan);
    EXPECT_EQ(t.run(kProfile), kStillRunning);
    EXPECT_EQ(t.session.menu(1).current, 3);
    EXPECT_EQ(t.session.menu(1).previous, 2);
    EXPECT_TRUE(t.session.auto_open);
    EXPECT_FALSE(open(t, 2) || open(t, 3)) << t.dump();
    EXPECT_TRUE(t.selected(30, 2, 4));
  }
}

TEST_F(TunerTest, LeftFromAPullDownOpensItsNeighbourOnItsOwnItem) {
  // Left from "Next" opens "Go" on its own item, "one", so Enter sends "A", and the old highlight
  // in pull-down 3 is gone.
  h.keys("n").enter().key(kScanLeft).enter();
  EXPECT_EQ(h.run(kProfile), kStillRunning);
  EXPECT_EQ(h.printed(), "A");
  EXPECT_TRUE(h.selected(2, 2, 2));
  EXPECT_FALSE(h.selected(16, 2, 4));
}

// "Odd" has neither a dispatch entry nor a pull-down window of its own.
constexpr MenuWindow kOddWindows[] = {
    {{1, 1, 80, 3}, 3, {"Go", "Odd", "Quit"}, 1},
    {{1, 4, 10, 7}, 2, {"one", "two"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
constexpr DispatchEntry kOddDispatch[] = {{"Go", 2, kGo}, quit_entry()};
const TunerProfile kOddProfile{"Odd tuner", "1", "d", "ODD", kOddWindows, kOddDispatch, {}};

TEST_F(TunerTest, ABarItemWithoutAPullDownLeavesTheBarReading) {
  // Right inside "Go" lands on "Odd", which has nothing to open: the bar
  // reads again, and Left then moves without opening.
  h.enter().key(kScanRight).key(kScanLeft);
  EXPECT_EQ(h.run(kOddProfile), kStillRunning);
  EXPECT_FALSE(h.session.auto_open);
  EXPECT_EQ(h.session.menu(1).current, 1);
  EXPECT_FALSE(open(h, 2)) << h.dump();
}

// The pull-down frame reaches column 81, one past the 80-column screen; valid_menu_table checks
// items only, so this table would pass it.
constexpr MenuWindow kBadWindows[] = {
    {{1, 1, 80, 3}, 2, {"Go", "Quit"}, 1},
    {{70, 4, 81, 6}, 2, {"one", "two"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
const TunerProfile kBadProfile{"Bad", "0", "-", "BAD", kBadWindows, kDispatch, {}};

TEST_F(TunerTest, StopMessagesStayVisibleAfterTheEnd) {
  struct Case {
    const TunerProfile* profile;
    std::size_t heap_free_bytes;
    const char* message;
  } cases[] = {
      {&kBadProfile, std::numeric_limits<std::size_t>::max(),
       "Program error: Window frame 2 out of bounds"},
      {&kProfile, kScreenBufferNeed, "OUT OF MEMORY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TunerHarness t;
    t.fake.bios.printer_timeout = {20, 21, 22, 23};
    t.enter();
    EXPECT_EQ(t.run(*c.profile, TunerOptions{c.heap_free_bytes}), 0);
    EXPECT_NE(t.dump().find(c.message), std::string::npos) << t.dump();
    // The terminal is given back as found, so the message goes to the
    // normal screen too.
    EXPECT_TRUE(t.fake.terminal.suspended);
    EXPECT_EQ(t.fake.process.out, std::string(c.message) + "\n");
    EXPECT_EQ(t.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 21, 22, 23}));
  }
}

}  // namespace
}  // namespace tuner
