/*
 * Implements the file name entry. enter_file_name loops over read_file_name and acceptable_name
 * until a name passes check_file_name and is not a device name. It then expands the name to a full
 * path, lowers it, and asks the platform whether a readable file is there. A name from the caller
 * is echoed and checked like a typed one; once refused it is cleared, so the next round reads the
 * keyboard. A missing file brings the DIRECTORY question, which can open browse_directory, and the
 * call returns false with the name cleared.
 */
#include "dialog/file_name.h"

#include <array>
#include <string>

#include "dialog/directory_browser.h"
#include "dialog/line_editor.h"
#include "dialog/prompts.h"
#include "platform/dos_files.h"
#include "pc/dos_names.h"

namespace dialog {
namespace {

constexpr const char* kFileNamePrompt = "INPUT FILE NAME? ";
constexpr int kRightColumn = 79;

// Compared against the whole name after DOS upper-casing, so "Lpt1" matches but "A:CON" and
// "CON.TXT" do not.
constexpr std::array<std::string_view, 13> kDeviceNames = {"CON",  "PRN",  "NUL",   "LPT1", "LPT2",
                                                           "LPT3", "LPT4", "COM1",  "COM2", "COM3",
                                                           "COM4", "AUX",  "CLOCK$"};

// The name typed or given, asking again after a cancelled abort.
ShortText read_file_name(Session& session, const ShortText& given) {
  device::Console& console = *session.console;
  console.write(kFileNamePrompt);
  if (!given.empty()) {
    console.write_line(given);
    return given;
  }
  for (;;) {
    EditResult answer =
        EDREADLN(session, kFileNamePrompt, session.remembered_file_name, kRightColumn);
    if (!answer.aborted) return answer.text;
    confirm_abort(session, AbortKey::kEsc);
  }
}

// check_file_name writes its own message, and both refusals beep here, so each refused name costs
// exactly one beep.
bool acceptable_name(Session& session, const ShortText& name) {
  device::Console& console = *session.console;
  if (!check_file_name(console, name)) {
    console.beep();
    return false;
  }
  if (is_device_name(name)) {
    console.beep();
    console.write_line("FILE " + name + " NOT ACCEPTEABLE FOR INPUT");
    return false;
  }
  return true;
}

}  // namespace

// The refused codes are 0 to 32, " * + , / ; < = > ? [ ] ^ |, 127 and 255. The colon and the
// backslash pass, so drive and directory parts can be typed.
bool is_file_name_character(uint8_t code) {
  return code == 33 || (code >= 35 && code <= 41) || code == 45 || code == 46 ||
         (code >= 48 && code <= 58) || (code >= 64 && code <= 90) || code == 92 ||
         (code >= 95 && code <= 123) || code == 125 || code == 126 || (code >= 128 && code <= 254);
}

bool check_file_name(device::Console& console, std::string_view name) {
  std::string text(name);
  // Only the part after the last backslash or colon is measured, but every character of the whole
  // name is checked.
  size_t separator = name.find_last_of("\\:");
  size_t part_start = separator == std::string_view::npos ? 0 : separator + 1;
  std::string_view part = name.substr(part_start);
  if (part.empty()) {
    console.write_line("NO FILENAME");
    return false;
  }
  for (char c : name) {
    if (!is_file_name_character(static_cast<uint8_t>(c))) {
      console.write_line("CHARACTER " + std::string(1, c) + " NOT ALLOWED IN FILENAME " + text);
      return false;
    }
  }
  size_t dot = part.rfind('.');
  // The extension is counted from the last dot of the last part. "readme." has an empty extension
  // and passes, while in "abcd.efgh.txt" the earlier dot stays in the base "abcd.efgh", whose 9
  // characters are too many.
  if (dot != std::string_view::npos && part.size() - dot - 1 > 3) {
    console.write_line("EXTENSION MUST NOT EXCEED THREE CHARACTERS");
    return false;
  }
  size_t base_length = dot == std::string_view::npos ? part.size() : dot;
  if (base_length > 8) {
    console.write_line("FILENAME " + text + " TOO LONG");
    return false;
  }
  // This compares the whole name, so "sub\.." passes while a bare ".." does not. CLOCK$ is refused
  // in any casing.
  if (name == "." || name == ".." || lower_case(name) == "clock$") {
    console.write_line("FILENAME " + text + " ILLEGAL");
    return false;
  }
  return true;
}

bool is_device_name(std::string_view name) {
  ShortText upper = pc::dos_upper(name);
  for (std::string_view device_name : kDeviceNames)
    if (upper == device_name) return true;
  return false;
}

// Lowers only ASCII A..Z, so a code such as 0x8E stays as it is.
ShortText lower_case(std::string_view text) {
  ShortText lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

ShortText full_path(const Session& session, std::string_view name) {
  return device::short_text(session.host.files->expand_path(name).path);
}

bool file_exists(const Session& session, std::string_view name) {
  return session.host.files->file_exists(name);
}

bool enter_file_name(Session& session, ShortText& file_name) {
  device::Console& console = *session.console;
  for (;;) {
    file_name = read_file_name(session, file_name);
    // Remembering comes before the checks, so Up still recalls a refused name.
    if (!file_name.empty()) session.remembered_file_name = file_name;
    if (acceptable_name(session, file_name)) break;
    // Clearing makes the next read_file_name prompt the keyboard, instead of echoing a refused
    // given name again.
    file_name.clear();
  }
  // The expansion comes back in upper case; the stored path is lowered after it.
  file_name = lower_case(full_path(session, file_name));
  if (file_exists(session, file_name)) return true;

  console.beep();
  console.write_line("FILE " + file_name + " NOT FOUND");
  // N is the default answer. Whatever the browser does, the call then returns false with the name
  // cleared.
  if (ask_yes_no(session, "DIRECTORY", 'N', kRightColumn)) browse_directory(session);
  file_name.clear();
  return false;
}

}  // namespace dialog
