// PRNVIEW: shows what a printer would put on paper for a captured byte
// stream, as a PDF or as PNG pages.
//
//   PRNVIEW --printer gabriele|diconix|daisy|deskjet [--paper letter|a4]
//           [--wheel scandinavian|ascii] [--dpi N] -o OUT [FILE]
//
// FILE (or standard input when it is missing or "-") is fed to the
// printer's emulation in pieces, each sheet drawn as soon as it is done.
// Exit codes: 0 done (skipped sequences are listed on standard error); 1
// the output could not be written; 2 a bad command line or an unreadable
// FILE.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "render/emulation.h"

namespace render {

struct PrnviewOptions {
  Printer printer = Printer::kDiconix;
  Options emulation{};
  int dpi = 150;
  std::string output;
  std::string input;  // empty or "-": standard input
  std::string jobs;   // --jobs: the file of job starts, or empty
  bool help = false;
  bool version = false;
};

// Reads the words after the program name. False with a message in `error`.
bool read_prnview_options(const std::vector<std::string>& words, PrnviewOptions* options,
                          std::string* error);

std::string prnview_help();
// The line that names the program's usage after a refused command line.
std::string prnview_usage_line();

// The whole program; `out` and `err` are its standard output and error,
// `version` the text of --version, `default_paper` the sheet when --paper
// is not given (the system's, which only the host knows).
int prnview_main(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                 const std::string& version, Paper default_paper = kLetter);

// Renders the file descriptor `fd` through `printer` into `output` (.pdf
// or .png); a new job begins at each offset of `job_starts` (ascending).
// The sequences skipped go to `err`, each line starting with `who`. 0 on
// success, 1 when the output cannot be written, 2 when the input cannot be
// read.
int render_stream(int fd, Printer printer, const Options& emulation, int dpi,
                  const std::string& output, std::ostream& err, const std::string& who,
                  const std::vector<uint64_t>& job_starts = {});

// The job starts kept in `path`: one byte offset a line, in decimal, as the
// virtual printer (LPT1=pdf:) writes them; sorted. A missing file is one
// job (no starts); false when the file cannot be read.
bool read_job_starts(const std::string& path, std::vector<uint64_t>* starts);

}  // namespace render
