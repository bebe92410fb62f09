// The line editor fed any key codes, with any prompt length, recall text
// and right column. Beyond the sanitizers it checks what the user would
// see: the answer fits between the prompt and the right column, the edit
// row shows exactly the prompt and the answer, an abort request returns no
// text, and the cursor shape found at entry is back on both returns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/console.h"
#include "dialog/line_editor.h"
#include "fuzz/fuzz_keyboard.h"
#include "platform/fake/fake_platform.h"

namespace {

constexpr int kEditRow = 12;

void check(bool condition) {
  if (!condition) std::abort();
}

std::string repeated(std::string_view pattern, size_t length) {
  std::string text;
  while (text.size() < length) text += pattern;
  return text.substr(0, length);
}

std::string without_trailing_blanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct Settings {
  int right_column = 79;
  std::string prompt;
  std::string recall;
  const dialog::EditorCopy* copy = &dialog::kEdreadlnCopy;
};

// The first three bytes: right column, prompt length and copy, recall
// length; the rest are the keys.
Settings settings_of(const uint8_t* data) {
  Settings s;
  s.right_column = 1 + data[0] % 80;
  s.prompt = repeated("File name? ", data[1] % 64);
  s.copy = (data[1] & 0x80) != 0 ? &dialog::kEdreablnCopy : &dialog::kEdreadlnCopy;
  s.recall = repeated("C:\\TEXTS\\LETTER.TXT ", data[2]);
  return s;
}

void edit_once(platform::FakePlatform& fake, device::Console& console, dialog::Session& session,
               const Settings& s) {
  console.clear_window();
  console.goto_xy(1, kEditRow);
  device::CursorShape before = console.cursor_shape();
  dialog::EditResult result =
      dialog::edit_line(session, *s.copy, s.prompt, s.recall, s.right_column);
  check(console.cursor_shape().start == before.start && console.cursor_shape().end == before.end);
  if (result.aborted) {
    check(result.text.empty());
    return;
  }
  check(result.text.size() <= static_cast<size_t>(s.right_column) - s.prompt.size());
  check(fake.terminal.row_text(kEditRow) == without_trailing_blanks(s.prompt + result.text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Settings s = settings_of(data);
  platform::FakePlatform fake;
  device::Console console(fake.platform());
  console.set_text_mode(3);
  dialog::Session session = dialog::start_session(console);
  fuzz::type_keys(fake.terminal, std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
  try {
    // Each edit takes at least one key, so this ends with the script.
    while (fake.terminal.keys_left() > 0) edit_once(fake, console, session, s);
  } catch (const platform::ScriptEnded&) {
  } catch (const platform::Halt& halt) {
    check(halt.code == 0 && s.prompt.size() + 1 > static_cast<size_t>(s.right_column));
  }
  return 0;
}
