// The questions of the text senders: yes/no with a default letter, numbers
// with a default and a range, and the confirmation of an abort request.
// An empty answer takes the default; a wrong answer beeps and the question
// comes again on the next row; Ctrl-C in the editor asks for confirmation,
// and a cancelled confirmation asks the same question again.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/short_text.h"
#include "dialog/session.h"

namespace dialog {

// The key that confirms an abort request: ESC after EDREADLN, TAB after
// EDREABLN (where ESC cancels).
enum class AbortKey { kEsc, kTab };

// Asks for confirmation of an abort request on the rows below the edit
// row. Returns false when the user cancels (any other key). On
// confirmation writes the closing report and a line end, writes the saved
// time-out bytes back (the ESC variant only) and ends the program with
// exit code 0: it does not return.
bool confirm_abort(Session& session, AbortKey key = AbortKey::kEsc);

// `question` + " (n,Y)? " (default 'Y' or 'y'), " (N,y)? " ('N' or 'n') or
// " (n,y)? " (any other letter: no default). True for yes.
bool ask_yes_no(Session& session, std::string_view question, char default_letter,
                int right_column = 79);

// Plain decimal: a minus sign for negatives, no leading zeros, "0".
ShortText number_text(int32_t value);

struct ParsedNumber {
  int16_t value = 0;
  bool ok = false;
};

// An optional sign at the first position, then digits only; at most 38
// characters (37 when it starts with "-"); -32768..32767.
ParsedNumber parse_number(std::string_view text);

// `question` + " (default=" + default + ")? ". Repeats with "ERROR IN
// INTEGER VALUE" until the answer is a number.
int16_t ask_number(Session& session, std::string_view question, int16_t default_value);

// ask_number until minimum <= answer <= maximum; a value outside gives
// "MINIMUM <minimum> MAXIMUM <maximum>". The default is not checked.
int16_t ask_number_in_range(Session& session, std::string_view question, int16_t minimum,
                            int16_t maximum, int16_t default_value);

}  // namespace dialog
