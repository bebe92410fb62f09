#include "tuner/printer_access.h"

namespace tuner {

void open_printer(const platform::Platform& host) { host.printer->open(); }

uint8_t printer_status(device::Console& console) {
  // The BIOS answers at once; the wait gives a printer that was just
  // switched on or fed time to settle before it is judged.
  console.delay_ms(1000);
  return console.host().printer->status();
}

bool printer_not_ready(uint8_t status) {
  return (status & 0x18) != 0 && (status & 0x80) == 0;
}

int write_printer_text(const platform::Platform& host, std::string_view bytes) {
  for (char c : bytes) {
    int result = host.printer->write_byte(static_cast<uint8_t>(c));
    if (result != 0) return result;
  }
  return 0;
}

uint32_t save_printer_timeouts(const platform::BiosData& bios) {
  uint32_t saved = 0;
  for (int port = 3; port >= 0; --port)
    saved = (saved << 8) | bios.printer_timeout[static_cast<size_t>(port)];
  return saved;
}

void set_printer_timeouts(platform::BiosData& bios) {
  for (uint8_t& timeout : bios.printer_timeout) timeout = 3;
}

void restore_printer_timeouts(platform::BiosData& bios, uint32_t saved) {
  for (uint8_t& timeout : bios.printer_timeout) {
    timeout = static_cast<uint8_t>(saved & 0xFF);
    saved >>= 8;
  }
}

}  // namespace tuner
