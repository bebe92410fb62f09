/*
 * Exercises the window helpers on the fake platform. The cases are a table of both frame checks,
 * border drawing, entering and opening windows, error exits with their message and restored
 * printer time-outs, exact screen save and restore, cursor shapes per video mode, notice boxes and
 * the title and help rows. The fixture builds a session on kProfile, whose kWindows table supplies
 * the frames by number. SetUp records known printer time-outs as the saved ones and then changes
 * them, so an exit that restores them can be checked.
 */
#include "tuner/windows.h"

#include <gtest/gtest.h>

#include <functional>

#include "device/printer_port.h"
#include "platform/fake/fake_platform.h"

namespace tuner {
namespace {

// Window w is the w-th entry, counting from 1, as the numbered comments show; frames 2 to 5 each
// hit one check or drawing case.
constexpr MenuWindow kWindows[] = {
    {{1, 1, 80, 3}, 2, {"Go", "Quit"}, 1},
    {{10, 5, 12, 8}, 1, {"x"}, 1},    // 2: inside one column wide
    {{10, 5, 11, 8}, 1, {"x"}, 1},    // 3: draws, but has no inside
    {{0, 5, 20, 8}, 1, {"x"}, 1},     // 4: left of the screen
    {{60, 20, 80, 25}, 1, {"x"}, 1},  // 5: touches the last cell
    {{30, 11, 36, 13}, 0, {}, 0},
};
const TunerProfile kProfile{"T", "1", "d", "TEST", kWindows, {}, {}};

struct WindowsTest : ::testing::Test {
  platform::FakePlatform fake;
  device::Console console{fake.platform()};
  TunerSession session = make_session(console, kProfile);

  void SetUp() override {
    // Known time-out values are saved as the session's, then set_printer_timeouts writes its own,
    // so an exit that restores them shows these four numbers again.
    fake.bios.printer_timeout = {20, 21, 22, 23};
    session.saved_timeouts = device::save_printer_timeouts(fake.platform());
    device::set_printer_timeouts(fake.platform());
    // Each save buffer gets storage before any test saves into it.
    for (auto& buffer : session.buffers) buffer = std::make_unique<ScreenSave>();
  }
  uint8_t at(int column, int row) const { return console.screen().character_at(column, row); }
  // Runs `step`, which must end the program; returns its exit code.
  int run_to_end(const std::function<void()>& step) { return platform::run_to_halt(step); }
};

// (0,0,81,26) fails frame_fits, but its inside, 1..80 by 1..25, is the whole screen; (10,5,12,6)
// has inside rows 6..5, so it is empty; (5,5,5,8) fails both checks because left is not below
// right.
TEST(FrameChecks, BothChecksAsATable) {
  struct Case {
    WindowFrame frame;
    bool frame_ok;
    bool inside_ok;
  } cases[] = {
      {{1, 1, 80, 25}, true, true},  {{1, 1, 80, 3}, true, true},   {{10, 5, 12, 7}, true, true},
      {{10, 5, 11, 8}, true, false}, {{10, 5, 12, 6}, true, false}, {{0, 5, 20, 8}, false, true},
      {{1, 0, 20, 8}, false, true},  {{1, 1, 81, 8}, false, true},  {{1, 1, 20, 26}, false, true},
      {{5, 5, 5, 8}, false, false},  {{5, 5, 8, 5}, false, false},  {{0, 0, 81, 26}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frame.left << "," << c.frame.top << "," << c.frame.right
                                      << "," << c.frame.bottom);
    EXPECT_EQ(frame_fits(c.frame), c.frame_ok);
    EXPECT_EQ(inside_fits(c.frame), c.inside_ok);
  }
}

// Row 1 holds the alphabet and frame 2 spans rows 5 to 8, so row 1 must come through unchanged.
// The border takes 0x1F from menu_colours, the untouched inside keeps the default attribute, and
// the cursor ends at (11,6), the frame's left+1 and top+1 in the whole screen.
TEST_F(WindowsTest, DrawFrameDrawsOnlyTheBorder) {
  console.write("abcdefghijklmnopqrstuvwxyz");
  menu_colours(console);
  draw_frame(session, 2);
  EXPECT_EQ(at(10, 5), kFrameTopLeft);
  EXPECT_EQ(at(11, 5), kFrameHorizontal);
  EXPECT_EQ(at(12, 5), kFrameTopRight);
  EXPECT_EQ(at(10, 6), kFrameVertical);
  EXPECT_EQ(at(11, 6), ' ');  // the inside is not touched
  EXPECT_EQ(at(12, 7), kFrameVertical);
  EXPECT_EQ(at(10, 8), kFrameBottomLeft);
  EXPECT_EQ(at(12, 8), kFrameBottomRight);
  EXPECT_EQ(console.screen().attribute_at(10, 5), 0x1F);
  EXPECT_EQ(console.screen().attribute_at(11, 6), platform::kDefaultAttribute);
  EXPECT_EQ(fake.terminal.row_text(1), "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(console.where_x(), 11);
  EXPECT_EQ(console.where_y(), 6);
}

// Frame 5's bottom-right corner is (80,25), the whole screen's last cell; had it been written
// through the console, the screen would scroll and row 1 would no longer read "top row".
TEST_F(WindowsTest, FrameOnTheLastCellDoesNotScroll) {
  console.goto_xy(1, 1);
  console.write("top row");
  draw_frame(session, 5);
  EXPECT_EQ(fake.terminal.row_text(1), "top row");
  EXPECT_EQ(at(80, 25), kFrameBottomRight);
  EXPECT_EQ(at(60, 25), kFrameBottomLeft);
  EXPECT_EQ(at(80, 20), kFrameTopRight);
}

TEST_F(WindowsTest, EnterAndOpenWindowUseTheInside) {
  // Ten rows of 'z' cover the frame's rows 5 to 8. open_window clears only the inside, column 11
  // on rows 6 and 7, and the border cells at columns 10 and 12 stay 'z' because it draws no frame.
  console.write(std::string(80 * 10, 'z'));
  menu_colours(console);
  open_window(session, 2);
  EXPECT_EQ(console.window().left, 11);
  EXPECT_EQ(console.window().top, 6);
  EXPECT_EQ(console.window().right, 11);
  EXPECT_EQ(console.window().bottom, 7);
  EXPECT_EQ(at(11, 6), ' ');
  EXPECT_EQ(at(11, 7), ' ');
  EXPECT_EQ(at(10, 6), 'z');
  EXPECT_EQ(at(12, 7), 'z');
  EXPECT_EQ(console.where_x(), 1);
  EXPECT_EQ(console.where_y(), 1);
}

// Frame 4 fails at draw_frame and frame 3 at enter_window.
TEST_F(WindowsTest, BadFramesEndWithTheirMessage) {
  struct Case {
    int window;
    bool draw;
    const char* message;
  } cases[] = {
      {4, true, "Program error: Window frame 4 out of bounds"},
      {3, false, "Program error: Window 3 out of bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Each case clears the screen and sets the time-outs again, so it shows its own message on row
    // 1 and its own restore.
    console.set_window(1, 1, 80, 25);
    console.clear_window();
    device::set_printer_timeouts(fake.platform());
    int code = run_to_end([&] {
      if (c.draw)
        draw_frame(session, c.window);
      else
        enter_window(session, c.window);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fake.terminal.row_text(1), c.message);
    EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 21, 22, 23}));
  }
}

TEST_F(WindowsTest, FrameWithoutInsideDrawsButCannotBeEntered) {
  // Frame 3 is two columns wide, so its top row is just the two corners side by side.
  draw_frame(session, 3);
  EXPECT_EQ(at(10, 5), kFrameTopLeft);
  EXPECT_EQ(at(11, 5), kFrameTopRight);
  EXPECT_EQ(run_to_end([&] { enter_window(session, 3); }), 0);
}

TEST_F(WindowsTest, RestoreScreenIsExactWithTheCursor) {
  console.set_foreground(14);
  console.write("before");
  console.goto_xy(7, 12);
  // The fixture's window is the whole screen, so the save records (7,12) as screen cells.
  save_screen(session, SaveBuffer::kDos);
  const platform::ScreenState before = console.screen();

  menu_colours(console);
  console.clear_window();
  draw_frame(session, 2);
  console.set_window(1, 1, 80, 25);
  restore_screen(session, SaveBuffer::kDos);
  // Every byte of screen memory and the cursor come back, yet the attribute stays 0x1F from
  // menu_colours because colours are not saved.
  EXPECT_EQ(console.screen().memory, before.memory);
  EXPECT_EQ(console.screen().cursor_column, 7);
  EXPECT_EQ(console.screen().cursor_row, 12);
  // The window and the colours stay as they are.
  EXPECT_EQ(console.attribute(), 0x1F);
}

TEST_F(WindowsTest, RestoreScreenPlacesTheCursorInTheActiveWindow) {
  // (2,1) is saved in the whole screen and restored in a window whose left is 20 and top 10, which
  // gives screen cell (21,10).
  console.goto_xy(2, 1);
  save_screen(session, SaveBuffer::kNotice);
  console.set_window(20, 10, 34, 12);
  restore_screen(session, SaveBuffer::kNotice);
  EXPECT_EQ(console.screen().cursor_column, 21);
  EXPECT_EQ(console.screen().cursor_row, 10);
}

TEST_F(WindowsTest, CursorShapeFollowsTheAdapter) {
  hide_cursor(console);
  EXPECT_TRUE(console.screen().cursor_hidden());
  show_cursor(console);
  EXPECT_EQ(console.cursor_shape().start, 6);
  EXPECT_EQ(console.cursor_shape().end, 7);
  detect_adapter(session);
  EXPECT_EQ(session.adapter, AdapterKind::kColour);

  fake.terminal.mode = 7;
  detect_adapter(session);
  EXPECT_EQ(session.adapter, AdapterKind::kMonochrome);
  show_cursor(console);
  EXPECT_EQ(console.cursor_shape().start, 12);
  EXPECT_EQ(console.cursor_shape().end, 13);
}

// Box (2,1,14,3) in window (20,10,34,12) lands on screen columns 21..33, rows 10..12, and the
// cursor ends at the relative (3,2).
TEST_F(WindowsTest, NoticeBoxIsRelativeToTheWindow) {
  console.set_window(20, 10, 34, 12);
  draw_box(console, 2, 1, 14, 3);
  EXPECT_EQ(at(21, 10), kFrameTopLeft);
  EXPECT_EQ(at(33, 12), kFrameBottomRight);
  EXPECT_EQ(console.where_x(), 3);
  EXPECT_EQ(console.where_y(), 2);
}

// The title line is under 79 characters, so it appears whole, and column 80 of row 25 still has
// 0x71 from the clear. Row 24 holds the 76 help characters, with the two escaped bytes at columns
// 18 and 19 right after the 17-character "Cursor keys and <", and column 80 past the text has
// 0x1F.
TEST_F(WindowsTest, TitleAndHelpLines) {
  show_title_line(console, "Mode tuner for HP DeskJet 500", "1.0", "20-Jun-92");
  show_help_line(console);
  EXPECT_EQ(fake.terminal.row_text(25),
            "Mode tuner for HP DeskJet 500 by Platen (see README), (Ver. 1.0) 20-Jun-92");
  EXPECT_EQ(console.screen().attribute_at(1, 25), 0x71);
  EXPECT_EQ(console.screen().attribute_at(80, 25), 0x71);
  EXPECT_EQ(help_line_text().size(), 76u);
  EXPECT_EQ(fake.terminal.row_text(24).size(), 76u);
  EXPECT_EQ(console.screen().character_at(18, 24), 196);
  EXPECT_EQ(console.screen().character_at(19, 24), 217);
  EXPECT_EQ(console.screen().attribute_at(80, 24), 0x1F);
}

// 70 characters plus the 23-character notice already pass 79, so the cut gives exactly 79; the
// shorter title only has to stay within it.
TEST(TitleLine, NeverPassesColumn79) {
  std::string title(70, 'T');
  EXPECT_EQ(title_line_text(title, "1.4", "20-Jun-92").size(), 79u);
  EXPECT_LE(title_line_text("Mode tuner for Diconix printer", "1.4", "20-Jun-92").size(), 79u);
}

}  // namespace
}  // namespace tuner
