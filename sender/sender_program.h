// What makes a text sender one of the three programs: its texts, its
// printer profile and the profile's settings. The driver (sender_main.h)
// and the print loop (print_loop.h) are shared; each program hands them
// one `SenderProgram`.
//
// The profile contract:
// - `prepare` runs once per file sent to the printer, after "TO PRINTER"
//   was answered yes, with the settings by reference (they keep their
//   values from file to file). True (aborted): the user gave up at an
//   initialisation failure and the run ends with the closing report.
// - `alustus` initialises the printer again after the last line of a
//   printed file that was not abandoned. True (error): no final line end.
// - `writer` is the line writer's data (conversion, fault texts); the
//   print loop passes `double_pass` of the settings along.
#pragma once

#include <cstdint>

#include "dialog/session.h"
#include "sender/banners.h"
#include "sender/line_writer.h"

namespace sender {

// The union of the three profiles' settings; each profile uses its own.
struct ProfileSettings {
  int density = 10;                // SENDWHL: 10, 12 or 15 cpi
  int font_number = 5;             // SENDINK 1..6, SENDBUB 1..4 or 6
  char use_default_spacing = 'Y';  // last answer to "USE DEFAULT LINE SPACING"
  int spacing = 100;               // per cent of 1/6 inch
  bool double_pass = false;        // SENDBUB: every row printed twice
};

struct SenderProgram {
  SenderTexts texts;
  ProfileSettings start_settings;
  bool (*prepare)(dialog::Session& session, ProfileSettings& settings) = nullptr;
  bool (*alustus)(dialog::Session& session) = nullptr;
  const LineWriter* writer = nullptr;
  // Start of the print loop's row counter: above any budget, so the budget
  // question always comes before the first line.
  uint16_t row_counter_start = 30000;
  // SENDBUB sets the screen up a second time after reading its command line.
  bool repeat_screen_setup = false;
  // Rules of the dialogs that differ between the programs.
  dialog::ProgramRules dialog_rules;
};

}  // namespace sender
