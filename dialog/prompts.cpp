/*
 * Builds the question dialogs on top of EDREADLN. read_answer repeats the edit until the answer is
 * not an abort request, and it hands each Ctrl-C to confirm_abort, which either returns after a
 * cancel or ends the program. ask_yes_no and ask_number turn an empty answer into the default, and
 * they beep and ask again on any answer they cannot use. ask_number_in_range repeats ask_number
 * until the value is in range. number_text and parse_number convert between numbers and the
 * decimal text the prompts show and read.
 */
#include "dialog/prompts.h"

#include <algorithm>
#include <string>

#include "dialog/line_editor.h"
#include "dialog/run_clock.h"

namespace dialog {
namespace {

constexpr uint8_t kEscKey = 27;
constexpr uint8_t kTabKey = 9;
constexpr int kNumberRightColumn = 79;
// These limits count an optional sign: a minus leaves one character fewer than a plus or no sign.
constexpr size_t kNumberMaxLength = 38;
constexpr size_t kNegativeNumberMaxLength = 37;

char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The editor's answer to `prompt`, asking again after a cancelled abort.
ShortText read_answer(Session& session, const ShortText& prompt, int right_column) {
  for (;;) {
    EditResult answer = EDREADLN(session, prompt, "", right_column);
    if (!answer.aborted) return answer.text;
    // Only a cancel returns here; a confirmed abort ends the program inside confirm_abort.
    confirm_abort(session, AbortKey::kEsc);
  }
}

}  // namespace

bool confirm_abort(Session& session, AbortKey key) {
  device::Console& console = *session.console;
  console.write_line();
  console.write_line("You requested program abort");
  console.write_line(key == AbortKey::kTab ? "Press TAB to confirm, any other key to cancel"
                                           : "Press ESC to confirm, any other key to cancel");
  // Keys typed before the question are dropped, so a typed-ahead ESC cannot confirm.
  console.flush_keyboard();
  uint8_t pressed = console.read_key();
  bool confirmed = pressed == (key == AbortKey::kTab ? kTabKey : kEscKey);
  if (!confirmed) {
    // An extended key's scan byte is read as well, so it is not left over for the next edit.
    if (pressed == 0) console.read_key();
    return false;
  }
  write_closing_report(console, session.run_clock);
  console.write_line();
  if (key == AbortKey::kEsc) restore_saved_timeouts(session);
  end_program(session);
}

bool ask_yes_no(Session& session, std::string_view question, char default_letter,
                int right_column) {
  char letter = upper_letter(default_letter);
  const char* tail = letter == 'Y' ? " (n,Y)? " : letter == 'N' ? " (N,y)? " : " (n,y)? ";
  ShortText prompt = device::short_text(std::string(question) + tail);
  for (;;) {
    ShortText answer = read_answer(session, prompt, right_column);
    // With default '-' the answer becomes "-", which fails the check below and beeps.
    if (answer.empty()) answer = std::string(1, letter);
    // Only the first character is raised, so "yes" becomes "Yes" and " Y" keeps its space; both
    // are refused.
    answer[0] = upper_letter(answer[0]);
    if (answer == "Y" || answer == "N") return answer == "Y";
    session.console->beep();
  }
}

ShortText number_text(int32_t value) {
  // Widening to 64 bits before negating keeps the most negative int32 in range.
  int64_t rest = value < 0 ? -int64_t{value} : value;
  std::string digits;
  // The do-while gives "0" for zero.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + rest % 10));
    rest /= 10;
  } while (rest > 0);
  return value < 0 ? "-" + digits : digits;
}

ParsedNumber parse_number(std::string_view text) {
  if (text.empty()) return ParsedNumber{};
  // Every test runs, as designed; any failure refuses the answer.
  bool ok = true;
  size_t limit = text[0] == '-' ? kNegativeNumberMaxLength : kNumberMaxLength;
  if (text.size() > limit) ok = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A sign after the first position refuses the answer, as in "1-2" or "+-5"; a lone "+" or "-"
    // fails the digit test below.
    if ((c == '+' || c == '-') && i > 0) ok = false;
    if (c != '+' && c != '-' && !is_digit(c)) ok = false;
  }
  if (std::none_of(text.begin(), text.end(), is_digit)) ok = false;
  if (!ok) return ParsedNumber{};

  // Floating point, so that long runs of leading zeros cannot overflow.
  double value = 0;
  for (char c : text)
    if (is_digit(c)) value = value * 10 + (c - '0');
  if (text[0] == '-') value = -value;
  // 38 nines pass the length and character tests but are refused here as out of range.
  if (value < -32768 || value > 32767) return ParsedNumber{};
  return ParsedNumber{static_cast<int16_t>(value), true};
}

int16_t ask_number(Session& session, std::string_view question, int16_t default_value) {
  ShortText prompt =
      device::short_text(std::string(question) + " (default=" + number_text(default_value) + ")? ");
  for (;;) {
    ShortText answer = read_answer(session, prompt, kNumberRightColumn);
    // The default's own text always parses, because number_text of an int16 stays within both the
    // length and the range.
    if (answer.empty()) answer = number_text(default_value);
    ParsedNumber number = parse_number(answer);
    if (number.ok) return number.value;
    session.console->beep();
    session.console->write_line("ERROR IN INTEGER VALUE");
  }
}

int16_t ask_number_in_range(Session& session, std::string_view question, int16_t minimum,
                            int16_t maximum, int16_t default_value) {
  for (;;) {
    int16_t value = ask_number(session, question, default_value);
    if (value >= minimum && value <= maximum) return value;
    session.console->beep();
    session.console->write_line("MINIMUM " + number_text(minimum) + " MAXIMUM " +
                                number_text(maximum));
  }
}

}  // namespace dialog
