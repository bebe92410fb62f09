/*
 * Runs a one-row line editor. edit_line checks that the prompt leaves room and builds an Editor
 * holding the row, the columns, the text and the recall state. It then moves the hardware cursor
 * to cursor_column and feeds the Editor one key on each loop turn. Editor::key sorts each byte
 * into a typed character, a control key or, after a zero byte, an extended scan code, and reports
 * whether to go on, finish or abort. The cursor shape found at entry is kept in saved and put
 * back, without the off bit, on both the Enter and the Ctrl-C return.
 */
#include "dialog/line_editor.h"

#include <algorithm>
#include <string>

namespace dialog {
namespace {

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;

constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;

// The hardware cursor is never switched off by the editor.
constexpr uint8_t kCursorOffBit = 0x20;

enum class Outcome { kGoOn, kDone, kAbort };

struct Editor {
  device::Console& console;
  ShortText prompt;
  ShortText recall;
  int right_column = 79;
  int row = 1;
  int start_column = 1;
  int cursor_column = 1;
  // Set by edit_line to the right column minus the prompt length, capped at kShortTextMax; typed
  // refuses every key once text reaches it, in insert and overwrite mode alike.
  size_t max_length = 0;
  ShortText text{};
  // The text after the latest typed key, Backspace or Del; escape only asks whether it is empty,
  // and neither escape nor recall_text sets it.
  ShortText last_edit{};
  bool insert = true;
  device::CursorShape saved{};

  // One past the last character: with start 77 and text "abc" this is 80, which End may reach
  // although Right stops at right_column.
  int end_column() const { return start_column + static_cast<int>(text.size()); }
  size_t cursor_index() const { return static_cast<size_t>(cursor_column - start_column); }

  void set_shape(uint8_t start) {
    // Clearing kCursorOffBit turns a saved start of 0x26 into 6; the end line found at entry is
    // kept.
    console.set_cursor_shape(static_cast<uint8_t>(start & ~kCursorOffBit), saved.end);
  }

  // Blanks the row up to the right column and writes the prompt again.
  void redraw(bool with_text) {
    console.goto_xy(1, row);
    console.write(std::string(static_cast<size_t>(std::max(right_column, 0)), ' '));
    console.goto_xy(1, row);
    console.write(prompt);
    if (with_text) console.write(text);
  }

  void recall_text() {
    if (recall.empty()) {
      console.beep();
      return;
    }
    redraw(false);
    // The recall is cut to max_length, so "abcdef" with three free columns gives "abc".
    text = recall.substr(0, max_length);
    console.write(text);
    cursor_column = end_column();
  }

  void extended_key(uint8_t scan) {
    switch (scan) {
      case kHome:
        cursor_column = start_column;
        break;
      case kUp:
        recall_text();
        break;
      case kLeft:
        if (cursor_column > start_column) --cursor_column;
        break;
      case kRight:
        // On a full row the cursor stops at right_column, where Backspace erases the character
        // before it.
        if (cursor_column < right_column && cursor_column < end_column()) ++cursor_column;
        break;
      case kEnd:
        cursor_column = end_column();
        break;
      case kIns:
        insert = !insert;
        set_shape(insert ? kInsertCursorStart : saved.start);
        break;
      case kDel:
        // Del at or after the end erases nothing, but it still redraws and counts as an edit.
        if (cursor_index() < text.size()) text.erase(cursor_index(), 1);
        redraw(true);
        last_edit = text;
        break;
      default:
        console.beep();
    }
  }

  void backspace() {
    if (cursor_column > start_column) {
      text.erase(cursor_index() - 1, 1);
      redraw(true);
      --cursor_column;
    }
    last_edit = text;
  }

  // ESC keeps the erased text for Up arrow only once something was edited.
  void escape() {
    // Traced: after typing abc, the first ESC stores "abc" as the recall; a second ESC stores the
    // now empty text, so Up then beeps.
    if (!last_edit.empty()) recall = text;
    redraw(false);
    cursor_column = start_column;
    text.clear();
  }

  void typed(uint8_t code) {
    // The length is checked before the mode, so overwriting inside a full text beeps as well.
    if (text.size() >= max_length) {
      console.beep();
      return;
    }
    size_t at = cursor_index();
    // Overwrite at the end of the text appends, since there is no character under the cursor to
    // replace.
    if (insert || at >= text.size())
      text.insert(at, 1, static_cast<char>(code));
    else
      text[at] = static_cast<char>(code);
    ++cursor_column;
    last_edit = text;
    // The text never shrinks here, so writing it again from start_column is enough without
    // blanking the row.
    console.goto_xy(start_column, row);
    console.write(text);
  }

  Outcome key(uint8_t code) {
    // A zero byte is followed by the scan code, which is read here so that it is not taken as a
    // typed key.
    if (code == 0) {
      extended_key(console.read_key());
    } else if (code == kCtrlC) {
      return Outcome::kAbort;
    } else if (code == kBackspace) {
      backspace();
    } else if (code == kEnter) {
      return Outcome::kDone;
    } else if (code == kEsc) {
      escape();
    } else if (code >= 32 && code <= 254) {
      typed(code);
    } else {
      console.beep();
    }
    return Outcome::kGoOn;
  }
};

[[noreturn]] void prompt_too_long(Session& session, const EditorCopy& copy) {
  device::Console& console = *session.console;
  console.write_line(std::string("Out of range error during ") + copy.name + ", Prompt too long");
  // The time-out bytes are written back only when both the copy and the session rules allow it.
  if (copy.stop_may_restore_timeouts && session.rules.editor_stop_restores_timeouts)
    restore_saved_timeouts(session);
  console.beep();
  end_program(session);
}

}  // namespace

EditResult edit_line(Session& session, const EditorCopy& copy, ShortText prompt, ShortText recall,
                     int right_column) {
  device::Console& console = *session.console;
  int start_column = static_cast<int>(prompt.size()) + 1;
  // A 79-character prompt at right column 79 gives start column 80 and stops the program; a
  // 78-character prompt leaves a one-character answer.
  if (start_column > right_column) prompt_too_long(session, copy);

  Editor editor{console, prompt, recall};
  editor.right_column = right_column;
  editor.row = console.where_y();
  editor.start_column = start_column;
  editor.max_length =
      std::min(static_cast<size_t>(right_column) - prompt.size(), device::kShortTextMax);
  editor.saved = console.cursor_shape();
  editor.set_shape(kInsertCursorStart);

  // The prompt is written over whatever is already on the row, without blanking it; only redraw
  // clears the row.
  console.goto_xy(1, editor.row);
  console.write(prompt);
  editor.cursor_column = start_column;
  console.wait_for_key();

  for (;;) {
    console.goto_xy(editor.cursor_column, editor.row);
    Outcome outcome = editor.key(console.read_key());
    if (outcome == Outcome::kAbort) {
      editor.set_shape(editor.saved.start);
      // No line end is written on abort, so the cursor stays on the edit row.
      return EditResult{"", true};
    }
    if (outcome == Outcome::kDone) break;
  }
  console.write_line();
  editor.set_shape(editor.saved.start);
  return EditResult{editor.text, false};
}

EditResult EDREADLN(Session& session, ShortText prompt, ShortText recall, int right_column) {
  return edit_line(session, kEdreadlnCopy, std::move(prompt), std::move(recall), right_column);
}

EditResult EDREABLN(Session& session, ShortText prompt, ShortText recall, int right_column) {
  return edit_line(session, kEdreablnCopy, std::move(prompt), std::move(recall), right_column);
}

}  // namespace dialog
