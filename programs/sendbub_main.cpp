// SENDBUB: prints text files on the Daisy printer (see sender/printers/daisy/).
#include "programs/sender_entry.h"
#include "sender/printers/daisy/daisy_profile.h"

int main(int argc, char** argv) { return run_sender_on_host(sender::kSendBub, argc, argv); }
