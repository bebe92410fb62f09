// The drawing edge of the virtual printer: sheets of positioned characters
// (render/page.h) drawn with cairo into a PDF (one PDF page per sheet, the
// characters as real, searchable text) or into PNG pages. The faces come
// from fontconfig: Liberation Mono (a Courier-like fixed-pitch face, Debian
// package fonts-liberation) and Liberation Serif for proportional type,
// with fontconfig's choice where they are missing. Every character is
// placed at the emulation's x and stretched to its cell, so the pitch is
// exact whatever the face's own advance.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/page.h"

namespace render {

enum class OutputFormat { kPdf, kPng };

// The format a file name asks for by its ending, .pdf or .png in any case.
std::optional<OutputFormat> output_format(std::string_view path);

// The file of PNG page `page` (from 1): the first "%d" of `pattern`
// becomes the number and "%%" a percent sign. A pattern without "%d" names
// the first page; further pages get "-N" before the ending.
std::string png_page_name(std::string_view pattern, int page);
// False with a message for a pattern with another "%" directive.
bool valid_png_pattern(std::string_view pattern, std::string* error);

struct FileCalls;  // whole_file.h

struct OutputOptions {
  int dpi = 150;                // PNG only
  Paper blank_paper = kLetter;  // the sheet of an output without any
  std::string title = "";       // PDF metadata
  // The system calls that write the files; null: the system's own.
  const FileCalls* calls = nullptr;
};

class CairoOutput {
 public:
  // Opens `path` for writing. A PDF, and each PNG page, is written to a
  // temporary file beside its name, every write checked, and renamed into
  // place only when whole (whole_file.h): the name never holds a partial
  // file, and after a failure keeps what it had. Null with a message on
  // failure.
  static std::unique_ptr<CairoOutput> open(const std::string& path, const OutputOptions& options,
                                           std::string* error);
  ~CairoOutput();
  CairoOutput(const CairoOutput&) = delete;
  CairoOutput& operator=(const CairoOutput&) = delete;

  // Draws one sheet (a PNG page is in place when this returns true). False
  // with a message naming the file and the system's reason when it cannot
  // be written.
  bool add_page(const Page& page, std::string* error);
  // Ends the output (a blank sheet when none was added) and puts it in
  // place. False with a message on failure; the temporary file is gone.
  bool close(std::string* error);
  // Drops the output: the temporary file is removed, `path` untouched.
  void abandon();
  int pages() const { return pages_; }

  struct State;

 private:
  CairoOutput(OutputFormat format, std::string path, const OutputOptions& options);

  OutputFormat format_;
  std::string path_;
  OutputOptions options_;
  int pages_ = 0;
  std::unique_ptr<State> state_;
};

// Sheets drawn as grey pictures, exactly as PNG pages are drawn: for a
// printer of today that takes raster pages (PWG raster).
class GreyPageDrawer {
 public:
  GreyPageDrawer();
  ~GreyPageDrawer();
  GreyPageDrawer(const GreyPageDrawer&) = delete;
  GreyPageDrawer& operator=(const GreyPageDrawer&) = delete;

  // Draws `page` at `dpi` into `width` x `height` pixels, top row first,
  // one byte a pixel (0 black, 255 white). False with a message on failure.
  bool draw(const Page& page, int dpi, int width, int height, std::vector<unsigned char>* grey,
            std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Lets cairo's and fontconfig's caches go, once no output is open any more
// (at the end of a program, so a leak checker sees nothing left).
void release_drawing_caches();

}  // namespace render
