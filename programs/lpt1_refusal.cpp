/*
 * Runs the LPT1 checks in a fixed order and stops at the first refusal: the parse or PDF error
 * first, then the terminal clash, then the printer's own start refusal.
 */
#include "programs/lpt1_refusal.h"

#include <cerrno>
#include <cstdio>

#include "platform/posix/terminal/own_terminal.h"

std::optional<int> refuse_lpt1(platform::PosixPrinter& printer,
                               const std::string& lpt1_error) {
  if (!lpt1_error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, lpt1_error.c_str());
    return 2;
  }
  std::string refusal = platform::own_terminal_refusal(printer.target().path);
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    // This is the only refusal that ends with 1; the other two end with 2.
    return 1;
  }
  refusal = printer.start_refusal();
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s: LPT1: %s\n", program_invocation_short_name, refusal.c_str());
    return 2;
  }
  return std::nullopt;
}
