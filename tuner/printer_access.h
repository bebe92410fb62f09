// The tuners' way to the printer: the device `LPT1`, the BIOS status and
// the printer time-out bytes. One small module so the rest of the framework
// does not care how the port is reached.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/console.h"
#include "platform/platform.h"

namespace tuner {

// Opens `LPT1` (a missing device is retried by the port on every use).
void open_printer(const platform::Platform& host);

// Waits 1000 ms (the console's pause), then reads the BIOS status byte.
uint8_t printer_status(device::Console& console);

// True when the status says selected or I/O error while not busy is clear:
// (bit 4 or bit 3) and not bit 7. Status 0 counts as ready.
bool printer_not_ready(uint8_t status);

// Writes `bytes` one at a time, stopping at the first fault. Returns 0 when
// every byte was taken, else the fault number (a failed byte is not resent
// and nothing after it is sent).
int write_printer_text(const platform::Platform& host, std::string_view bytes);

// The four time-out bytes as one value, port 1 in the low byte.
uint32_t save_printer_timeouts(const platform::BiosData& bios);
// Each byte := 3, ports 1 to 4 in turn.
void set_printer_timeouts(platform::BiosData& bios);
void restore_printer_timeouts(platform::BiosData& bios, uint32_t saved);

}  // namespace tuner
