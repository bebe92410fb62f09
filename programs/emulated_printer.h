// The printer each program drives, by the program's name, for the virtual
// printer of LPT1=pdf: (render/emulation.h names them).
#pragma once

#include <string_view>

inline std::string_view emulated_printer(std::string_view program_name) {
  constexpr struct {
    std::string_view program, printer;
  } kPrinters[] = {
      {"SENDWHL", "gabriele"}, {"SENDINK", "diconix"}, {"TUNEINK", "diconix"},
      {"SENDBUB", "daisy"},    {"TUNEBUB", "daisy"},   {"TUNEDJ", "deskjet"},
  };
  for (const auto& p : kPrinters)
    if (p.program == program_name) return p.printer;
  return {};
}
