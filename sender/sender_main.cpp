/*
 * Runs a text sender from its command line to its halt. The arguments are classified once, to
 * decide whether the printer is opened and whether the screen is set up. read_command_line then
 * shows help or usage, both of which halt. After the banner, the current time-outs are saved and
 * new ones set. The loop then runs one run_cycle per chosen file, and every end passes through
 * end_of_run, which restores the time-outs and writes the closing report.
 */
#include "sender/sender_main.h"

#include "device/printer_port.h"
#include "dialog/file_name.h"
#include "dialog/prompts.h"
#include "dialog/run_clock.h"
#include "sender/colours.h"
#include "sender/print_loop.h"

namespace sender {

namespace {

constexpr std::string_view kAgain = "AGAIN (from file selection)";

void write_to_stdout(const platform::Platform& host, const std::vector<std::string>& lines) {
  host.process->write_stdout(as_stdout_text(lines));
}

// SENDBUB's second set-up: mode, clearing, colours, in this order, so the
// cleared screen is the one the mode set left and nothing shows.
void set_up_screen_again(device::Console& console) {
  console.set_text_mode(3);
  console.clear_window();
  normal_colours(console);
}

[[noreturn]] void end_of_run(dialog::Session& session) {
  dialog::restore_saved_timeouts(session);
  dialog::write_closing_report(*session.console, session.run_clock);
  dialog::end_program(session);
}

// The help, and the usage text where it goes to standard output, need no
// screen: on this host the screen of a program that only writes to standard
// output is never taken.
bool writes_only_to_stdout(const SenderProgram& program, const CommandLine& command) {
  if (command.kind == CommandLineKind::kHelp) return true;
  return command.kind == CommandLineKind::kUsage && program.texts.layout != TextLayout::kDiconix;
}

// Opening LPT1 here may create a capture file; a run that only shows its
// help or usage text leaves no such trace.
bool uses_printer(const CommandLine& command) {
  return command.kind == CommandLineKind::kNoFile || command.kind == CommandLineKind::kFile;
}

}  // namespace

// Two or more arguments count as usage even when the first is "?". "?" counts as help only when it
// is the sole argument.
CommandLine classify_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return CommandLine{};
  if (arguments.size() >= 2) return CommandLine{CommandLineKind::kUsage, {}};
  if (arguments[0] == "?") return CommandLine{CommandLineKind::kHelp, {}};
  return CommandLine{CommandLineKind::kFile, device::short_text(arguments[0])};
}

device::ShortText read_command_line(device::Console& console, const SenderProgram& program,
                                    const std::vector<std::string>& arguments) {
  // This classifies the same arguments as sender_main, so the screen decisions made there match
  // what happens here.
  CommandLine command = classify_command_line(arguments);
  const platform::Platform& host = console.host();
  if (command.kind == CommandLineKind::kHelp) {
    write_to_stdout(host, help_lines(program.texts));
    host.process->halt(0);
  }
  if (command.kind == CommandLineKind::kUsage) {
    if (program.texts.layout == TextLayout::kDiconix) {
      for (const std::string& line : usage_lines(program.texts)) console.write_line(line);
    } else {
      write_to_stdout(host, usage_lines(program.texts));
    }
    host.process->halt(0);
  }
  if (command.kind == CommandLineKind::kFile) return command.file_name;
  return {};
}

namespace {

// A spooler lists the file's jobs as "SENDINK sample.txt".
std::string job_title(const SenderProgram& program, std::string_view file_name) {
  // When there is no '\\' or ':', find_last_of gives npos and npos + 1 wraps to 0, so the whole
  // name is kept. For example, "c:\\a.txt" becomes "SENDWHL a.txt".
  std::string_view base = file_name.substr(file_name.find_last_of("\\:") + 1);
  return std::string(program.texts.program_name) + " " + std::string(base);
}

}  // namespace

bool run_cycle(dialog::Session& session, const SenderProgram& program, RunSettings& settings,
               const device::ShortText& file_name) {
  session.console->host().printer->set_job_title(job_title(program, file_name));
  bool to_printer = dialog::ask_yes_no(session, "TO PRINTER", settings.to_printer);
  settings.to_printer = to_printer ? 'Y' : 'N';
  // The profile's set-up runs only when printing, and a true result means it was given up. The
  // line is ended and the run ends.
  if (to_printer && program.prepare(session, settings.profile)) {
    session.console->write_line();
    return false;
  }
  // Example: a margin of 15 with smallest_width 10 raises smallest_width to 16. The width question
  // then accepts only 16 to 132, and the lower limit is never reduced later.
  settings.left_margin = dialog::ask_number_in_range(session, "LEFT MARGIN", 0, 20,
                                                     static_cast<int16_t>(settings.left_margin));
  // Once a wide margin was used, narrower widths stay refused for the run.
  if (settings.left_margin >= settings.smallest_width)
    settings.smallest_width = settings.left_margin + 1;
  settings.maximum_width =
      dialog::ask_number_in_range(session, "MAXIMUM WIDTH OF TEXT BEFORE WRAPPING",
                                  static_cast<int16_t>(settings.smallest_width), 132,
                                  static_cast<int16_t>(settings.maximum_width));
  settings.delay_ms =
      dialog::ask_number_in_range(session, "DELAY BETWEEN CHARACTERS IN MILLISECONDS", 0, 1000,
                                  static_cast<int16_t>(settings.delay_ms));
  settings.row_budget_default = to_printer ? 60 : 20;
  // Text is wrapped at the width minus the margin, so a width of 80 with a margin of 5 leaves 75
  // columns.
  PrintJob job{file_name, to_printer, settings.maximum_width - settings.left_margin,
               settings.left_margin, settings.delay_ms};
  print_file(session, program, settings.profile, job, settings.row_budget_default);
  return true;
}

void sender_main(device::Console& console, const SenderProgram& program,
                 const std::vector<std::string>& arguments) {
  const platform::Platform& host = console.host();
  CommandLine command = classify_command_line(arguments);
  bool stdout_only = writes_only_to_stdout(program, command);
  // The printer is opened and set raw before the session starts, and only when a file may be
  // printed.
  if (uses_printer(command)) {
    device::open_printer(host);
    device::set_printer_raw(host);
  }
  dialog::Session session = dialog::start_session(console, program.dialog_rules);
  if (!stdout_only) {
    console.set_text_mode(3);
    normal_colours(console);
  }
  device::ShortText file_name = read_command_line(console, program, arguments);
  if (program.repeat_screen_setup) set_up_screen_again(console);
  write_banner(console, program.texts);
  console.set_window(1, 4, 80, 24);
  RunSettings settings;
  settings.profile = program.start_settings;
  session.remembered_file_name.clear();
  session.remembered_mask.clear();
  // The timeouts_saved flag lets the later restore write back only values that were actually
  // saved; the time-outs are then set to 3 for the whole run.
  session.saved_timeouts = device::save_printer_timeouts(host);
  session.timeouts_saved = true;
  device::set_printer_timeouts(host, 3);

  bool clear_first = false;
  for (;;) {
    if (clear_first) console.clear_window();
    clear_first = false;
    // If no name is entered, AGAIN defaults to yes and returns to the file question; answering no
    // ends the run.
    if (!dialog::enter_file_name(session, file_name)) {
      if (dialog::ask_yes_no(session, kAgain, 'Y')) continue;
      end_of_run(session);
    }
    if (!run_cycle(session, program, settings, file_name)) end_of_run(session);
    // The name is cleared so that the next cycle asks for a new file. The window is cleared at the
    // top of the next pass, not before the first.
    file_name.clear();
    if (!dialog::ask_yes_no(session, kAgain, '-')) end_of_run(session);
    clear_first = true;
  }
}

}  // namespace sender
