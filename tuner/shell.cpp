/*
 * Runs the command processor as a child for the shell escape and builds the environments it needs.
 * program_environment adds a COMSPEC when the host has none, environment_value reads it back, and
 * shell_environment copies the block with the marker added to the prompt. shell_escape saves the
 * screen into the shell buffer, suspends the terminal around the child, reports a failed start,
 * then restores colours, the hidden cursor and the saved screen.
 */
#include "tuner/shell.h"

#include <cctype>

#include "tuner/windows.h"

namespace tuner {

namespace {

constexpr std::string_view kPromptPrefix = "PROMPT=";

bool name_matches(std::string_view entry, std::string_view name) {
  // The entry must be longer than the name with '=' right after it, so "COMSPECX=no" never matches
  // "COMSPEC"; the letters compare without regard to case.
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(entry[i])) !=
        std::toupper(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

bool has_variable(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment)
    if (name_matches(entry, name)) return true;
  return false;
}

void wait_for_any_key(device::Console& console) {
  // Flushing before and after keeps a typed-ahead key from dismissing the message, and keeps the
  // dismissing key from reaching the menus.
  console.flush_keyboard();
  console.wait_for_key();
  console.flush_keyboard();
}

void report_failed_child(device::Console& console, const platform::ChildResult& result,
                         std::string_view comspec) {
  console.write_line("Cannot run MsDos shell");
  // Error 8 is reported as out of memory; every other failure names the COMSPEC path as not found.
  if (result.dos_error == 8)
    console.write_line("Out of memory");
  else
    console.write_line("Command processor " + std::string(comspec) + " not found");
  console.write_line("Press any key");
  wait_for_any_key(console);
}

}  // namespace

std::string environment_value(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& entry : environment)
    if (name_matches(entry, name)) return entry.substr(name.size() + 1);
  return {};
}

std::vector<std::string> program_environment(std::vector<std::string> host_environment) {
  // A COMSPEC in any case counts and is kept as it is; an empty SHELL falls back to /bin/sh just
  // like a missing one.
  if (has_variable(host_environment, "COMSPEC")) return host_environment;
  std::string shell = environment_value(host_environment, "SHELL");
  host_environment.push_back("COMSPEC=" + (shell.empty() ? std::string("/bin/sh") : shell));
  return host_environment;
}

std::vector<std::string> shell_environment(const std::vector<std::string>& environment,
                                           std::string_view marker) {
  std::vector<std::string> block;
  bool prompt_seen = false;
  for (const std::string& entry : environment) {
    block.push_back(entry);
    // Unlike the lookup, this prefix test is case-sensitive: "prompt=lower" is copied unchanged
    // and a PROMPT is then added at the end.
    if (entry.starts_with(kPromptPrefix)) {
      block.back().append(marker);
      prompt_seen = true;
    }
  }
  if (!prompt_seen) block.push_back(std::string(kPromptPrefix) + "$n$g" + std::string(marker));
  return block;
}

void shell_escape(TunerSession& session, std::string_view marker, std::string_view program_name) {
  device::Console& console = session.con();
  const platform::Platform& host = session.host();
  // The screen is saved before anything is drawn, so the restore at the end brings the menus back
  // exactly.
  save_screen(session, SaveBuffer::kShell);
  std::vector<std::string> environment = program_environment(host.process->environment());
  std::string comspec = environment_value(environment, "COMSPEC");
  console.set_window(1, 1, platform::kScreenColumns, platform::kScreenRows);
  // Foreground 14 on background 0 gives attribute 0x0E, which the failure messages are drawn in.
  console.set_foreground(14);
  console.set_background(0);
  console.clear_window();
  show_cursor(console);
  // The host gives the child its own copy of the block, so the program's
  // own environment is never touched and nothing has to be put back.
  std::vector<std::string> child_environment = shell_environment(environment, marker);
  std::string notice = "Type EXIT to return to " + std::string(program_name);
  console.write_line(notice);
  // The notice is flushed to the grid before the terminal is handed over to the child.
  host.terminal->flush();
  host.terminal->suspend();
  // The child runs on the normal terminal screen, where the grid's notice
  // is not visible: say it there too.
  host.process->write_stdout(notice + "\n");
  platform::ChildResult result = host.process->run_child(comspec, child_environment);
  host.terminal->resume();
  // The grid is cleared after resuming, so a failure message starts on an empty screen at the top
  // row.
  console.clear_window();
  if (!result.ran) report_failed_child(console, result, comspec);
  menu_colours(console);
  hide_cursor(console);
  restore_screen(session, SaveBuffer::kShell);
}

}  // namespace tuner
