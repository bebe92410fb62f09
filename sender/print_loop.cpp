#include "sender/print_loop.h"

#include <cstdint>
#include <memory>
#include <string>

#include "device/printer_port.h"
#include "dialog/prompts.h"
#include "platform/dos_files.h"
#include "sender/colours.h"
#include "sender/printer_fault.h"

namespace sender {

namespace {

constexpr int kQuestionColour = 11;
constexpr std::string_view kBudgetQuestion = "MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS)";

// The state of one file: the batch in force and how it ended.
struct Printing {
  uint16_t row_counter = 0;
  int budget = 0;
  bool user_exit = false;
  bool printer_abort = false;
  // One chain of deadlines for the whole file.
  Pacer pacer;
};

std::unique_ptr<platform::TextFile> open_or_end(const dialog::Session& session,
                                                std::string_view name) {
  platform::OpenedTextFile opened = session.host.files->open_text(name);
  if (!opened.file) session.host.process->halt(opened.error);
  return std::move(opened.file);
}

// The next line, or false at the end of the file. A read failure ends the
// program like a failed checked read did.
bool next_line(const dialog::Session& session, platform::TextFile& file, std::string& line) {
  platform::LineStatus status = file.read_line(line);
  if (status == platform::LineStatus::kError) session.host.process->halt(file.error());
  return status == platform::LineStatus::kLine;
}

// Asks for the next batch; false when the user chose to stop.
bool start_batch(dialog::Session& session, const PrintJob& job, Printing& printing,
                 int& row_budget_default) {
  RowBudget answer = ask_row_budget(session, job.to_printer, row_budget_default);
  // The user took their time over the question: no burst to make it up.
  printing.pacer.restart();
  printing.budget = answer.budget;
  if (answer.user_exit) {
    printing.user_exit = true;
    return false;
  }
  printing.row_counter = 0;
  return true;
}

// Sends the rows of one line; false when the user abandoned the file in the
// fault dialog.
bool print_line(dialog::Session& session, const SenderProgram& program,
                const ProfileSettings& settings, const PrintJob& job, std::string_view line,
                Printing& printing) {
  if (line.empty()) line = " ";
  size_t width = static_cast<size_t>(job.text_width);
  size_t rows = (line.size() - 1) / width + 1;
  printing.row_counter = static_cast<uint16_t>(printing.row_counter + rows);
  std::string row;
  for (size_t i = 0; i < rows; ++i) {
    row.assign(static_cast<size_t>(job.left_margin), ' ');
    row.append(line.substr(i * width, width));
    if (kirjoita(*session.console, *program.writer, job.to_printer, row, job.delay_ms,
                 settings.double_pass, &printing.pacer))
      return false;
  }
  return true;
}

// At the end of a file: the printer kept the last bytes, or the user hears
// that it did not and chooses. True when the user abandoned the file.
bool printer_lost_the_end(dialog::Session& session, const SenderProgram& program) {
  if (session.host.printer->settle() == 0) return false;
  return printer_virhe(*session.console, program.writer->heading, program.writer->origin);
}

void write_closing_line(device::Console& console, const PrintJob& job, const Printing& printing) {
  highlight_colours(console);
  console.write(printing.user_exit || printing.printer_abort ? "EXITED FILE " : "END OF FILE ");
  console.write(job.file_name);
  normal_colours(console);
  console.write_line();
}

}  // namespace

device::ShortText upper_case(std::string_view text) {
  device::ShortText upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

bool is_page_break(std::string_view line) {
  return line.find('\x0C') != std::string_view::npos ||
         upper_case(line).find(".PAGE") != std::string::npos;
}

RowBudget ask_row_budget(dialog::Session& session, bool to_printer, int& row_budget_default) {
  device::Console& console = *session.console;
  int limit = to_printer ? 60 : 20;
  for (;;) {
    console.flush_keyboard();
    int answer = 0;
    do {
      console.set_foreground(kQuestionColour);
      answer = dialog::ask_number_in_range(session, kBudgetQuestion, -1, 9999,
                                           static_cast<int16_t>(row_budget_default));
      normal_colours(console);
    } while (answer == 0);
    if (answer > limit) {
      console.flush_keyboard();
      if (!dialog::ask_yes_no(session, "MORE THAN " + std::to_string(limit) + " ROWS, CONFIRM",
                              'Y'))
        continue;
    }
    row_budget_default = answer;
    return RowBudget{answer, answer == -1};
  }
}

void print_file(dialog::Session& session, const SenderProgram& program,
                const ProfileSettings& settings, const PrintJob& job, int& row_budget_default) {
  device::Console& console = *session.console;
  Printing printing{.pacer = Pacer(session.host.clock, job.delay_ms)};
  printing.row_counter = program.row_counter_start;
  std::unique_ptr<platform::TextFile> file = open_or_end(session, job.file_name);
  std::string line;
  // A line is read ahead so that the end of the file is known before the
  // budget question: it is never asked at the end of the file.
  while (next_line(session, *file, line)) {
    if (printing.budget < 0 || printing.row_counter >= printing.budget) {
      if (!start_batch(session, job, printing, row_budget_default)) break;
    }
    if (check_user_abort(console)) {
      printing.user_exit = true;
      break;
    }
    if (is_page_break(line)) {
      console.set_foreground(kQuestionColour);
      console.write_line("Encountered .page break or formfeed");
      if (!start_batch(session, job, printing, row_budget_default)) break;
      continue;
    }
    if (!print_line(session, program, settings, job, line, printing)) {
      printing.printer_abort = true;
      break;
    }
  }
  file.reset();
  if (job.to_printer && !printing.printer_abort && !printing.user_exit &&
      printer_lost_the_end(session, program))
    printing.printer_abort = true;
  if (job.to_printer && !printing.printer_abort && !program.alustus(session))
    device::write_printer_line_end_checked(session.host);
  write_closing_line(console, job, printing);
}

}  // namespace sender
