// What the main of every mode tuner does on a POSIX host: the terminal,
// clock, process and BIOS data of the host, `LPT1` as the environment
// variable LPT1 says, then the tuner of `profile` until Alt-X or "Quit".
#pragma once

#include "tuner/profile.h"

// The tuners read no arguments: only --help, -h, --version and refused
// --options (programs/program_options.h) are answered, with the exit code
// returned; any other word is ignored and the tuner runs, ending inside.
int run_tuner_on_host(const tuner::TunerProfile& profile, int argc, char** argv);
