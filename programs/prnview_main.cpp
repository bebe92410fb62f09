// PRNVIEW: draws a captured printer byte stream as the printer would print
// it (see render/cairo/prnview.h).
#include <iostream>
#include <string>
#include <vector>

#include "lpt1/paper_size.h"
#include "programs/program_options.h"
#include "render/cairo/prnview.h"

int main(int argc, char** argv) {
  const programs::ProgramIdentity identity{"PRNVIEW", "1.0", "",
                                           "the virtual printer, printer bytes drawn as pages", ""};
  return render::prnview_main(programs::command_words(argc, argv), std::cout, std::cerr,
                              programs::version_text(identity), platform::system_paper());
}
