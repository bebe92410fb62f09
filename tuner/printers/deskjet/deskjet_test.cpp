#include "tuner/printers/deskjet/deskjet.h"

#include <gtest/gtest.h>

#include "tuner/tuner_test_support.h"
#include "tuner/windows.h"

namespace tuner {
namespace {

using testing::kStillRunning;
using testing::TunerHarness;

#define ESC "\x1b"

struct DeskJetTest : ::testing::Test {
  TunerHarness h;
  void SetUp() override { h.fake.bios.printer_timeout = {20, 21, 22, 23}; }
  int run() { return h.run(kDeskJetProfile); }
  // Opens the pull-down of bar letter `letter` and chooses its item `item`.
  TunerHarness& choose(char letter, int item) {
    h.keys(std::string(1, letter)).enter().key(kScanHome);
    for (int i = 1; i < item; ++i) h.key(kScanDown);
    return h.enter();
  }
  bool timeouts_restored() const {
    return h.fake.bios.printer_timeout == std::array<uint8_t, 4>{20, 21, 22, 23};
  }
};

struct ItemCase {
  char letter;
  int item;
  const char* typed;  // the number entry, if any
  std::string bytes;
};

const ItemCase kItems[] = {
    {'l', 1, "", ESC "&l9D"},
    {'l', 2, "", ESC "&l8D"},
    {'l', 3, "", ESC "&l6D"},
    {'l', 4, "", ESC "&l4D"},
    {'l', 5, "", ESC "&l3D"},
    {'l', 6, "", ESC "&l2D"},
    {'f', 1, "", ESC "&l0O" ESC "(s0P" ESC "(s10H" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s3T"},
    {'f', 2, "", ESC "&l0O" ESC "(s0P" ESC "(s5H" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s3T"},
    {'f', 3, "", ESC "&l0O" ESC "(s0P" ESC "(s16.67H" ESC "(s6V" ESC "(s0S" ESC "(s0B" ESC "(s3T"},
    {'f', 4, "", ESC "&l0O" ESC "(s0P" ESC "(s20H" ESC "(s6V" ESC "(s0S" ESC "(s0B" ESC "(s3T"},
    {'f', 5, "", ESC "&l0O" ESC "(s0P" ESC "(s10H" ESC "(s12V" ESC "(s1S" ESC "(s0B" ESC "(s3T"},
    {'f', 6, "", ESC "&l0O" ESC "(s0P" ESC "(s12H" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s4101T"},
    {'f', 7, "", ESC "&l0O" ESC "(s0P" ESC "(s24H" ESC "(s6V" ESC "(s0S" ESC "(s0B" ESC "(s4101T"},
    {'f', 8, "", ESC "&l0O" ESC "(s1P" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s6T"},
    {'g', 1, "60\r", ESC "&l60P"},
    {'g', 1, "1\r", ESC "&l1P"},
    {'g', 2, "", ESC "&l1L"},
    {'g', 3, "", ESC "&l0L"},
    {'g', 4, "0\r", ESC "&a0L"},
    {'g', 4, "83\r", ESC "&a83L"},
    {'g', 5, "99\r", ESC "&a99M"},
    {'g', 6, "50\r", ESC "&l50E"},
    {'g', 6, "$A\r", ESC "&l10E"},
    {'m', 1, "", ESC "E" ESC "&l0L" ESC "&a5L" ESC "(1Q"},
    {'m', 2, "", ESC "(s1Q"},
    {'m', 3, "", ESC "(s2Q"},
    {'m', 4, "", ESC "E"},
    {'m', 5, "", ESC "&s0C"},
    {'m', 6, "", ESC "&s1C"},
    {'m', 7, "", ESC "&k5W"},
    {'m', 8, "", ESC "&k6W"},
    {'m', 9, "", ESC "&l0H"},
    {'t', 1, "", deskjet_test_page(kDeskJetTestLines)},
    {'t', 2, "", "\r\n"},
    {'t', 3, "", "\f"},
};

TEST_F(DeskJetTest, EveryItemSendsExactlyItsBytes) {
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(::testing::Message() << c.letter << " item " << c.item << " " << c.typed);
    TunerHarness t;
    t.keys(std::string(1, c.letter)).enter().key(kScanHome);
    for (int i = 1; i < c.item; ++i) t.key(kScanDown);
    t.enter().keys(c.typed).esc().alt_x();
    EXPECT_EQ(t.run(kDeskJetProfile), 0) << t.dump();
    EXPECT_EQ(t.printed(), c.bytes);
    EXPECT_EQ(t.fake.terminal.bells, 0);
  }
}

TEST_F(DeskJetTest, KnownCommandLengths) {
  EXPECT_EQ(std::string(kItems[6].bytes).size(), 37u);   // Courier norm
  EXPECT_EQ(std::string(kItems[8].bytes).size(), 39u);   // Courier small
  EXPECT_EQ(std::string(kItems[23].bytes).size(), 16u);  // Jorm's defaults
  EXPECT_EQ(std::string(kItems[14].bytes).size(), 6u);   // Page Length 60
}

TEST_F(DeskJetTest, FirstScreen) {
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.row(2), std::string("\xBA") +
                          "Linespacing   Fonts         marGins       Misc          "
                          "Test          Quit" +
                          std::string(4, ' ') + "\xBA");
  EXPECT_TRUE(h.selected(2, 2, 11));
  EXPECT_EQ(h.attribute(30, 2), 0x1F);
  EXPECT_EQ(h.attribute(33, 2), 0x1E);  // the hot-key G in yellow
  EXPECT_EQ(h.attribute(16, 2), 0x1E);  // F
  EXPECT_EQ(h.attribute(72, 2), 0x1E);  // Q
  EXPECT_EQ(h.row(24).substr(0, 17), "Cursor keys and <");
  EXPECT_EQ(h.row(25).substr(0, 29), "Mode tuner for HP DeskJet 500");
  EXPECT_EQ(h.attribute(40, 12), 0x1F);  // the blue screen
  EXPECT_TRUE(h.console.screen().cursor_hidden());
  EXPECT_EQ(h.fake.bios.printer_timeout, (std::array<uint8_t, 4>{3, 3, 3, 3}));
  EXPECT_EQ(h.fake.printer.opens, 1);
}

TEST_F(DeskJetTest, InitialHighlightOfEveryPullDown) {
  struct Case {
    char letter;
    int column, row, length;
    const char* text;
  } cases[] = {
      {'l', 2, 7, 2, " 6"},
      {'f', 12, 5, 12, "Courier norm"},
      {'g', 26, 5, 11, "Page Length"},
      {'m', 43, 5, 15, "Jorm's defaults"},
      {'t', 57, 5, 10, "Print Test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TunerHarness t;
    t.keys(std::string(1, c.letter)).enter();
    EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
    EXPECT_EQ(t.row(c.row).substr(static_cast<size_t>(c.column - 1), std::string(c.text).size()),
              c.text);
    EXPECT_TRUE(t.selected(c.column, c.row, c.length)) << t.dump();
    EXPECT_EQ(t.attribute(c.column + c.length, c.row), 0x1F);
  }
}

TEST_F(DeskJetTest, HotKeyLettersMoveWithoutOpening) {
  h.keys("g");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(30, 2, 7));
  EXPECT_FALSE(h.selected(2, 2, 11));
  EXPECT_EQ(h.attribute(2, 2), 0x1E);
  EXPECT_EQ(h.row(5), "");
  EXPECT_EQ(h.session.menu(1).current, 3);
}

TEST_F(DeskJetTest, UpperCaseLetterAndThenEnterOpens) {
  h.keys("G").enter();
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_NE(h.row(5).find("Page Length"), std::string::npos);
}

TEST_F(DeskJetTest, QuitLetterMovesAndEnterEnds) {
  h.keys("q");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(72, 2, 4));

  TunerHarness t;
  t.fake.bios.printer_timeout = {20, 21, 22, 23};
  t.keys("q").enter();
  EXPECT_EQ(t.run(kDeskJetProfile), 0);
  EXPECT_EQ(t.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 21, 22, 23}));
}

TEST_F(DeskJetTest, BarEdgesDoNothing) {
  h.key(kScanLeft).key(kScanHome).keys("\x1b");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(2, 2, 11));
  EXPECT_EQ(h.session.menu(1).previous, 1);
  EXPECT_EQ(h.row(5), "");

  TunerHarness t;
  t.key(kScanEnd).key(kScanRight);
  EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
  EXPECT_TRUE(t.selected(72, 2, 4));
  EXPECT_EQ(t.row(5), "");
}

TEST_F(DeskJetTest, RightInsideAPullDownOpensTheNeighbour) {
  h.keys("f").enter().key(kScanRight);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(30, 2, 7));
  EXPECT_FALSE(h.selected(16, 2, 5));
  EXPECT_NE(h.row(5).find("Page Length"), std::string::npos);
  EXPECT_EQ(h.row(12).find("CG Times"), std::string::npos);
}

TEST_F(DeskJetTest, LeftInsideAPullDownOpensTheNeighbourOnItsLastItem) {
  h.keys("l").enter().key(kScanDown).key(kScanDown).esc();
  h.keys("f").enter().key(kScanLeft);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(2, 2, 11));
  EXPECT_TRUE(h.selected(2, 9, 2)) << h.dump();  // " 2", the last one highlighted
  EXPECT_EQ(h.row(5).find("Courier"), std::string::npos);
}

TEST_F(DeskJetTest, RightOntoQuitWaitsWithAutoOpen) {
  h.keys("t").enter().key(kScanRight);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(72, 2, 4));
  EXPECT_EQ(h.row(5), "");
  EXPECT_TRUE(h.session.auto_open);

  // Left there opens "Test" at once; Home opens "Linespacing"; Enter ends.
  for (uint8_t scan : {kScanLeft, kScanHome}) {
    TunerHarness t;
    t.keys("t").enter().key(kScanRight).key(scan);
    EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
    EXPECT_NE(t.row(5).find(scan == kScanLeft ? "Print Test" : " 9"), std::string::npos)
        << t.dump();
  }
  TunerHarness t;
  t.keys("t").enter().key(kScanRight).enter();
  EXPECT_EQ(t.run(kDeskJetProfile), 0);
}

TEST_F(DeskJetTest, EscClosesAndRestoresTheScreenCellForCell) {
  TunerHarness before;
  before.keys("g");
  EXPECT_EQ(before.run(kDeskJetProfile), kStillRunning);

  h.keys("g").enter().key(kScanDown).key(kScanDown).esc();
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_FALSE(h.session.auto_open);
  EXPECT_EQ(h.console.screen().memory, before.console.screen().memory) << h.dump();
  // The pull-down keeps the item last highlighted.
  EXPECT_EQ(h.session.menu(4).current, 3);
}

TEST_F(DeskJetTest, PullDownEdgesDoNotWrap) {
  h.keys("t").enter().key(kScanUp).key(kScanPgDn).key(kScanDown).key(kScanEnd);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.session.menu(6).current, 3);
  EXPECT_EQ(h.session.menu(6).previous, 1);
}

TEST_F(DeskJetTest, OneItemCostsTheStatusWaitAndTheNotice) {
  h.keys("l").enter().enter();
  EXPECT_EQ(run(), kStillRunning);
  ASSERT_EQ(h.fake.printer.sent.size(), 5u);
  EXPECT_EQ(h.fake.printer.sent[0].at_ns, 1'000'000'000);
  EXPECT_EQ(h.fake.clock.now, 3'000'000'000);
  EXPECT_NE(h.row(7).find(" 6"), std::string::npos);  // the pull-down is open again
}

TEST_F(DeskJetTest, StatusZeroCountsAsReady) {
  h.fake.printer.status_byte = 0;
  h.keys("l").enter().enter();
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.printed(), ESC "&l6D");
}

TEST_F(DeskJetTest, KeysTypedDuringTheNoticeAreDiscarded) {
  h.keys("l").enter().enter();
  h.fake.terminal.type_at(1500, "\x1b");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.printed(), ESC "&l6D");
  EXPECT_NE(h.row(7).find(" 6"), std::string::npos) << h.dump();
}

TEST_F(DeskJetTest, NotReadyShowsTheWindowBeforeAnyNumberIsAsked) {
  h.fake.printer.statuses = {0x18};
  h.keys("g").enter().enter();
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.row(11).substr(19), "  Error: Printer not ready");
  EXPECT_EQ(h.row(12).substr(19), "  Press F5 when ready");
  EXPECT_EQ(h.row(13).substr(19), "  Then select again");
  EXPECT_EQ(h.attribute(20, 10), 0x4E);
  EXPECT_EQ(h.fake.terminal.bells, 1);
  EXPECT_EQ(h.printed(), "");

  // Other keys are ignored; F5 brings the pull-down back, the item is chosen
  // again, and now the number is asked.
  TunerHarness t;
  t.fake.printer.statuses = {0x18};
  t.keys("g").enter().enter().keys("\r\x1b").key(kScanF9).key(kScanF5).enter();
  EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
  EXPECT_EQ(t.console.screen().character_at(31, 12), '>');
  EXPECT_EQ(t.row(11).find("Error"), std::string::npos);
  EXPECT_TRUE(t.fake.process.children.empty());
}

TEST_F(DeskJetTest, WriteFaultShowsNotReadyAndIsNotRepeated) {
  h.fake.printer.fail_write(0, platform::kPrinterWriteFault);
  h.keys("m").enter().key(kScanEnd).enter().key(kScanF5);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.printed(), "");
  EXPECT_EQ(h.fake.printer.attempts, 1);
  EXPECT_EQ(h.row(11).find("Error"), std::string::npos);
  EXPECT_NE(h.row(13).find("Eject Page"), std::string::npos) << h.dump();
}

TEST_F(DeskJetTest, NumberEntryRefusesOutOfRangeWithABeep) {
  struct Case {
    int item;
    const char* typed;
    int bells;
    std::string bytes;
  } cases[] = {
      {1, "0\r64\r60\r", 2, ESC "&l60P"},
      {6, "51\r50\r", 1, ESC "&l50E"},
      {4, "-1\r84\r0\r", 2, ESC "&a0L"},
      {1, "6\x1b", 0, ""},
      {1, "70\r\x1b", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TunerHarness t;
    t.keys("g").enter().key(kScanHome);
    for (int i = 1; i < c.item; ++i) t.key(kScanDown);
    t.enter().keys(c.typed).alt_x();
    EXPECT_EQ(t.run(kDeskJetProfile), 0);
    EXPECT_EQ(t.printed(), c.bytes);
    EXPECT_EQ(t.fake.terminal.bells, c.bells);
  }
}

TEST_F(DeskJetTest, CancelledEntryPutsThePullDownBackWithoutANotice) {
  TunerHarness before;
  before.keys("g").enter();
  EXPECT_EQ(before.run(kDeskJetProfile), kStillRunning);

  h.keys("g").enter().enter().keys("1\x1b");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.fake.clock.now, 1'000'000'000);  // the status wait, no notice
  EXPECT_EQ(h.console.screen().memory, before.console.screen().memory) << h.dump();
}

TEST_F(DeskJetTest, AltXEndsAnywhereWithTheScreenAsFound) {
  for (int opened : {0, 1}) {
    TunerHarness t;
    t.fake.bios.printer_timeout = {20, 21, 22, 23};
    if (opened) t.keys("f").enter().key(kScanDown);
    t.alt_x();
    EXPECT_EQ(t.run(kDeskJetProfile), 0);
    EXPECT_EQ(t.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 21, 22, 23}));
    EXPECT_EQ(t.console.screen().memory, platform::ScreenState{}.memory);
    EXPECT_EQ(t.console.screen().cursor_column, 1);
    EXPECT_EQ(t.console.screen().cursor_row, 1);
    EXPECT_FALSE(t.console.screen().cursor_hidden());
    for (const auto& buffer : t.session.buffers) EXPECT_EQ(buffer, nullptr);
  }
}

TEST_F(DeskJetTest, RunTunerItselfEndsWithCodeZero) {
  h.fake.terminal.type("q\r");
  EXPECT_EQ(platform::run_to_halt([&] { run_tuner(h.fake.platform(), kDeskJetProfile); }), 0);
  EXPECT_TRUE(timeouts_restored());
}

TEST_F(DeskJetTest, OutOfMemoryStopsTheStart) {
  EXPECT_EQ(h.run(kDeskJetProfile, TunerOptions{kScreenBufferNeed}), 0);
  EXPECT_EQ(h.row(1), "OUT OF MEMORY");
  EXPECT_EQ(h.fake.terminal.bells, 1);
  EXPECT_TRUE(timeouts_restored());

  TunerHarness t;
  EXPECT_EQ(t.run(kDeskJetProfile, TunerOptions{kScreenBufferNeed + 1}), kStillRunning);
}

TEST(DeskJetTestPage, RulerLinesAndTheCut) {
  const std::string ruler = std::string(66, '.') + "\r\n";
  std::string_view short_lines[] = {"a", "b", "c", "d"};
  EXPECT_EQ(deskjet_test_page(short_lines), ruler + "a\r\nb\r\nc\r\nd\r\n");

  std::string long_line(60, 'x');
  std::string_view long_lines[] = {long_line, long_line, long_line, long_line};
  device::ShortText page = deskjet_test_page(long_lines);
  EXPECT_EQ(page.size(), 255u);
  EXPECT_EQ(page, (ruler + long_line + "\r\n" + long_line + "\r\n" + long_line + "\r\n" +
                   long_line + "\r\n")
                      .substr(0, 255));

  // Our own page fits, so it is sent whole.
  device::ShortText ours = deskjet_test_page(kDeskJetTestLines);
  EXPECT_LE(ours.size(), 255u);
  EXPECT_TRUE(ours.ends_with("\r\n"));
  EXPECT_EQ(ours.find("Platen"), 68u + 0u);
}

constexpr MenuWindow kBadWindows[] = {
    {{1, 1, 80, 3}, 2, {"Go", "Quit"}, 1},
    {{70, 4, 81, 6}, 1, {"x"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
constexpr DispatchEntry kBadDispatch[] = {{"Go", 2, {}}, quit_entry()};
const TunerProfile kBadProfile{"Bad", "0", "-", "BAD", kBadWindows, kBadDispatch, {}};

TEST_F(DeskJetTest, AFrameOutOfBoundsEndsWithItsMessage) {
  h.enter();
  EXPECT_EQ(h.run(kBadProfile), 0);
  EXPECT_TRUE(timeouts_restored());
  // Written at the cursor, which was in the bar after the Enter.
  EXPECT_EQ(h.row(2).substr(1, 43), "Program error: Window frame 2 out of bounds") << h.dump();
}

}  // namespace
}  // namespace tuner
