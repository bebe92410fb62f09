// TUNEBUB: sets up the Daisy printer from pull-down menus (see
// tuner/printers/daisy/).
#include "programs/tuner_entry.h"
#include "tuner/printers/daisy/daisy.h"

int main(int argc, char** argv) { return run_tuner_on_host(tuner::kDaisyProfile, argc, argv); }
