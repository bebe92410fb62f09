#include "sender/line_writer.h"

#include "device/printer_port.h"
#include "sender/printers/gabriele/gabriele_char.h"

namespace sender {
namespace {

void append(PrinterRow& row, uint8_t byte) {
  if (row.size < row.bytes.size()) row.bytes[row.size++] = byte;
}

// Every character of the row after its pause; a failure asks the user.
// False when the user abandoned the row.
bool send_pass(device::Console& console, const LineWriter& writer, const PrinterRow& row,
               Pacer& pacer) {
  platform::PrinterPort& printer = *console.host().printer;
  for (size_t i = 0; i < row.size; ++i) {
    pacer.wait();
    if (printer.write_byte(row.bytes[i]) == 0) continue;
    if (printer_virhe(console, writer.heading, writer.origin)) return false;
    // The dialog took its time; the next character gets its full pause.
    pacer.restart();
  }
  return true;
}

}  // namespace

// Deadlines advance by the delay from the previous deadline, not from the
// moment a write returned, so the time the writes take does not add up
// over a long row or a whole file.
void Pacer::wait() {
  if (delay_ns_ == 0) return;
  int64_t now = clock_->now_ns();
  if (due_ns_ < 0 || now - due_ns_ > kCatchUpLimitNs) due_ns_ = now;
  due_ns_ += delay_ns_;
  clock_->sleep_until_ns(due_ns_);
}

void convert_gabriele(std::string_view chunk, PrinterRow& row) {
  row.size = 0;
  for (char c : chunk) {
    auto code = static_cast<uint8_t>(c);
    if (code == '^') {
      append(row, '^');
      append(row, ' ');
    } else if (code < 32) {
      append(row, '#');
    } else if (code >= 128) {
      append(row, gabriele_char(code));
    } else {
      append(row, code);
    }
  }
}

void convert_diconix_daisy(std::string_view chunk, PrinterRow& row) {
  row.size = 0;
  for (char c : chunk) {
    auto code = static_cast<uint8_t>(c);
    bool passes = code >= 32 || (code >= 3 && code <= 6) || code == 21;
    append(row, passes ? code : uint8_t{'#'});
  }
}

bool kirjoita(device::Console& console, const LineWriter& writer, bool to_printer,
              std::string_view chunk, int delay_ms, bool double_pass, Pacer* pacer) {
  PrinterRow row;
  writer.convert(chunk, row);
  console.write_line(chunk);
  if (!to_printer) return false;
  const platform::Platform& host = console.host();
  Pacer row_pacer{host.clock, delay_ms};
  if (pacer == nullptr) pacer = &row_pacer;
  if (!send_pass(console, writer, row, *pacer)) return true;
  if (double_pass) {
    device::write_printer_checked(host, uint8_t{13});
    if (!send_pass(console, writer, row, *pacer)) return true;
    device::write_printer_checked(host, uint8_t{13});
  }
  if (device::write_printer_line_end(host) == 0) return false;
  bool aborted = printer_virhe(console, writer.heading, writer.origin);
  // As after a failed character: the next row gets its full pause, not a
  // burst that makes up the time of the dialog.
  pacer->restart();
  return aborted;
}

bool kirjoita_gabriele(device::Console& console, bool to_printer, std::string_view chunk,
                       int delay_ms) {
  return kirjoita(console, kGabrieleWriter, to_printer, chunk, delay_ms);
}

bool kirjoita_diconix(device::Console& console, bool to_printer, std::string_view chunk,
                      int delay_ms) {
  return kirjoita(console, kDiconixWriter, to_printer, chunk, delay_ms);
}

bool kirjoita_daisy(device::Console& console, bool to_printer, std::string_view chunk, int delay_ms,
                    bool double_pass) {
  return kirjoita(console, kDaisyWriter, to_printer, chunk, delay_ms, double_pass);
}

}  // namespace sender
