/*
 * Prepares a serial printer reached through the redirected LPT port. prepare_gabriele prints the
 * advice, runs alustus_gabriele, then asks for the density. Initialisation waits until the printer
 * reports ready, sends one tested byte, then two checked writes. Setting a density sends ESC
 * through send_until_taken, then the table row's bytes as a checked write, then pauses for 500 ms.
 * density_sample_gabriele prints one block at each of 15, 12 and 10 cpi.
 */
#include "sender/printers/gabriele/gabriele_profile.h"

#include "device/printer_port.h"
#include "dialog/prompts.h"
#include "sender/printer_fault.h"
#include "sender/profile_support.h"
#include "sender/sample_text.h"

namespace sender {

namespace {

constexpr std::string_view kNotReadyOrigin =
    "Error before initializing Gabriele 8008, program module alustus_gabriele";
constexpr std::string_view kInitHeading = " I/O Gabrile 8008 initialization";
constexpr std::string_view kDensityOrigin =
    "Error setting Gabriele density, program module aseta_tiheys_gabriele";
constexpr std::string_view kSampleOrigin =
    "Error printing density sample, program module density_sample_gabriele";
constexpr std::string_view kDensityQuestion = "DENSITY 10/12/15 (or 27, sample text)";

const char* const kSerialAdvice[] = {
    "As Gabriele 8008 is a serial printer, it must be attached to the RS232C port.",
    "LPT must redirected to COM. If you have not done it, do it as follows in MsDos:",
    "  mode com1:4800,e,7,2",
    "  mode lpt1:=com1:",
    "and print something with the print command.",
    "Or use SERSETUP.BAT and PRINT SERTEST.TXT, if you have them,",
    "and then try SENDWHL again.",
};

// Returns nullptr for any value missing from kGabrieleDensities, which is how ask_density_gabriele
// tells a valid answer from an invalid one.
const GabrieleDensity* find_density(int density) {
  for (const GabrieleDensity& row : kGabrieleDensities)
    if (row.density == density) return &row;
  return nullptr;
}

// The denser the print, the more fits on a line: 15 and 12 cpi get the
// long ruler, the date and the long contact lines.
SampleLayout sample_layout(int density) {
  // For example, 12 gives an 80-column ruler with the long lines, while 10 or any other value
  // gives 68 columns with the short lines.
  switch (density) {
    case 15:
      return SampleLayout{100, true, 14, '=', 80};
    case 12:
      return SampleLayout{80, true, 14, '=', 80};
    default:
      return SampleLayout{68, false, 14, '=', 68};
  }
}

bool prepare_with_settings(dialog::Session& session, ProfileSettings& settings) {
  return prepare_gabriele(session, settings.density);
}

}  // namespace

bool prepare_gabriele(dialog::Session& session, int& density) {
  // The advice is printed once, before any status test, so retries inside alustus_gabriele do not
  // repeat it.
  for (const char* line : kSerialAdvice) session.console->write_line(line);
  if (alustus_gabriele(session)) return true;
  ask_density_gabriele(session, density);
  return false;
}

bool alustus_gabriele(dialog::Session& session) {
  // The status is read again after each fault dialog. A true result from printer_virhe means the
  // user gave up, and preparation ends with true.
  while (device::printer_not_ready(device::printer_status(session.host)))
    if (printer_virhe(*session.console, kHeadingCommunicating, kNotReadyOrigin)) return true;
  // The first byte's result is checked here, so a refused byte is reported through
  // show_printer_status using that result as the status, with no question asked.
  int result = device::write_printer(session.host, uint8_t{13});
  if (result != 0) {
    show_printer_status(*session.console, kInitHeading, static_cast<uint8_t>(result));
    return true;
  }
  device::write_printer_checked(session.host, uint8_t{15});
  device::write_printer_checked(session.host, "\x1B\x1F\x0D");
  return false;
}

void ask_density_gabriele(dialog::Session& session, int& density) {
  for (;;) {
    // ask_number accepts any number, and the current density is the default.
    int answer = dialog::ask_number(session, kDensityQuestion, static_cast<int16_t>(density));
    if (find_density(answer)) {
      aseta_tiheys_gabriele(session, answer);
      density = answer;
      return;
    }
    // The sample answer prints the samples and asks again. Any other value not in the table beeps
    // and asks again, leaving density unchanged.
    if (answer == kGabrieleSampleAnswer)
      density_sample_gabriele(session);
    else
      session.console->beep();
  }
}

void aseta_tiheys_gabriele(dialog::Session& session, int density) {
  const GabrieleDensity* row = find_density(density);
  // An unknown density sends nothing at all.
  if (!row) return;
  send_until_taken(session, "\x1B", kHeadingCommunicating, kDensityOrigin);
  device::write_printer_checked(session.host, row->bytes);
  session.console->delay_ms(500);
}

void density_sample_gabriele(dialog::Session& session) {
  // Blocks go out in the order 15, 12, 10. The callback receives each density so it can set that
  // density before its block, and no reset is appended.
  for (int density : {15, 12, 10})
    send_block_until_taken(session, sample_text(kGabrieleTexts, sample_layout(density)),
                           kHeadingCommunicating, kSampleOrigin, &aseta_tiheys_gabriele, density);
}

const SenderProgram kSendWhl{
    kGabrieleTexts,
    ProfileSettings{10, 0, 'Y', 100, false},
    &prepare_with_settings,
    &alustus_gabriele,
    &kGabrieleWriter,
    30000,
    false,
    dialog::ProgramRules{true},
};

}  // namespace sender
