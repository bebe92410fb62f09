/*
 * Tests the question dialogs with scripted keys: yes/no with its default letters, number text and
 * parsing at their length and range edges, and the number prompts with their error rows. It also
 * covers the abort confirmation in its ESC and TAB variants. Paths that may end the program run
 * under platform::run_to_halt and compare the exit code it returns, which is -1 when the code
 * under test returned instead. The screen rows, the bell count and whether the time-out bytes were
 * written back show which path was taken.
 */
#include "dialog/prompts.h"

#include "dialog/dialog_test_support.h"
#include "dialog/directory_browser.h"

namespace dialog {
namespace {

using PromptsTest = DialogTest;

// In the last case "yes", "no", " Y" and "y " each beep because the answer must be the single
// letter, and "N" then answers no. With default '-' the empty answer beeps once before "y".
TEST_F(PromptsTest, YesNo) {
  struct Case {
    char default_letter;
    std::string script;
    bool yes;
    std::string first_row;
    int bells;
  } cases[] = {
      {'y', "\r", true, "TO PRINTER (n,Y)?", 0},
      {'Y', "n\r", false, "TO PRINTER (n,Y)? n", 0},
      {'N', "\r", false, "TO PRINTER (N,y)?", 0},
      {'n', "Y\r", true, "TO PRINTER (N,y)? Y", 0},
      {'-', "\ry\r", true, "TO PRINTER (n,y)?", 1},
      {'Y', "yes\rno\r Y\ry \rN\r", false, "TO PRINTER (n,Y)? yes", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    console.set_text_mode(3);
    fake.terminal.bells = 0;
    keys(c.script);
    EXPECT_EQ(ask_yes_no(session, "TO PRINTER", c.default_letter), c.yes);
    EXPECT_EQ(row(1), c.first_row);
    EXPECT_EQ(fake.terminal.bells, c.bells);
  }
  // A wrong answer is asked again on the next row, with no message.
  console.set_text_mode(3);
  keys("x\ry\r");
  ask_yes_no(session, "AGAIN (from file selection)", '-');
  EXPECT_EQ(rows(), (std::vector<std::string>{"AGAIN (from file selection) (n,y)? x",
                                              "AGAIN (from file selection) (n,y)? y"}));
}

TEST_F(PromptsTest, NumberText) {
  struct Case {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"},       {7, "7"},         {-7, "-7"},
               {1000, "1000"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text);
}

TEST_F(PromptsTest, ParseNumber) {
  // zeros36 builds answers at the length limits: 38 characters pass, 39 fail, and a leading minus
  // lowers the limit to 37.
  std::string zeros36(36, '0');
  struct Case {
    std::string text;
    bool ok;
    int16_t value;
  } cases[] = {
      {"+12", true, 12},
      {"-0", true, 0},
      {"0007", true, 7},
      {"32767", true, 32767},
      {"-32768", true, -32768},
      {"0" + zeros36 + "1", true, 1},             // 38 characters
      {"+" + zeros36 + "1", true, 1},             // 38 with the sign
      {"-" + zeros36.substr(1) + "1", true, -1},  // 37 with the minus
      {"00" + zeros36 + "1", false, 0},           // 39
      {"-" + zeros36 + "1", false, 0},            // 38 with the minus
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"1-2", false, 0},
      {"--5", false, 0},
      {"+-5", false, 0},
      {" 12", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
      {"32768", false, 0},
      {"-32769", false, 0},
      {std::string(38, '9'), false, 0},
  };
  for (const Case& c : cases) {
    ParsedNumber number = parse_number(c.text);
    EXPECT_EQ(number.ok, c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(number.value, c.value) << c.text;
    }
  }
}

TEST_F(PromptsTest, AskNumber) {
  keys("\r");
  EXPECT_EQ(ask_number(session, "LEFT MARGIN", 0), 0);
  EXPECT_EQ(row(1), "LEFT MARGIN (default=0)?");

  console.set_text_mode(3);
  // "abc" fails the character test and 32768 the range; each gives a beep and an error row before
  // -12 is accepted.
  keys("abc\r32768\r-12\r");
  EXPECT_EQ(ask_number(session, "DELAY", -5), -12);
  EXPECT_EQ(rows(), (std::vector<std::string>{"DELAY (default=-5)? abc", "ERROR IN INTEGER VALUE",
                                              "DELAY (default=-5)? 32768", "ERROR IN INTEGER VALUE",
                                              "DELAY (default=-5)? -12"}));
  EXPECT_EQ(fake.terminal.bells, 2);
}

TEST_F(PromptsTest, AskNumberInRange) {
  // 21 is over the maximum; the empty answer then takes the default 3, which is in range.
  keys("21\r\r");
  EXPECT_EQ(ask_number_in_range(session, "LEFT MARGIN", 0, 20, 3), 3);
  EXPECT_EQ(rows(), (std::vector<std::string>{"LEFT MARGIN (default=3)? 21", "MINIMUM 0 MAXIMUM 20",
                                              "LEFT MARGIN (default=3)?"}));
  EXPECT_EQ(fake.terminal.bells, 1);

  // The default is not held against the range; a negative minimum keeps its sign.
  console.set_text_mode(3);
  // The empty answer gives -7, below the minimum of -1, so it is refused like a typed value before
  // 5 is accepted.
  keys("\r5\r");
  EXPECT_EQ(ask_number_in_range(session, "ROWS", -1, 9999, -7), 5);
  EXPECT_EQ(row(2), "MINIMUM -1 MAXIMUM 9999");
}

TEST_F(PromptsTest, CancelledAbortAsksTheSameQuestionAgain) {
  // The first Ctrl-C is cancelled by "x" and the second by Down; confirm_abort reads Down's scan
  // byte, so "y" is the next key the editor sees.
  keys(kCtrlCKey + "x" + kCtrlCKey + kDownKey + "y\r");
  EXPECT_TRUE(ask_yes_no(session, "TO PRINTER", 'N'));
  EXPECT_EQ(rows(), (std::vector<std::string>{"TO PRINTER (N,y)?", "You requested program abort",
                                              "Press ESC to confirm, any other key to cancel",
                                              "TO PRINTER (N,y)?", "You requested program abort",
                                              "Press ESC to confirm, any other key to cancel",
                                              "TO PRINTER (N,y)? y"}));
  // Nothing was confirmed, so the time-out bytes stay as they were.
  EXPECT_FALSE(timeouts_restored());
}

TEST_F(PromptsTest, ConfirmedAbortWritesTheReportAndEnds) {
  // 83450 ms is the 00:01:23.45 shown in the ELAPSED field.
  fake.clock.advance_ms(83450);
  keys("12" + kCtrlCKey + kEscKey);
  int code = platform::run_to_halt([&] { ask_number(session, "LEFT MARGIN", 0); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "LEFT MARGIN (default=0)? 12", "You requested program abort",
                        "Press ESC to confirm, any other key to cancel",
                        " DATE: Sat-12-December-2026 12:01:23   ELAPSED: 00:01:23.45"}));
  // The edit row, the two confirmation rows and the report row put the cursor on row 5.
  EXPECT_EQ(console.where_y(), 5);  // the report ends with a line end
  EXPECT_TRUE(timeouts_restored());
}

TEST_F(PromptsTest, ConfirmationKeys) {
  struct Case {
    AbortKey variant;
    std::string key;
    bool confirmed;
  } cases[] = {
      {AbortKey::kEsc, kEscKey, true}, {AbortKey::kEsc, "\t", false},
      {AbortKey::kEsc, "x", false},    {AbortKey::kEsc, kF1Key, false},
      {AbortKey::kTab, "\t", true},    {AbortKey::kTab, kEscKey, false},
      {AbortKey::kTab, "\r", false},   {AbortKey::kTab, kUpKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    console.set_text_mode(3);
    fake.bios.printer_timeout = {3, 3, 3, 3};
    keys(c.key);
    bool returned = false;
    // returned is true only when confirm_abort came back, which is the cancel path.
    int code = platform::run_to_halt([&] { returned = !confirm_abort(session, c.variant); });
    EXPECT_EQ(returned, !c.confirmed);
    EXPECT_EQ(code, c.confirmed ? 0 : -1);
    EXPECT_EQ(row(3), c.variant == AbortKey::kTab
                          ? "Press TAB to confirm, any other key to cancel"
                          : "Press ESC to confirm, any other key to cancel");
    // Only the ESC variant writes the time-out bytes back.
    EXPECT_EQ(timeouts_restored(), c.confirmed && c.variant == AbortKey::kEsc);
    // Row 4 holds the report only after a confirmation.
    EXPECT_EQ(row(4).empty(), !c.confirmed);
    // F1 and Up arrive as a zero byte followed by a scan byte, and both must be used up.
    EXPECT_EQ(fake.terminal.keys_left(), 0u);  // an extended key's scan was read too
  }
}

TEST_F(PromptsTest, TypedAheadKeysDoNotAnswerTheConfirmation) {
  // The ESC is typed before confirm_abort flushes the keyboard, so "n" is the key it reads and the
  // request is cancelled.
  fake.terminal.type_at(0, kEscKey);  // typed before the question came
  keys("n");
  EXPECT_FALSE(confirm_abort(session));
}

TEST_F(PromptsTest, OnlyTabConfirmsAtTheMaskPrompt) {
  // At this prompt ESC cancels and TAB confirms, after which the program ends with code 0.
  keys(kCtrlCKey + kEscKey + kCtrlCKey + "\t");
  int code = platform::run_to_halt([&] { ask_directory_mask(session); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(row(2), "?");
  EXPECT_EQ(row(4), "Press TAB to confirm, any other key to cancel");
  EXPECT_EQ(row(5), "?");  // asked again without the explanation row
  EXPECT_EQ(row(8), " DATE: Sat-12-December-2026 12:00:00   ELAPSED: 00:00:00.00");
  // The TAB variant does not write the time-out bytes back.
  EXPECT_FALSE(timeouts_restored());
}

}  // namespace
}  // namespace dialog
