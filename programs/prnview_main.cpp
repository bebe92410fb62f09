// PRNVIEW: draws a captured printer byte stream as the printer would print
// it (see render/cairo/prnview.h).
#include <iostream>
#include <string>
#include <vector>

#include "render/cairo/prnview.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return render::prnview_main(words, std::cout, std::cerr);
}
