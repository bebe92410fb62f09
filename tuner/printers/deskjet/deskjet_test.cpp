// TUNEDJ as a whole program on the fake platform: its screens, the PCL
// bytes of every item, the number entries, the test page and the ways
// through the menus.
#include "tuner/printers/deskjet/deskjet.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tuner/printers/profile_test_support.h"
#include "tuner/windows.h"

namespace tuner {
namespace {

using testing::ItemCase;
using testing::kStillRunning;
using testing::TunerHarness;

// Lets expected bytes be written as string-literal concatenations, like the PCL macro in the
// profile.
#define ESC "\x1b"

// Sets the timeouts to 20..23 before each run, so that restoring them shows up apart from the 3
// the tuner writes while it runs.
struct DeskJetTest : ::testing::Test {
  TunerHarness h;
  void SetUp() override { h.fake.bios.printer_timeout = {20, 21, 22, 23}; }
  int run() { return h.run(kDeskJetProfile); }
  // True once the saved bytes are back in their own ports; each value differs, so a swapped order
  // would fail.
  bool timeouts_restored() const {
    return h.fake.bios.printer_timeout == std::array<uint8_t, 4>{20, 21, 22, 23};
  }
};

// The expected look of the program. "LFGMTQ" are the hot keys, with G coming from "marGins", and
// each pull-down lists its opening letter, frame, items and first current item.
const testing::ProfileLook kLook{
    "Mode tuner for HP DeskJet 500",
    "1.0",
    "20-Jun-92",
    "TUNEDJ",
    {"Linespacing", "Fonts", "marGins", "Misc", "Test", "Quit"},
    "LFGMTQ",
    {
        {'l', {1, 4, 5, 11}, {" 9", " 8", " 6", " 4", " 3", " 2"}, 3},
        {'f',
         {11, 4, 27, 13},
         {"Courier norm", "Courier large", "Courier small", "Courier tiny", "Courier italic",
          "Letter Gothic", "Gothic small", "CG Times"},
         1},
        {'g',
         {25, 4, 40, 11},
         {"Page Length", "Perf Skip On", "Perf Skip Off", "Left Margin", "Right Margin",
          "Top Margin"},
         1},
        {'m',
         {42, 4, 59, 14},
         {"Jorm's defaults", "Draft Quality", "Letter Quality", "Reset", "Wrap on", "Wrap off",
          "Text Scale off", "Text Scale on", "Eject Page"},
         1},
        {'t', {56, 4, 68, 8}, {"Print Test", "Linefeed", "Formfeed"}, 1},
    },
    {30, 11, 36, 13},
};

TEST(DeskJetLook, MenusTitleAndProgramDataAsDrawn) {
  testing::expect_program_as_drawn(kLook, kDeskJetProfile);
}

// The test page put together here from its parts: the ruler of 66 full
// stops and each of our four lines, every one ended by CR LF.
const std::string kTestPage = [] {
  // Built here from its parts, so the expected page does not depend on deskjet_test_page.
  std::string page = std::string(66, '.') + "\r\n";
  for (std::string_view line : kDeskJetTestLines) page.append(line).append("\r\n");
  return page;
}();

const std::string kFonts[] = {
    ESC "&l0O" ESC "(s0P" ESC "(s10H" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s3T",
    ESC "&l0O" ESC "(s0P" ESC "(s5H" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s3T",
    ESC "&l0O" ESC "(s0P" ESC "(s16.67H" ESC "(s6V" ESC "(s0S" ESC "(s0B" ESC "(s3T",
    ESC "&l0O" ESC "(s0P" ESC "(s20H" ESC "(s6V" ESC "(s0S" ESC "(s0B" ESC "(s3T",
    ESC "&l0O" ESC "(s0P" ESC "(s10H" ESC "(s12V" ESC "(s1S" ESC "(s0B" ESC "(s3T",
    ESC "&l0O" ESC "(s0P" ESC "(s12H" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s4101T",
    ESC "&l0O" ESC "(s0P" ESC "(s24H" ESC "(s6V" ESC "(s0S" ESC "(s0B" ESC "(s4101T",
    ESC "&l0O" ESC "(s1P" ESC "(s12V" ESC "(s0S" ESC "(s0B" ESC "(s6T",
};
// 2 + 5 + 5 + 4 = 16 bytes.
const std::string kJormsDefaults = ESC "E" ESC "&l0L" ESC "&a5L" ESC "(1Q";

// Each case gives the bar letter, the item number, the keys typed into the number entry and the
// bytes expected. A number item may appear more than once, to cover the ends of its range, hex
// input "$A" and a leading zero.
const ItemCase kItems[] = {
    {'l', 1, " 9", "", ESC "&l9D"},
    {'l', 2, " 8", "", ESC "&l8D"},
    {'l', 3, " 6", "", ESC "&l6D"},
    {'l', 4, " 4", "", ESC "&l4D"},
    {'l', 5, " 3", "", ESC "&l3D"},
    {'l', 6, " 2", "", ESC "&l2D"},
    {'f', 1, "Courier norm", "", kFonts[0]},
    {'f', 2, "Courier large", "", kFonts[1]},
    {'f', 3, "Courier small", "", kFonts[2]},
    {'f', 4, "Courier tiny", "", kFonts[3]},
    {'f', 5, "Courier italic", "", kFonts[4]},
    {'f', 6, "Letter Gothic", "", kFonts[5]},
    {'f', 7, "Gothic small", "", kFonts[6]},
    {'f', 8, "CG Times", "", kFonts[7]},
    {'g', 1, "Page Length", "60\r", ESC "&l60P"},
    {'g', 1, "Page Length", "1\r", ESC "&l1P"},
    {'g', 1, "Page Length", "63\r", ESC "&l63P"},
    {'g', 2, "Perf Skip On", "", ESC "&l1L"},
    {'g', 3, "Perf Skip Off", "", ESC "&l0L"},
    {'g', 4, "Left Margin", "0\r", ESC "&a0L"},
    {'g', 4, "Left Margin", "83\r", ESC "&a83L"},
    {'g', 5, "Right Margin", "0\r", ESC "&a0M"},
    {'g', 5, "Right Margin", "99\r", ESC "&a99M"},
    {'g', 6, "Top Margin", "50\r", ESC "&l50E"},
    {'g', 6, "Top Margin", "07\r", ESC "&l7E"},  // no leading zero
    {'g', 6, "Top Margin", "$A\r", ESC "&l10E"},
    {'m', 1, "Jorm's defaults", "", kJormsDefaults},
    {'m', 2, "Draft Quality", "", ESC "(s1Q"},
    {'m', 3, "Letter Quality", "", ESC "(s2Q"},
    {'m', 4, "Reset", "", ESC "E"},
    {'m', 5, "Wrap on", "", ESC "&s0C"},
    {'m', 6, "Wrap off", "", ESC "&s1C"},
    {'m', 7, "Text Scale off", "", ESC "&k5W"},
    {'m', 8, "Text Scale on", "", ESC "&k6W"},
    {'m', 9, "Eject Page", "", ESC "&l0H"},
    {'t', 1, "Print Test", "", kTestPage},
    {'t', 2, "Linefeed", "", "\r\n"},
    {'t', 3, "Formfeed", "", "\f"},
};

TEST(DeskJetItems, EveryItemSendsExactlyItsBytes) {
  testing::expect_items_send(kLook, kDeskJetProfile, kItems);
}

// Courier norm is seven sequences of 5 or 6 bytes, 37 in all. Courier small swaps its 6-byte pitch
// for a 9-byte one and its 6-byte height for a 5-byte one, giving 39.
TEST(DeskJetItems, KnownCommandLengths) {
  EXPECT_EQ(kFonts[0].size(), 37u);  // Courier norm
  EXPECT_EQ(kFonts[2].size(), 39u);  // Courier small
  EXPECT_EQ(kFonts[7].size(), 31u);  // CG Times: six sequences, no pitch
  EXPECT_EQ(kJormsDefaults.size(), 16u);
}

// With no keys the run stops waiting in the bar. Its six items at 14-column steps fill 74 of the
// bar's 78 inner columns, every printer timeout has been set to 3, and the printer has been opened
// once.
TEST_F(DeskJetTest, FirstScreen) {
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.row(2), std::string("\xBA") +
                          "Linespacing   Fonts         marGins       Misc          "
                          "Test          Quit" +
                          std::string(4, ' ') + "\xBA");
  EXPECT_EQ(h.row(24).substr(0, 17), "Cursor keys and <");
  EXPECT_EQ(h.attribute(40, 12), 0x1F);  // the blue screen
  EXPECT_TRUE(h.console.screen().cursor_hidden());
  EXPECT_EQ(h.fake.bios.printer_timeout, (std::array<uint8_t, 4>{3, 3, 3, 3}));
  EXPECT_EQ(h.fake.printer.opens, 1);
}

TEST_F(DeskJetTest, UpperCaseLetterAndThenEnterOpens) {
  h.keys("G").enter();
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_NE(h.row(5).find("Page Length"), std::string::npos);
}

// Left and Home on the first item, and Esc in the bar, change nothing and open nothing. End then
// Right stay on Quit, drawn at screen column 72, since item 6 sits at inner column (6-1)*14+1 =
// 71.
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

// Right from Fonts moves the bar to marGins at column 30 and opens it at once; the Fonts highlight
// and its pull-down are gone.
TEST_F(DeskJetTest, RightInsideAPullDownOpensTheNeighbour) {
  h.keys("f").enter().key(kScanRight);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(30, 2, 7));
  EXPECT_FALSE(h.selected(16, 2, 5));
  EXPECT_NE(h.row(5).find("Page Length"), std::string::npos);
  EXPECT_EQ(h.row(12).find("CG Times"), std::string::npos);
}

// Linespacing is left on its fifth item, yet Left from Fonts reopens it with its last item
// highlighted.
TEST_F(DeskJetTest, LeftInsideAPullDownOpensTheNeighbourOnItsLastItem) {
  h.keys("l").enter().key(kScanDown).key(kScanDown).esc();
  h.keys("f").enter().key(kScanLeft);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_TRUE(h.selected(2, 2, 11));
  EXPECT_TRUE(h.selected(2, 9, 2)) << h.dump();  // " 2", the last one highlighted
  EXPECT_EQ(h.row(5).find("Courier"), std::string::npos);
}

// Quit has no pull-down, so the bar waits with auto_open still set; the next Left or Home then
// opens a pull-down without Enter.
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
  // Enter on Quit ends the run with code 0.
  TunerHarness t;
  t.keys("t").enter().key(kScanRight).enter();
  EXPECT_EQ(t.run(kDeskJetProfile), 0);
}

// The reference run only moved to marGins; after opening, moving and Esc, the screen must match it
// cell for cell.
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

// Up at the top, and Down or End at the bottom, do nothing. PgDn's move from 1 to 3 is the last
// real move, so previous stays 1.
TEST_F(DeskJetTest, PullDownEdgesDoNotWrap) {
  h.keys("t").enter().key(kScanUp).key(kScanPgDn).key(kScanDown).key(kScanEnd);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.session.menu(6).current, 3);
  EXPECT_EQ(h.session.menu(6).previous, 1);
}

// ESC "&l6D" is five bytes, each recorded on its own. The first goes out after the one-second
// status wait and the clock ends at 3 s, so the notice after sending takes two seconds.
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

// The Esc typed at 1.5 s falls inside the notice and is thrown away, so the pull-down stays open.
TEST_F(DeskJetTest, KeysTypedDuringTheNoticeAreDiscarded) {
  h.keys("l").enter().enter();
  h.fake.terminal.type_at(1500, "\x1b");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.printed(), ESC "&l6D");
  EXPECT_NE(h.row(7).find(" 6"), std::string::npos) << h.dump();
}

// Status 0x18 has bits 4 and 3 set and bit 7 clear, so the printer is not ready. A red window and
// one bell come before any number entry, and nothing is sent.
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
  // Enter, Esc and F9 do nothing in the not-ready window, and no child process is started. F5
  // brings back the pull-down, and the second Enter reaches the entry prompt.
  t.keys("g").enter().enter().keys("\r\x1b").key(kScanF9).key(kScanF5).enter();
  EXPECT_EQ(t.run(kDeskJetProfile), kStillRunning);
  EXPECT_EQ(t.console.screen().character_at(31, 12), '>');
  EXPECT_EQ(t.row(11).find("Error"), std::string::npos);
  EXPECT_TRUE(t.fake.process.children.empty());
}

// The first byte fails, is tried once and is not resent; F5 then clears the error window and shows
// Misc again.
TEST_F(DeskJetTest, WriteFaultShowsNotReadyAndIsNotRepeated) {
  h.fake.printer.fail_write(0, platform::kPrinterWriteFault);
  h.keys("m").enter().key(kScanEnd).enter().key(kScanF5);
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.printed(), "");
  EXPECT_EQ(h.fake.printer.attempts, 1);
  EXPECT_EQ(h.row(11).find("Error"), std::string::npos);
  EXPECT_NE(h.row(13).find("Eject Page"), std::string::npos) << h.dump();
}

// Each case picks a marGins item by Home and Downs, types into the entry and ends with Alt-X.
// Every refused number rings once, and Esc cancels with nothing sent, even after a refusal.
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
      {5, "-1\r-5\r1\r", 2, ESC "&a1M"},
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

// A cancelled entry sends nothing and shows no notice, so only the status wait has passed and the
// screen matches the freshly opened pull-down.
TEST_F(DeskJetTest, CancelledEntryPutsThePullDownBackWithoutANotice) {
  TunerHarness before;
  before.keys("g").enter();
  EXPECT_EQ(before.run(kDeskJetProfile), kStillRunning);

  h.keys("g").enter().enter().keys("1\x1b");
  EXPECT_EQ(run(), kStillRunning);
  EXPECT_EQ(h.fake.clock.now, 1'000'000'000);  // the status wait, no notice
  EXPECT_EQ(h.console.screen().memory, before.console.screen().memory) << h.dump();
}

// From the bar and from inside a pull-down, Alt-X ends with code 0. The timeouts come back, the
// screen is blank, the cursor shows at (1, 1), and every session buffer is released.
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
  // Runs run_tuner itself through run_to_halt, which yields the code the program ends with; "q"
  // then Enter picks Quit.
  EXPECT_EQ(platform::run_to_halt([&] { run_tuner(h.fake.platform(), kDeskJetProfile); }), 0);
  EXPECT_TRUE(timeouts_restored());
}

TEST_F(DeskJetTest, OutOfMemoryStopsTheStart) {
  // A value of exactly kScreenBufferNeed stops the start with OUT OF MEMORY and a bell, still
  // restoring the timeouts; one more lets the tuner start.
  EXPECT_EQ(h.run(kDeskJetProfile, TunerOptions{kScreenBufferNeed}), 0);
  EXPECT_EQ(h.row(1), "OUT OF MEMORY");
  EXPECT_EQ(h.fake.terminal.bells, 1);
  EXPECT_TRUE(timeouts_restored());

  TunerHarness t;
  EXPECT_EQ(t.run(kDeskJetProfile, TunerOptions{kScreenBufferNeed + 1}), kStillRunning);
}

// The page is cut after its 255th character, whatever that cuts: a page
// of exactly 255 keeps its last CR LF, one of 256 loses the LF.
TEST(DeskJetTestPage, RulerLinesAndTheCut) {
  const std::string ruler = std::string(66, '.') + "\r\n";
  // The ruler takes 68 characters and a 45-character line takes 47 with its CR LF. Three of those
  // and a 44 make 68 + 141 + 46 = 255; a fourth 45 gives 256 and loses the final LF.
  const std::string l44(44, 'w'), l45(45, 'x'), l60(60, 'y');
  struct Case {
    const char* name;
    std::vector<std::string_view> lines;
    std::string page;
  } cases[] = {
      {"short", {"a", "b", "c", "d"}, ruler + "a\r\nb\r\nc\r\nd\r\n"},
      {"exactly 255",
       {l45, l45, l45, l44},
       ruler + l45 + "\r\n" + l45 + "\r\n" + l45 + "\r\n" + l44 + "\r\n"},
      {"256: the last LF dropped",
       {l45, l45, l45, l45},
       ruler + l45 + "\r\n" + l45 + "\r\n" + l45 + "\r\n" + l45 + "\r"},
      {"far beyond",
       {l60, l60, l60, l60},
       (ruler + l60 + "\r\n" + l60 + "\r\n" + l60 + "\r\n" + l60 + "\r\n").substr(0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every expected page already fits the limit, so each case checks only the cut.
    EXPECT_LE(c.page.size(), 255u);
    EXPECT_EQ(deskjet_test_page(c.lines), c.page);
  }
}

// Our own four lines name the project and point at its README, and the
// page fits whole, ending with CR LF.
TEST(DeskJetTestPage, OurPageIsSentWhole) {
  ASSERT_EQ(std::size(kDeskJetTestLines), 4u);
  EXPECT_LE(kTestPage.size(), 255u);
  EXPECT_EQ(deskjet_test_page(kDeskJetTestLines), kTestPage);
  // Four non-empty lines without CR or LF, so the page has exactly one CR LF per line.
  for (std::string_view line : kDeskJetTestLines) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line;
  }
  EXPECT_NE(kDeskJetTestLines[0].find("Platen"), std::string_view::npos);
  EXPECT_NE(kDeskJetTestLines[3].find("README"), std::string_view::npos);
}

// The frame of window 2 reaches column 81, one past the 80-column screen.
constexpr MenuWindow kBadWindows[] = {
    {{1, 1, 80, 3}, 2, {"Go", "Quit"}, 1},
    {{70, 4, 81, 6}, 1, {"x"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
// Go opens window 2 with no actions; opening it is enough to reach the frame check.
constexpr DispatchEntry kBadDispatch[] = {{"Go", 2, {}}, quit_entry()};
const TunerProfile kBadProfile{"Bad", "0", "-", "BAD", kBadWindows, kBadDispatch, {}};

// Enter opens Go. The bad frame ends the run with code 0, the timeouts restored and the message
// written at the bar cursor.
TEST_F(DeskJetTest, AFrameOutOfBoundsEndsWithItsMessage) {
  h.enter();
  EXPECT_EQ(h.run(kBadProfile), 0);
  EXPECT_TRUE(timeouts_restored());
  // Written at the cursor, which was in the bar after the Enter.
  EXPECT_EQ(h.row(2).substr(1, 43), "Program error: Window frame 2 out of bounds") << h.dump();
}

}  // namespace
}  // namespace tuner
