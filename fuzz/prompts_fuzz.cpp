// The answers of the questions: the number parser on any text, checked
// against a plain reference, and the yes/no, number and confirmation
// dialogs fed any keys. Beyond the sanitizers it checks that a number
// question only ever returns a number in its range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/console.h"
#include "dialog/prompts.h"
#include "fuzz/fuzz_keyboard.h"
#include "platform/fake/fake_platform.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, then one digit or more; at most 38 characters (37
// with a minus); -32768..32767.
dialog::ParsedNumber reference_number(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (text.size() > (negative ? 37u : 38u)) return {};
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return {};
  for (char c : digits)
    if (!is_digit(c)) return {};
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 5) return {};
  long value = digits.empty() ? 0 : std::stol(std::string(digits));
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return {};
  return {static_cast<int16_t>(value), true};
}

void check_parse(std::string_view text) {
  dialog::ParsedNumber parsed = dialog::parse_number(text);
  dialog::ParsedNumber expected = reference_number(text);
  check(parsed.ok == expected.ok);
  if (!parsed.ok) return;
  check(parsed.value == expected.value);
  check(dialog::parse_number(dialog::number_text(parsed.value)).value == parsed.value);
}

int16_t number_of(uint8_t high, uint8_t low) {
  return static_cast<int16_t>(static_cast<uint16_t>(high << 8 | low));
}

// The first byte chooses the dialog, the next three its default and range;
// the rest are the keys.
void run_dialog(const uint8_t* data, std::string_view keys) {
  platform::FakePlatform fake;
  device::Console console(fake.platform());
  console.set_text_mode(3);
  dialog::Session session = dialog::start_session(console);
  fuzz::type_keys(fake.terminal, keys);
  int16_t low = number_of(0, data[2]);
  int16_t high = number_of(data[3], data[2]);
  try {
    while (fake.terminal.keys_left() > 0) {
      switch (data[0] % 4) {
        case 0:
          dialog::ask_yes_no(session, "Print another file", static_cast<char>(data[1]));
          break;
        case 1:
          dialog::ask_number(session, "Lines per page", number_of(data[1], data[2]));
          break;
        case 2: {
          int16_t value = dialog::ask_number_in_range(session, "Left margin", low, high,
                                                      number_of(data[1], 0));
          check(value >= low && value <= high);
          break;
        }
        default:
          dialog::confirm_abort(session, (data[1] & 1) != 0 ? dialog::AbortKey::kTab
                                                            : dialog::AbortKey::kEsc);
      }
    }
  } catch (const platform::ScriptEnded&) {
  } catch (const platform::Halt& halt) {
    check(halt.code == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_parse(bytes);
  if (size >= 4) run_dialog(data, bytes.substr(4));
  return 0;
}
