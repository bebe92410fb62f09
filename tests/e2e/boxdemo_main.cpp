// A small program for the terminal checks: a framed, coloured box of code
// page 437 glyphs, then a line "KEY <codes>" for every key it reads (an
// extended key as "KEY 0 <scan>").
//
// Keys with a job: q ends (exit code 0); i and o switch the cursor to the
// insert (block) and the normal (underline) shape; h hides it; b rings the
// bell; s runs the program named by BOXDEMO_CHILD as a child on the normal
// screen; f pauses 1500 ms, discards the keys typed meanwhile and writes
// "FLUSHED"; p writes "PAUSING", sleeps 3 s on the clock as the senders pace
// printed characters, and writes "PAUSED"; w makes a checked printer write
// to /dev/full, which ends the program with 160. With the argument
// "--leave-nothing" it prints no final screen.
#include <cstdlib>
#include <string>
#include <string_view>

#include "device/console.h"
#include "device/printer_port.h"
#include "platform/posix/host.h"
#include "lpt1/port.h"

namespace {

constexpr uint8_t kFrame = 0x1E;  // yellow on blue
constexpr uint8_t kTitle = 0x4F;  // white on red
constexpr uint8_t kBlink = 0x8E;  // blinking yellow on black

void put(device::Console& console, int column, int row, uint8_t attribute, std::string_view text) {
  console.goto_xy(column, row);
  console.set_attribute(attribute);
  console.write(text);
}

void draw_box(device::Console& console) {
  const int left = 10, right = 50, top = 3, bottom = 9;
  std::string line(static_cast<size_t>(right - left - 1), '\xcd');
  put(console, left, top, kFrame, "\xc9" + line + "\xbb");
  for (int row = top + 1; row < bottom; ++row) {
    put(console, left, row, kFrame, "\xba" + std::string(line.size(), ' ') + "\xba");
  }
  put(console, left, bottom, kFrame, "\xc8" + line + "\xbc");
  put(console, left + 2, top, kTitle, " BOX DEMO ");
  put(console, left + 2, top + 2, kFrame, "GLYPHS \x01\x03\xb0\xdb \x84\x94\x81 \x7f");
  put(console, left + 2, top + 4, kBlink, "BLINK");
}

std::string key_line(device::Console& console, uint8_t code) {
  std::string line = "KEY " + std::to_string(code);
  if (code == 0) line += " " + std::to_string(console.read_key());
  return line;
}

void run_child(platform::PosixHost& host, device::Console& console) {
  const char* child = std::getenv("BOXDEMO_CHILD");
  host.terminal().suspend();
  platform::ChildResult result =
      host.process().run_child(child != nullptr ? child : "/bin/sh", host.process().environment());
  host.terminal().resume();
  console.write_line(result.ran ? "CHILD ENDED"
                                : "CHILD ERROR " + std::to_string(result.dos_error));
}

void act_on(platform::PosixHost& host, device::Console& console, uint8_t code) {
  switch (code) {
    case 'i':
      console.set_cursor_shape(3, 7);
      break;
    case 'o':
      console.set_cursor_shape(6, 7);
      break;
    case 'h':
      console.set_cursor_shape(0x20, 0);
      break;
    case 'b':
      console.beep();
      break;
    case 's':
      run_child(host, console);
      break;
    case 'f':
      console.delay_ms(1500);
      console.flush_keyboard();
      console.write_line("FLUSHED");
      break;
    case 'w': {
      auto printer = platform::make_posix_printer(&host.bios(), "/dev/full");
      platform::Platform with_printer = console.host();
      with_printer.printer = printer.get();
      device::write_printer_checked(with_printer, uint8_t{'x'});
      break;
    }
    case 'p':
      console.write_line("PAUSING");
      console.host().clock->sleep_until_ns(console.host().clock->now_ns() + 3'000'000'000);
      console.write_line("PAUSED");
      break;
    default:
      break;
  }
}
}  // namespace

int main(int argc, char** argv) {
  platform::PosixHost host;
  bool leave_nothing = argc > 1 && std::string_view(argv[1]) == "--leave-nothing";
  host.terminal().set_print_final_screen(!leave_nothing);
  platform::Platform services = host.platform();
  device::Console console(services);
  console.set_text_mode(3);
  draw_box(console);
  console.set_window(1, 12, 80, 25);
  console.set_attribute(0x07);
  console.write_line("READY");
  for (;;) {
    uint8_t code = console.read_key();
    console.write_line(key_line(console, code));
    if (code == 'q') services.process->halt(0);
    act_on(host, console, code);
  }
}
