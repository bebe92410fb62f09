// The virtual printer onto today's paper (LPT1=paper:DEST, DEST one of
// cups:QUEUE, cups:, ipp://..., ipps://...): the program's own printer is
// emulated, as for pdf:, and each job's finished sheets go to DEST as one
// job: application/pdf where the printer lists it, else image/pwg-raster
// at 300 dpi or the nearest resolution it lists. A job ends whenever the
// program waits for the user; a sheet with anything printed on it then
// leaves the printer, and a job that printed no sheet (a tuner's set-up
// command) sends nothing. The printer keeps its settings from job to job.
// The sheet is the system's paper (libpaper) where the printer has it,
// else the printer's default; pages are asked for unscaled and one-sided
// where the printer knows those. Jobs are kept until the printer has them
// and sent again whole after a fault, as cups: jobs are
// (lpt1/cups.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {


// What LPTSTAT shows of a paper: destination: the printer's make and
// model, state and reasons, the formats it takes, the one the sheets go
// as, and the paper.
std::vector<std::string> paper_printer_report(std::string_view lpt1, BiosData* bios);

}  // namespace platform
