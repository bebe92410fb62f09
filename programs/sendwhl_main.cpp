// SENDWHL: prints text files on the Gabriele printer (see sender/printers/gabriele/).
#include "programs/sender_entry.h"
#include "sender/printers/gabriele/gabriele_profile.h"

int main(int argc, char** argv) { return run_sender_on_host(sender::kSendWhl, argc, argv); }
