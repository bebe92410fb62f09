// The printer port as the programs use it: the DOS device `LPT1`, the BIOS
// status of port 0 and the four BIOS printer time-out bytes, over the
// platform's PrinterPort and BiosData.
//
// Two kinds of writes:
// - result-tested writes return 0 or a DOS device-fault number (159 out of
//   paper, 160 write fault, 162 hardware failure); a failed byte is never
//   sent again and a text write stops at the first failing byte;
// - checked writes end the program (`halt`) with that number as the exit
//   code when a byte fails.
//
// Every function takes the program's `Platform`; none keeps state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace device {

// The BIOS printer status byte: bit 7 not busy, 6 acknowledge, 5 out of
// paper, 4 selected, 3 I/O error, 0 time-out; bits 1 and 2 unused.
using PrinterStatus = uint8_t;

// Opens `LPT1` for writing, once, before any other printer access. A
// printer that cannot be reached now is not an error.
void open_printer(const platform::Platform& host);
// Raw mode of the text senders: the system adds nothing to the bytes.
void set_printer_raw(const platform::Platform& host);

// Result-tested writes: 0 or the fault number of the first failing byte.
int write_printer(const platform::Platform& host, uint8_t byte);
int write_printer(const platform::Platform& host, std::string_view text);
// The line end 13 10; a failing 13 leaves the 10 unsent.
int write_printer_line_end(const platform::Platform& host);

// Checked writes: return only when every byte was taken.
void write_printer_checked(const platform::Platform& host, uint8_t byte);
void write_printer_checked(const platform::Platform& host, std::string_view text);
void write_printer_line_end_checked(const platform::Platform& host);

// Waits 1000 ms (the screen is brought up to date first), then reads the
// status of port 0.
PrinterStatus printer_status(const platform::Platform& host);
// Selected or I/O error while not busy is clear. Status 0 is ready.
bool printer_not_ready(PrinterStatus status);
// "Not Busy/Selected/" ...: the words of each set bit, bit 7 first, as the
// fault dialog decodes a status; bits 1 and 2 add nothing.
std::string printer_status_words(PrinterStatus status);

// The four time-out bytes as one 32-bit value, port 1 in the low byte.
uint32_t save_printer_timeouts(const platform::Platform& host);
// Each time-out byte := `seconds` (the programs use 3), ports 1 to 4 in turn.
void set_printer_timeouts(const platform::Platform& host, uint8_t seconds = 3);
void restore_printer_timeouts(const platform::Platform& host, uint32_t saved);

}  // namespace device
