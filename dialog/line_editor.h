// The one-line editor through which a text sender reads every answer.
//
// It writes the prompt at column 1 of the current row and edits the answer
// on that row: Home, End, Left, Right, Ins (insert / overwrite, shown by a
// tall or a flat cursor), Del, Backspace, ESC (empties the line) and Up
// (brings back the recall text, or what ESC erased after an edit). Enter
// returns the answer and writes a line end; Ctrl-C (code 3) returns an
// abort request with an empty answer and writes nothing more. Every other
// key beeps. The cursor shape found at entry is back on both returns.
//
// The answer may reach the right column: its length is at most
// right column - length of the prompt. A prompt that leaves no room
// (length + 1 > right column) ends the program with exit code 0 after
// "Out of range error during <copy name>, Prompt too long".
#pragma once

#include "device/short_text.h"
#include "dialog/session.h"

namespace dialog {

struct EditResult {
  ShortText text;        // the answer; empty on an abort request
  bool aborted = false;  // Ctrl-C: the caller asks for confirmation
};

// The library's two copies of the editor: they edit alike and differ in
// the name of their failure message and in whether that failure may write
// the time-out bytes back (EDREADLN where the program's rules say so,
// EDREABLN never).
struct EditorCopy {
  const char* name = "EDREADLN";
  bool stop_may_restore_timeouts = true;
};

inline constexpr EditorCopy kEdreadlnCopy{"EDREADLN", true};
inline constexpr EditorCopy kEdreablnCopy{"EDREABLN", false};

// The cursor start line of insert mode.
inline constexpr uint8_t kInsertCursorStart = 3;

EditResult edit_line(Session& session, const EditorCopy& copy, ShortText prompt, ShortText recall,
                     int right_column);

// The copy of the questions and the file name entry.
EditResult EDREADLN(Session& session, ShortText prompt, ShortText recall, int right_column);
// The copy of the directory mask prompt.
EditResult EDREABLN(Session& session, ShortText prompt, ShortText recall, int right_column);

}  // namespace dialog
