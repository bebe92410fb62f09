// The printer profile of SENDWHL for the Gabriele 8008 serial daisy-wheel
// printer: the serial advice, the initialisation, the density question and
// the density sample. The line writer's conversion is the core's
// (line_writer.h, gabriele_char.h).
#pragma once

#include <string_view>

#include "dialog/session.h"
#include "sender/sender_program.h"

namespace sender {

inline constexpr SenderTexts kGabrieleTexts{
    "SENDWHL",
    "Text sender for Gabriele 8008",
    "1.2a",
    "10-Jul-90",
    "Prints text files to Gabriele 8008 serial daisy-wheel printer.",
    TextLayout::kGabriele};

// The bytes after the lead-in ESC of each density (characters per inch).
struct GabrieleDensity {
  int density = 10;
  std::string_view bytes = "";
};
inline constexpr GabrieleDensity kGabrieleDensities[] = {
    {10, "\x1F\x0D"},
    {12, "\x1F\x0B"},
    {15, "\x1F\x09"},
};
// The answer to the density question that prints the sample instead.
inline constexpr int kGabrieleSampleAnswer = 27;

// The advice, `alustus_gabriele`, then the density question. True
// (aborted) when the initialisation failed or the user gave up at it.
bool prepare_gabriele(dialog::Session& session, int& density);

// Waits until the printer is ready (the fault dialog while it is not; ESC
// gives up), then sends 13 (tested), 15 and 27 31 13 (checked). True
// (error) when the user gave up or the 13 was not taken; the latter is
// reported without a question.
bool alustus_gabriele(dialog::Session& session);

// "DENSITY 10/12/15 (or 27, sample text)" until 10, 12 or 15, which is
// sent and stored; 27 prints the density sample and asks again.
void ask_density_gabriele(dialog::Session& session, int& density);

// ESC (tested; the fault dialog until taken, ESC there ends the program
// after writing the time-out bytes back), the density's two bytes
// (checked), then a pause of 500 ms.
void aseta_tiheys_gabriele(dialog::Session& session, int density);

// A block of ruler, title, contact lines and rule at 15, 12 and 10 cpi, in
// that order; a failed block is repeated after Enter in the fault dialog,
// ESC ends the program. The printer is left at 10 cpi.
void density_sample_gabriele(dialog::Session& session);

// SENDWHL's program record.
extern const SenderProgram kSendWhl;

}  // namespace sender
