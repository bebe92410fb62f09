// TUNEINK: sets up the Diconix printer from pull-down menus (see
// tuner/printers/diconix/).
#include "programs/tuner_entry.h"
#include "tuner/printers/diconix/diconix.h"

int main(int argc, char** argv) { return run_tuner_on_host(tuner::kDiconixProfile, argc, argv); }
