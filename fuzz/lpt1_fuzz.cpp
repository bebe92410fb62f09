// The LPT1 value and its serial MODE part, as a user may set them. Beyond
// the sanitizers it checks that an accepted value holds only what the port
// can use (a host and a port number 1..65535 for a network printer, serial
// settings in MODE's ranges, a path otherwise) and that a refused one says
// why, naming the value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lpt1/lpt1.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_serial(const platform::SerialSettings& s) {
  static constexpr int kRates[] = {0,    110,  150,  300,   600,   1200,  2400,
                                   4800, 9600, 19200, 38400, 57600, 115200};
  check(std::find(std::begin(kRates), std::end(kRates), s.baud) != std::end(kRates));
  check(s.parity == 0 || s.parity == 'n' || s.parity == 'e' || s.parity == 'o');
  check(s.data_bits == 0 || (s.data_bits >= 5 && s.data_bits <= 8));
  check(s.stop_bits >= 0 && s.stop_bits <= 2);
}

void check_port(const std::string& port) {
  check(!port.empty() && port.size() <= 5);
  check(std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }));
  long number = std::strtol(port.c_str(), nullptr, 10);
  check(number >= 1 && number <= 65535);
}

void check_lpt1(const std::string& value) {
  platform::PrinterTarget target;
  std::string error;
  if (!platform::parse_lpt1(value.c_str(), &target, &error)) {
    check(!error.empty());
    check(error.find(value) != std::string::npos);
    return;
  }
  check(error.empty());
  if (target.backend == platform::PrinterBackend::kNetwork) {
    check(!target.host.empty());
    check_port(target.port);
  } else if (target.backend != platform::PrinterBackend::kInvalid) {
    check(!target.path.empty());
  }
  check_serial(target.serial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // An environment value ends at its first NUL.
  check_lpt1(std::string(bytes.substr(0, bytes.find('\0'))));

  platform::SerialSettings settings;
  std::string error;
  if (platform::parse_serial_mode(bytes, &settings, &error)) {
    check(settings.baud != 0);
    check_serial(settings);
  } else {
    check(!error.empty());
  }
  return 0;
}
