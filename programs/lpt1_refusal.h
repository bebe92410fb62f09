// The start-up check of LPT1 that every program which prints makes before
// it draws anything.
#pragma once

#include <optional>
#include <string>

#include "lpt1/port.h"

// Says on standard error why `printer` cannot be used and gives the exit
// code to end with: 2 for a value of LPT1 that cannot be understood or a
// PDF of LPT1=pdf: that cannot be made (`lpt1_error`, from
// make_posix_printer), 1 for LPT1 naming the terminal the program draws on
// (printing there would garble both and leave the terminal set up as a
// printer line), 2 for a printer of today that answers and takes none of
// the formats the program's bytes could go as. Nothing when the port can be
// used.
std::optional<int> refuse_lpt1(platform::PosixPrinter& printer,
                               const std::string& lpt1_error);
