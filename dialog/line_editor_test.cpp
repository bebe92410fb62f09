/*
 * Tests the line editor through EDREADLN with scripted keys, checking the answer, the edit row,
 * the bell count, the cursor position and the cursor shape. Table cases cover each key, the length
 * limit set by the right column and the recall rules of Up and ESC. Edits that must be looked at
 * midway are stopped by running out of script. The prompt-too-long cases run until the program
 * halts and compare its exit code, its message and whether the time-out bytes were written back.
 */
#include "dialog/line_editor.h"

#include "dialog/dialog_test_support.h"

namespace dialog {
namespace {

struct LineEditorTest : DialogTest {
  EditResult edit(const std::string& prompt = "? ", const std::string& recall = "") {
    return EDREADLN(session, prompt, recall, 79);
  }
  // Runs the editor until the script ends and returns the screen state
  // then, for looking at the editor in the middle of an edit.
  void edit_until_script_ends(const std::string& prompt = "? ") {
    // The editor reads past the last scripted key, which throws ScriptEnded and leaves the screen
    // and the cursor shape as they were in the middle of the edit.
    EXPECT_THROW(edit(prompt), platform::ScriptEnded);
  }
};

// Two traces: in "Backspace at the start column" the leading \b erases nothing; in "abc, ESC, ESC,
// Up" there is one bell, because the second ESC stores the empty text as the recall.
TEST_F(LineEditorTest, KeyTable) {
  struct Case {
    const char* name;
    std::string script;
    std::string recall;
    std::string text;   // the answer
    std::string shown;  // the edit row at the end
    int bells;
  } cases[] = {
      {"typing", "abc\r", "", "abc", "? abc", 0},
      {"Enter on an empty line", "\r", "", "", "?", 0},
      {"insert in the middle", "abc" + kLeftKey + kLeftKey + "X\r", "", "aXbc", "? aXbc", 0},
      {"overwrite", "abc" + kLeftKey + kLeftKey + kInsKey + "X\r", "", "aXc", "? aXc", 0},
      {"overwrite past the end appends", "ab" + kInsKey + "cd\r", "", "abcd", "? abcd", 0},
      {"Home", "bc" + kHomeKey + "a\r", "", "abc", "? abc", 0},
      {"End", "ac" + kHomeKey + kEndKey + "d\r", "", "acd", "? acd", 0},
      {"Backspace", "abc\b\r", "", "ab", "? ab", 0},
      {"Backspace in the middle", "abc" + kLeftKey + "\b\r", "", "ac", "? ac", 0},
      {"Backspace at the start column", "\bab" + kHomeKey + "\b\r", "", "ab", "? ab", 0},
      {"Del under the cursor", "abc" + kHomeKey + kDelKey + "\r", "", "bc", "? bc", 0},
      {"Del after the last character", "abc" + kDelKey + "\r", "", "abc", "? abc", 0},
      {"Left at the start column", kLeftKey + "a\r", "", "a", "? a", 0},
      {"Right at the end of the text", "a" + kRightKey + "b\r", "", "ab", "? ab", 0},
      {"Right inside the text", "abc" + kHomeKey + kRightKey + "X\r", "", "aXbc", "? aXbc", 0},
      {"ESC empties the line", "abc" + kEscKey + "x\r", "", "x", "? x", 0},
      {"Up with an empty recall text", kUpKey + "\r", "", "", "?", 1},
      {"Up brings the recall text", kUpKey + "\r", "old", "old", "? old", 0},
      {"Up replaces what was typed", "typed" + kUpKey + "\r", "old", "old", "? old", 0},
      {"Up puts the cursor after the text", kUpKey + "\b!\r", "old", "ol!", "? ol!", 0},
      {"abc, ESC, Up", "abc" + kEscKey + kUpKey + "\r", "", "abc", "? abc", 0},
      {"abc, ESC, ESC, Up", "abc" + kEscKey + kEscKey + kUpKey + "\r", "", "", "?", 1},
      {"ESC first keeps the caller's text", kEscKey + kUpKey + "\r", "old", "old", "? old", 0},
      {"ESC after Up alone keeps the recall", kUpKey + kEscKey + kUpKey + "\r", "old", "old",
       "? old", 0},
      {"Tab, Ctrl-Y and 255 beep", "a\t\x19\xff\r", "", "a", "? a", 3},
      {"other control codes beep", "a\x01\x1f\n\r", "", "a", "? a", 3},
      {"127 is a character", "\x7f\r", "", "\x7f", "? \x7f", 0},
      {"Down, PgUp, PgDn, F1 beep", kDownKey + kPgUpKey + kPgDnKey + kF1Key + "\r", "", "", "?", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the mode and the bell count before each case keeps row 1 and the bells to that
    // case alone.
    console.set_text_mode(3);
    fake.terminal.bells = 0;
    keys(c.script);
    EditResult result = edit("? ", c.recall);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(row(1), c.shown);
    EXPECT_EQ(fake.terminal.bells, c.bells);
    // Enter wrote a line end.
    EXPECT_EQ(console.where_x(), 1);
    EXPECT_EQ(console.where_y(), 2);
  }
}

TEST_F(LineEditorTest, CtrlCIsAnAbortRequest) {
  keys("abc" + kCtrlCKey);
  EditResult result = edit();
  EXPECT_TRUE(result.aborted);
  EXPECT_EQ(result.text, "");
  // Ctrl-C leaves the typed text on the row; only the returned answer is emptied.
  EXPECT_EQ(row(1), "? abc");
  EXPECT_EQ(console.where_y(), 1);  // no line end
}

TEST_F(LineEditorTest, PromptAtTheRowStartAndAnswerFromItsColumn) {
  console.write("junk at the start");
  keys("x\r");
  edit("NAME? ");
  // The row is not blanked first: "NAME? x" covers seven columns and the rest of the junk stays
  // visible.
  EXPECT_EQ(row(1), "NAME? x the start");
}

// The 76-column prompt leaves max_length 3, so "abcde" keeps "abc" and beeps twice. Home puts the
// cursor at 77, Right stops at 79, and Backspace there erases "b".
TEST_F(LineEditorTest, MaximumLength) {
  std::string prompt(76, 'P');  // leaves three columns: 77, 78, 79
  struct Case {
    const char* name;
    std::string script;
    std::string recall;
    std::string text;
    int bells;
  } cases[] = {
      {"typing stops at the right column", "abcde\r", "", "abc", 2},
      {"overwrite inside a full text beeps too", "abc" + kHomeKey + kInsKey + "X\r", "", "abc", 1},
      {"recall is cut", kUpKey + "\r", "abcdef", "abc", 0},
      // Right stops at column 79, End goes to 80.
      {"Right stops at the right column",
       "abc" + kHomeKey + kRightKey + kRightKey + kRightKey + kRightKey + "\b\r", "", "ac", 0},
      {"End goes past it", "abc" + kHomeKey + kEndKey + "\b\r", "", "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.set_text_mode(3);
    fake.terminal.bells = 0;
    keys(c.script);
    EXPECT_EQ(edit(prompt, c.recall).text, c.text);
    EXPECT_EQ(fake.terminal.bells, c.bells);
  }
  keys("ab\r");
  // A 78-column prompt leaves one column, so only "a" is kept and "b" beeps.
  EXPECT_EQ(edit(std::string(78, 'P')).text, "a");
}

TEST_F(LineEditorTest, CursorShapes) {
  console.set_cursor_shape(6, 7);
  keys("a");
  edit_until_script_ends();
  // Insert mode at entry shows kInsertCursorStart with the end line that was set before the edit.
  EXPECT_EQ(console.cursor_shape().start, kInsertCursorStart);
  EXPECT_EQ(console.cursor_shape().end, 7);

  // An edit cut short leaves its shape: start each look from 6, 7.
  console.set_cursor_shape(6, 7);
  keys("a" + kInsKey);
  edit_until_script_ends();
  // Ins switched to overwrite, which shows the saved start line.
  EXPECT_EQ(console.cursor_shape().start, 6);

  console.set_cursor_shape(6, 7);
  keys(kInsKey + kInsKey);
  edit_until_script_ends();
  EXPECT_EQ(console.cursor_shape().start, kInsertCursorStart);

  // Back on return, without the "off" bit; insert mode again at the next call.
  console.set_cursor_shape(0x26, 7);
  keys(kInsKey + "ab" + kLeftKey + "X\r");
  EXPECT_EQ(edit().text, "aX");
  // 0x26 without the 0x20 off bit comes back as 6.
  EXPECT_EQ(console.cursor_shape().start, 6);
  keys("ab" + kLeftKey + "X\r");
  // Insert mode is on again at the next call, so X goes in before "b".
  EXPECT_EQ(edit().text, "aXb");
  console.set_cursor_shape(0x26, 7);
  keys(kCtrlCKey);
  edit();
  EXPECT_EQ(console.cursor_shape().start, 6);
}

TEST_F(LineEditorTest, PromptTooLongEndsTheProgram) {
  struct Case {
    bool edreadln;
    bool rules_restore;
    const char* message;
    bool restored;
  } cases[] = {
      {true, true, "Out of range error during EDREADLN, Prompt too long", true},
      {true, false, "Out of range error during EDREADLN, Prompt too long", false},
      {false, true, "Out of range error during EDREABLN, Prompt too long", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    console.set_text_mode(3);
    fake.bios.printer_timeout = {3, 3, 3, 3};
    fake.terminal.bells = 0;
    session.rules.editor_stop_restores_timeouts = c.rules_restore;
    // 79 characters at right column 79 give start column 80, one past the limit.
    std::string prompt(79, 'P');
    int code = platform::run_to_halt([&] {
      c.edreadln ? EDREADLN(session, prompt, "", 79) : EDREABLN(session, prompt, "", 79);
    });
    // The program ends with exit code 0 after the message, a line end and one beep.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(row(1), c.message);
    EXPECT_EQ(console.where_y(), 2);
    EXPECT_EQ(fake.terminal.bells, 1);
    // Only EDREADLN with the session rule set writes the time-out bytes back.
    EXPECT_EQ(timeouts_restored(), c.restored);
  }
}

}  // namespace
}  // namespace dialog
