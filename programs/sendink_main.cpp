// SENDINK: prints text files on the Diconix printer (see sender/printers/diconix/).
#include "programs/sender_entry.h"
#include "sender/printers/diconix/diconix_profile.h"

int main(int argc, char** argv) { return run_sender_on_host(sender::kSendInk, argc, argv); }
