#include "sender/printer_fault.h"

#include <string>

#include "device/printer_port.h"
#include "sender/colours.h"

namespace sender {
namespace {

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kCtrlY = 25;

// One highlighted line ending in a blank, the line end in normal colours.
void highlighted_line(device::Console& console, std::string_view first, std::string_view second) {
  highlight_colours(console);
  console.write(first);
  console.write(second);
  console.write(" ");
  normal_colours(console);
  console.write_line();
}

// An extended key arrives as 0 and then its scan code; the scan code is
// taken with it so that it can never pass for Enter, ESC or Ctrl-Y.
uint8_t read_whole_key(device::Console& console) {
  uint8_t key = console.read_key();
  if (key == 0) {
    console.read_key();
    return 0;
  }
  return key;
}

}  // namespace

void show_printer_status(device::Console& console, std::string_view heading, uint8_t number) {
  highlight_colours(console);
  console.beep();
  highlighted_line(console, heading, "");
  highlighted_line(console, "Printer is not ready, Error number ", std::to_string(number));
  highlighted_line(console, "Error decoding: ", device::printer_status_words(number));
}

bool printer_virhe(device::Console& console, std::string_view heading, std::string_view origin) {
  device::PrinterStatus status = device::printer_status(console.host());
  highlight_colours(console);
  console.write(origin);
  normal_colours(console);
  console.write_line();
  show_printer_status(console, heading, status);
  normal_colours(console);
  bool aborted = ask_enter_or_escape(console);
  console.write_line();
  return aborted;
}

bool ask_enter_or_escape(device::Console& console) {
  console.flush_keyboard();
  console.write("PRESS <\xC4\xC4\xD9 TO RETRY, ESC TO ABORT ");
  uint8_t key = 0;
  while (key != kEnter && key != kEscape) key = read_whole_key(console);
  return key == kEscape;
}

bool check_user_abort(device::Console& console) {
  if (!console.key_pressed()) return false;
  if (read_whole_key(console) != kCtrlY) return false;
  console.beep();
  console.write_line("CONTROLLED USER ABORT: CTRL Y PRESSED");
  return true;
}

}  // namespace sender
