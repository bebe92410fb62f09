/*
 * Runs the directory browser loop. ask_directory_mask reads a mask and strips it, split_mask
 * expands it to a full path and cuts it into directory and name, and show_volume_label and
 * list_directory print the label row, the entries and the counts. list_directory prints each entry
 * as soon as the platform search hands it out, so the rows and the page stops appear while the
 * search is still going. The loop ends only when the stripped answer is exactly "0".
 */
#include "dialog/directory_browser.h"

#include <memory>
#include <string>

#include "dialog/line_editor.h"
#include "dialog/prompts.h"
#include "platform/dos_files.h"

namespace dialog {
namespace {

// Each entry (name plus marks) is padded to this width, so five entries fill 75 columns. An entry
// already 15 or more characters long is written unpadded and pushes the rest of its row to the
// right.
constexpr size_t kEntryWidth = 15;
constexpr int kEntriesPerRow = 5;
// The dot a DOS label entry carries between its 8th and 9th character.
constexpr size_t kLabelDot = 8;

// The marks come in the fixed order d, h, r, so a hidden read-only directory shows "dhr". System
// and archive bits add no mark.
std::string marks_of(const platform::DosDirEntry& entry) {
  std::string marks;
  if (entry.attributes & platform::kAttrDirectory) marks += 'd';
  if (entry.attributes & platform::kAttrHidden) marks += 'h';
  if (entry.attributes & platform::kAttrReadOnly) marks += 'r';
  return marks;
}

// Pads on the left up to `width`, so "7" at width 4 gives "   7". Text already that wide or wider
// comes back unchanged, so a count of 10000 or more just widens the row.
std::string right_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Reads a line as DOS does for a plain read: typed characters are echoed,
// Backspace takes one back, Enter ends the line; the line is dropped.
void read_and_drop_line(device::Console& console) {
  // Counts only the echoed characters, so Backspace never erases past the start of the line.
  size_t typed = 0;
  for (;;) {
    uint8_t key = console.read_key();
    // A zero code is the first half of an extended key. Its second code is read and thrown away,
    // so arrow and function keys echo nothing.
    if (key == 0) {
      console.read_key();
    } else if (key == 13) {
      console.write_line();
      return;
    } else if (key == 8) {
      if (typed > 0) {
        --typed;
        console.write("\b \b");
      }
    } else if (key >= 32) {
      ++typed;
      console.write_char(key);
    }
  }
}

// Drops every code up to 32, wherever it stands, and upper-cases only ASCII a..z, so " * . t x t "
// becomes "*.TXT". Codes 128 and up pass unchanged, because the test is made on the unsigned
// value.
ShortText without_blanks_upper(const ShortText& answer) {
  ShortText mask;
  for (char c : answer) {
    auto code = static_cast<uint8_t>(c);
    if (code <= 32) continue;
    mask.push_back(code >= 'a' && code <= 'z' ? static_cast<char>(code - 32) : c);
  }
  return mask;
}

}  // namespace

// The exit test sees the stripped mask, so " 0 " ends the loop as well. parts.directory always
// ends in a backslash, so its first character exists and is passed as the drive letter.
void browse_directory(Session& session, const BrowserLook& look) {
  device::Console& console = *session.console;
  for (;;) {
    ShortText mask = ask_directory_mask(session, look);
    if (mask == "0") return;
    MaskParts parts = split_mask(session, mask);
    show_volume_label(session, parts.directory[0]);
    console.write_line("Directory using mask " + parts.directory + parts.name);
    list_directory(session, parts.directory, parts.name, look.page_size);
  }
}

ShortText ask_directory_mask(Session& session, const BrowserLook& look) {
  device::Console& console = *session.console;
  console.write("Enter a directory mask, e.g. *.* (");
  set_colours(console, look.highlight);
  console.write("Enter 0 ");
  set_colours(console, look.normal);
  console.write_line("to exit directory)");
  EditResult answer;
  for (;;) {
    // An aborted read goes to confirm_abort with TAB as its key. Whenever that returns, the mask
    // is read again with the same recall text.
    answer = EDREABLN(session, "? ", session.remembered_mask, look.right_column);
    if (!answer.aborted) break;
    confirm_abort(session, AbortKey::kTab);
  }
  // The raw answer, blanks and case as typed, is what gets remembered. An empty answer or exactly
  // "0" keeps the old one, but " 0 " is stored even though it exits.
  if (!answer.text.empty() && answer.text != "0") session.remembered_mask = answer.text;
  return without_blanks_upper(answer.text);
}

// Cuts the platform's full-path expansion after its last backslash, so "C:\X\Y.Z" gives "C:\X\"
// and "Y.Z". With no backslash at all, the whole text becomes the name and the directory becomes a
// lone backslash.
MaskParts split_mask(const Session& session, std::string_view mask) {
  std::string full = session.host.files->expand_path(mask).path;
  size_t slash = full.rfind('\\');
  MaskParts parts;
  parts.directory = full.substr(0, slash == std::string::npos ? 0 : slash + 1);
  parts.name = slash == std::string::npos ? full : full.substr(slash + 1);
  if (parts.directory.empty() || parts.directory.back() != '\\') parts.directory += '\\';
  // An expansion ending in a backslash, such as "SUB\" giving "C:\HOME\ANN\SUB\", leaves an empty
  // name; that empty name becomes "*.*".
  if (parts.name.empty()) parts.name = "*.*";
  return parts;
}

void show_volume_label(Session& session, char drive) {
  std::optional<std::string> label = session.host.files->volume_label(drive);
  if (!label) return;
  std::string text = *label;
  // A label with a dot after its eighth character loses that one dot, so "PRINTERD.ISK" prints as
  // "PRINTERDISK". Any other label prints as returned.
  if (text.size() > kLabelDot && text[kLabelDot] == '.') text.erase(kLabelDot, 1);
  session.console->write_line("Volume in drive " + std::string(1, drive) + " is " + text +
                              "  (d=directory, h=hidden, r=readonly)");
}

void list_directory(Session& session, std::string_view directory, std::string_view name,
                    int page_size) {
  device::Console& console = *session.console;
  int32_t listed = 0;
  int32_t files = 0;
  int32_t directories = 0;
  std::string pattern = std::string(directory) + std::string(name);
  // Entry by entry: a page shows as soon as its entries are looked at,
  // however long the folder.
  std::unique_ptr<platform::DirectorySearch> search = session.host.files->start_search(pattern);
  // Nothing is collected or sorted. Entries print in the order the search gives them, and the
  // first page is out before the rest of the folder has been read.
  for (platform::DosDirEntry entry; search->next(entry);) {
    // A volume label entry is neither printed nor counted, so it never shifts the row breaks or
    // the page stops.
    if (entry.attributes & platform::kAttrVolumeLabel) continue;
    if (entry.is_directory())
      ++directories;
    else
      ++files;
    std::string shown = entry.name + marks_of(entry);
    if (shown.size() < kEntryWidth) shown.append(kEntryWidth - shown.size(), ' ');
    console.write(shown);
    ++listed;
    // A line ends after every fifth printed entry. A partly filled last row is closed after the
    // loop.
    if (listed % kEntriesPerRow == 0) console.write_line();
    // A page_size of zero or less means no stops. With 80, the stop follows the 80th entry, which
    // also ends the 16th row, so the prompt starts on a fresh line.
    if (page_size > 0 && listed % page_size == 0) {
      console.write("Return to continue ");
      read_and_drop_line(console);
    }
  }
  // Only a partly filled row still needs its line end. A full last row already has one, so no
  // blank line appears before the counts.
  if (listed % kEntriesPerRow != 0) console.write_line();

  console.write(right_aligned(number_text(files), 4) + " files, " + number_text(directories) +
                " directories");
  // The drive number is the letter minus 64, so 'A' gives 1 and 'C' gives 3. An empty directory
  // uses '@', which gives 0.
  char drive = directory.empty() ? '@' : directory[0];
  platform::DriveSpace space = session.host.files->drive_space(drive - 64);
  // The space part is left out when either figure comes back as -1; in the tests this is drive A.
  if (space.free_bytes != -1 && space.total_bytes != -1)
    console.write(", " + std::to_string(space.free_bytes) + " bytes free of " +
                  std::to_string(space.total_bytes) + " on " + std::string(1, drive) + ":");
  console.write_line();
}

}  // namespace dialog
