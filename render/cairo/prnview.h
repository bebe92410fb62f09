// PRNVIEW: shows what a printer would put on paper for a captured byte
// stream, as a PDF or as PNG pages.
//
//   PRNVIEW --printer gabriele|diconix|daisy|deskjet [--paper letter|a4]
//           [--wheel scandinavian|ascii] [--dpi N] -o OUT [FILE]
//
// FILE (or standard input when it is missing or "-") is fed to the
// printer's emulation in pieces, each sheet drawn as soon as it is done.
// Exit codes: 0 done (skipped sequences are listed on standard error); 1
// the output could not be written (whatever was at its name is left as it
// was); 2 a bad command line, an unreadable FILE or --jobs file, or an
// output that names FILE itself.
#pragma once

#include <sys/stat.h>

#include <ostream>
#include <string>
#include <string_view>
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

struct FileCalls;  // whole_file.h

// Renders the file descriptor `fd` through `printer` into `output` (.pdf
// or .png), each file whole or absent; a new job begins at each offset of
// `job_starts` (ascending). The sequences skipped and the failures go to
// `err`, each line starting with `who`. 0 on success, 1 when the output
// cannot be written, 2 when the input cannot be read. `calls`: the system
// calls that write the files (null: the system's own).
int render_stream(int fd, Printer printer, const Options& emulation, int dpi,
                  const std::string& output, std::ostream& err, const std::string& who,
                  const std::vector<uint64_t>& job_starts = {},
                  const FileCalls* calls = nullptr);

// The job starts of `text`: one byte offset a line, in decimal, as the
// virtual printer (LPT1=pdf:) writes them; lines that are no number are
// passed over. Sorted.
void parse_job_starts(std::string_view text, std::vector<uint64_t>* starts);
// The job starts kept in the regular file `path`. A missing file is one
// job (no starts); false with a message naming the path and the reason
// when it cannot be read or is not a regular file.
bool read_job_starts(const std::string& path, std::vector<uint64_t>* starts, std::string* error);
// Starts past the end of a stream of `size` bytes belong to another
// stream (the file was started afresh): all are dropped, and the note
// (else empty) names `jobs_path` and says so.
std::string drop_job_starts_past(uint64_t size, const std::string& jobs_path,
                                 std::vector<uint64_t>* starts);

// Whether writing `output` (a PDF, or any page of a PNG pattern) would
// write over the file `input` (a stat of it): the same device and inode,
// whatever the names and links.
bool output_is_input(const std::string& output, const struct stat& input);

}  // namespace render
