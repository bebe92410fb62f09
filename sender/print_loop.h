// The print loop of the text senders: one text file on discontinuous
// paper. Lines are read one by one, cut into rows of the text width, given
// the left margin and handed to the program's line writer. A chosen number
// of rows is printed at a time, with a question between batches so that
// the paper can be changed; a line holding a form feed or ".PAGE" forces
// the same stop and is not printed.
#pragma once

#include <string_view>

#include "device/short_text.h"
#include "dialog/session.h"
#include "sender/sender_program.h"

namespace sender {

struct PrintJob {
  device::ShortText file_name;  // a full path that exists
  bool to_printer = true;       // false: echoed on the screen only
  int text_width = 80;          // the wrapping width minus the margin, >= 1
  int left_margin = 0;          // blanks before every row, 0..20
  int delay_ms = 0;             // pause before every character, 0..1000
};

struct RowBudget {
  int budget = 0;          // rows per batch; -1 with `user_exit`
  bool user_exit = false;  // the answer was -1
};

// Prints the file. `row_budget_default` is the default of the budget
// question and takes every answer. After the file (also after -1 or
// Ctrl-Y, not after ESC in the fault dialog) a printed file gets the
// profile's `alustus` and, when that succeeds, the line end 13 10
// (checked). The closing line is "END OF FILE " or "EXITED FILE " and the
// name. A file that cannot be opened or read ends the program with the DOS
// error number.
void print_file(dialog::Session& session, const SenderProgram& program,
                const ProfileSettings& settings, const PrintJob& job, int& row_budget_default);

// "MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS)", -1..9999, 0 refused; an
// answer above 60 (printing) or 20 (screen only) must be confirmed.
RowBudget ask_row_budget(dialog::Session& session, bool to_printer, int& row_budget_default);

// 'a'..'z' raised; every other code unchanged.
device::ShortText upper_case(std::string_view text);

// A line is a page break when it holds a form feed (12) or, in upper case,
// ".PAGE" anywhere.
bool is_page_break(std::string_view line);

}  // namespace sender
