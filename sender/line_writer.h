// The line writer of the text senders: one printed row (the left margin
// already in front) is echoed on the screen, converted for the printer and
// sent one character at a time, each after the chosen pause, then ended
// with 13 10. A failed write opens the fault dialog (printer_fault.h); the
// user retries (the failed character is not sent again) or abandons the
// row, which abandons the file.
//
// The three programs share the routine; what differs is data: a
// `LineWriter` per program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/console.h"
#include "device/short_text.h"
#include "sender/printer_fault.h"

namespace sender {

// A converted row: at most 255 characters, anything beyond is dropped.
// Fixed storage, so converting costs no allocation.
struct PrinterRow {
  std::array<uint8_t, device::kShortTextMax> bytes{};
  size_t size = 0;

  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), size);
  }
};

// SENDWHL: 32..93 and 95..127 as they are, "^" as "^" and a blank, 0..31 as
// "#", 128..255 through gabriele_char.
void convert_gabriele(std::string_view chunk, PrinterRow& row);
// SENDINK, SENDBUB: 3, 4, 5, 6, 21 and 32..255 as they are, every other
// control code as "#".
void convert_diconix_daisy(std::string_view chunk, PrinterRow& row);

struct LineWriter {
  void (*convert)(std::string_view chunk, PrinterRow& row) = nullptr;
  // Passed to printer_virhe when a write fails.
  std::string_view origin = "";
  // The heading printer_virhe gives the status report in this program.
  std::string_view heading = "";
};

inline constexpr LineWriter kGabrieleWriter{
    &convert_gabriele, "Error origin: program module kirjoita_gabriele", kHeadingCommunicating};
inline constexpr LineWriter kDiconixWriter{
    &convert_diconix_daisy, "Error origin: program module kirjoita_diconix", kHeadingPrinting};
inline constexpr LineWriter kDaisyWriter{
    &convert_diconix_daisy, "Error origin: program module kirjoita_daisy", kHeadingPrinting};

// Echoes `chunk` (unconverted, current colours, line end) and, when
// `to_printer`, sends its conversion: a pause of `delay_ms` before every
// character (0: none), paced against absolute deadlines so long rows keep
// their rate. With `double_pass` the row goes out as text, 13, text, 13
// (the carriage returns are checked writes), then the line end 13 10.
// True only when the user chose ESC in the fault dialog: nothing more was
// sent for the row, not even the line end.
//
// `pacer`, when given, carries the deadlines from row to row (the print
// loop keeps one per file), so a whole file keeps its rate; without it
// every row starts afresh.
class Pacer;
bool kirjoita(device::Console& console, const LineWriter& writer, bool to_printer,
              std::string_view chunk, int delay_ms, bool double_pass = false,
              Pacer* pacer = nullptr);

// The pause before each character sent, against absolute deadlines one
// delay apart: a late wake-up is made up on the next characters instead of
// adding up, so N characters take N x delay. The callers restart the chain
// after anything that waits for the user; a lag of more than a second (a
// host that stalled) also starts a fresh chain, so a catch-up burst stays
// short.
class Pacer {
 public:
  static constexpr int64_t kCatchUpLimitNs = 1'000'000'000;

  Pacer() = default;
  Pacer(platform::Clock* clock, int delay_ms)
      : clock_(clock), delay_ns_(int64_t{delay_ms > 0 ? delay_ms : 0} * 1'000'000) {}
  // Waits until the next character is due. A delay of 0 never reads the clock.
  void wait();
  // The next character gets a full pause from now.
  void restart() { due_ns_ = -1; }

 private:
  platform::Clock* clock_ = nullptr;
  int64_t delay_ns_ = 0;
  int64_t due_ns_ = -1;  // when the last character was due; -1: none yet
};

bool kirjoita_gabriele(device::Console& console, bool to_printer, std::string_view chunk,
                       int delay_ms);
bool kirjoita_diconix(device::Console& console, bool to_printer, std::string_view chunk,
                      int delay_ms);
bool kirjoita_daisy(device::Console& console, bool to_printer, std::string_view chunk, int delay_ms,
                    bool double_pass);

}  // namespace sender
