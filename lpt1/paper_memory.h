// What a printer of today behind LPT1=paper: was sent in earlier runs, so
// that a run finds the emulated printer set up as the last one left it
// (fonts, spacing, margins: a tuner's set-up applies to what is printed
// next), as the virtual printer of LPT1=pdf: keeps its PATH.prn.
//
// One file per destination and emulated printer under
// $XDG_STATE_HOME/platen/paper (~/.local/state/platen/paper when unset),
// private to the user. The bytes of this run are added as they are sent.
// A memory past kMaxBytes starts afresh at the next run (the printer as
// after power-on; the senders reset it at every file anyway), and a
// memory another program is adding to now is left alone: both say so in
// note().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lpt1/files.h"

namespace platform {

class PaperMemory {
 public:
  static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

  // The memory of `destination` (as written after paper:) for `printer`
  // (its emulation's name). Without a place to keep it, it remembers
  // nothing and note() says why.
  PaperMemory(std::string_view destination, std::string_view printer);
  ~PaperMemory();
  PaperMemory(const PaperMemory&) = delete;
  PaperMemory& operator=(const PaperMemory&) = delete;

  // The bytes of earlier runs, read once at the start of this one.
  const std::string& earlier_bytes() const { return earlier_; }
  // Adds one byte of this run.
  void keep(uint8_t byte);
  // Why the memory is not used or was started afresh; empty when all is well.
  const std::string& note() const { return note_; }
  const std::string& path() const { return path_; }

 private:
  void open_and_read();

  std::string path_;
  std::string earlier_;
  std::string note_;
  WriterLock lock_;
  int fd_ = -1;
};

// The file that keeps the memory of `destination` for `printer`: a name
// made of the destination's letters, digits, dots and dashes (anything
// else becomes "_"), so no destination can name a place outside the folder.
std::string paper_memory_path(std::string_view destination, std::string_view printer);

}  // namespace platform
