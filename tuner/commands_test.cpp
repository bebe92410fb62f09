#include "tuner/commands.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "tuner/menus.h"
#include "tuner/windows.h"

namespace tuner {
namespace {

// Keeps a copy of the screen each time the console is about to pause, so a
// notice shown during a wait can be looked at.
struct SnapshotTerminal : platform::FakeTerminal {
  using FakeTerminal::FakeTerminal;
  void flush() override {
    FakeTerminal::flush();
    snapshots.push_back(screen());
  }
  std::vector<platform::ScreenState> snapshots;
};

constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 2, {"Go", "Quit"}, 1},
    {{1, 4, 10, 6}, 1, {"x"}, 1},
    {{30, 11, 36, 13}, 0, {}, 0},
};
const TunerProfile kProfile{"T", "1", "d", "TEST", kWindows, {}, {}};

struct CommandsTest : ::testing::Test {
  platform::FakePlatform fake;
  SnapshotTerminal terminal{&fake.clock};
  platform::Platform host = [this] {
    platform::Platform p = fake.platform();
    p.terminal = &terminal;
    return p;
  }();
  device::Console console{host};
  TunerSession session = make_session(console, kProfile);

  void SetUp() override {
    for (auto& buffer : session.buffers) buffer = std::make_unique<ScreenSave>();
    menu_colours(console);
    console.clear_window();
    console.write("the screen underneath");
    console.goto_xy(5, 7);
  }
};

TEST_F(CommandsTest, PrinterSetBlinksForTwoSecondsAndLeavesNoTrace) {
  const platform::ScreenState before = console.screen();
  send_command(session,
               "\x1b"
               "E");
  EXPECT_EQ(fake.printer.bytes(),
            "\x1b"
            "E");
  ASSERT_EQ(terminal.snapshots.size(), 1u);
  const platform::ScreenState& notice = terminal.snapshots[0];
  EXPECT_EQ(notice.character_at(21, 10), kFrameTopLeft);
  EXPECT_EQ(notice.character_at(33, 12), kFrameBottomRight);
  EXPECT_EQ(notice.attribute_at(21, 10), 0x71);
  EXPECT_EQ(notice.attribute_at(20, 11), 0x7F);  // blanked on grey
  std::string text;
  for (int x = 22; x < 33; ++x) text.push_back(static_cast<char>(notice.character_at(x, 11)));
  EXPECT_EQ(text, "Printer set");
  EXPECT_EQ(notice.attribute_at(22, 11), 0xF1);  // blue, blinking, on grey
  EXPECT_EQ(fake.clock.now, 2'000'000'000);
  EXPECT_EQ(console.screen().memory, before.memory);
  EXPECT_EQ(console.attribute(), 0x1F);
}

TEST_F(CommandsTest, NotReadyWaitsForF5AndLeavesNoTrace) {
  const platform::ScreenState before = console.screen();
  terminal.type("\r\x1b");
  terminal.press_extended(kScanF9);
  terminal.press_extended(kScanF5);
  show_not_ready(session);
  EXPECT_EQ(terminal.keys_left(), 0u);
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(console.screen().memory, before.memory);
  EXPECT_EQ(console.attribute(), 0x1F);
}

TEST_F(CommandsTest, FaultStopsTheCommandAtTheFailedByte) {
  fake.printer.fail_write(1, platform::kPrinterOutOfPaper);
  terminal.press_extended(kScanF5);
  send_command(session, "abc");
  EXPECT_EQ(fake.printer.bytes(), "a");
  EXPECT_EQ(fake.printer.attempts, 2);
  EXPECT_TRUE(terminal.snapshots.empty());  // no "Printer set" pause
}

// The printer took the command but says it went astray (a network printer
// that hung up): not ready, never "Printer set".
TEST_F(CommandsTest, CommandLostAfterItWasTakenIsNotReady) {
  fake.printer.settle_results = {platform::kPrinterWriteFault};
  terminal.press_extended(kScanF5);
  send_command(session, "abc");
  EXPECT_EQ(fake.printer.bytes(), "abc");
  EXPECT_EQ(fake.printer.settles, 1);
  EXPECT_EQ(terminal.keys_left(), 0u) << "the not-ready notice waited for F5";
  EXPECT_TRUE(terminal.snapshots.empty());  // no "Printer set" pause
}

}  // namespace
}  // namespace tuner
