// What the main of every mode tuner does on a POSIX host: the terminal,
// clock, process and BIOS data of the host, `LPT1` as the environment
// variable LPT1 says, then the tuner of `profile` until Alt-X or "Quit".
#pragma once

#include "tuner/profile.h"

[[noreturn]] void run_tuner_on_host(const tuner::TunerProfile& profile);
