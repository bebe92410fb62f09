/*
 * Stateless functions over the platform's printer, process, clock and BIOS data. Result-tested
 * writes pass the port's fault number back, checked writes halt the program with it, a status read
 * waits a second first, and the four time-out bytes are packed into one 32-bit value and back.
 */
#include "device/printer_port.h"

namespace device {

void open_printer(const platform::Platform& host) { host.printer->open(); }

void set_printer_raw(const platform::Platform& host) { host.printer->set_raw(); }

int write_printer(const platform::Platform& host, uint8_t byte) {
  return host.printer->write_byte(byte);
}

int write_printer(const platform::Platform& host, std::string_view text) {
  // The first nonzero result ends the loop, so later bytes go unsent; empty text returns 0.
  for (char c : text)
    if (int result = host.printer->write_byte(static_cast<uint8_t>(c)); result != 0) return result;
  return 0;
}

int write_printer_line_end(const platform::Platform& host) { return write_printer(host, "\r\n"); }

void write_printer_checked(const platform::Platform& host, uint8_t byte) {
  if (int result = write_printer(host, byte); result != 0) host.process->halt(result);
}

void write_printer_checked(const platform::Platform& host, std::string_view text) {
  if (int result = write_printer(host, text); result != 0) host.process->halt(result);
}

void write_printer_line_end_checked(const platform::Platform& host) {
  write_printer_checked(host, "\r\n");
}

PrinterStatus printer_status(const platform::Platform& host) {
  // The BIOS answers at once; the pause gives a printer that was just
  // switched on or fed time to settle before it is judged. What led up to
  // the wait is on the screen meanwhile.
  if (host.terminal) host.terminal->flush();
  host.clock->sleep_until_ns(host.clock->now_ns() + 1'000'000'000);
  return host.printer->status();
}

bool printer_not_ready(PrinterStatus status) {
  // 0x18 holds selected and I/O error, 0x80 not busy: 0x10 is not ready, 0x90 is ready, and 0x20
  // (out of paper alone) counts as ready.
  return (status & 0x18) != 0 && (status & 0x80) == 0;
}

std::string printer_status_words(PrinterStatus status) {
  static constexpr struct {
    uint8_t bit;
    const char* words;
  } kBits[] = {{0x80, "Not Busy/"}, {0x40, "Acknowledge/"}, {0x20, "Out of paper/"},
               {0x10, "Selected/"}, {0x08, "IO error/"},    {0x01, "TimeOut/"}};
  std::string words;
  for (auto b : kBits)
    if (status & b.bit) words += b.words;
  return words;
}

uint32_t save_printer_timeouts(const platform::Platform& host) {
  uint32_t saved = 0;
  // Ports are read from index 3 down, each shifted up a byte, so index 0 ends in the low byte:
  // {20,1,2,0xFE} gives 0xFE020114.
  for (size_t port = 4; port-- > 0;) saved = (saved << 8) | host.bios->printer_timeout[port];
  return saved;
}

void set_printer_timeouts(const platform::Platform& host, uint8_t seconds) {
  for (uint8_t& timeout : host.bios->printer_timeout) timeout = seconds;
}

void restore_printer_timeouts(const platform::Platform& host, uint32_t saved) {
  for (uint8_t& timeout : host.bios->printer_timeout) {
    // Index 0 takes the low byte first, undoing the packing of save_printer_timeouts.
    timeout = static_cast<uint8_t>(saved & 0xFF);
    saved >>= 8;
  }
}

}  // namespace device
