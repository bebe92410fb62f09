// TUNEDJ: sets up an HP DeskJet 500 from pull-down menus (see
// tuner/printers/deskjet/).
#include "programs/tuner_entry.h"
#include "tuner/printers/deskjet/deskjet.h"

int main(int argc, char** argv) { return run_tuner_on_host(tuner::kDeskJetProfile, argc, argv); }
