// Talking IPP to a CUPS server or to a printer of today, through libcups:
// connections that give up after the port's time-out (a stopped server
// becomes a fault, never an endless wait), ipps:// with the printer's
// certificate trusted on first use, requests, and what a printer says
// about itself. The choices made from that answer (which document format,
// which paper) are plain functions over the answer, beside it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CupsTarget;  // lpt1/cups.h

// A connection to a server or printer; closed when it goes.
struct IppConnection {
  struct Http;  // libcups' http_t, known only beside libcups
  Http* http = nullptr;
  IppConnection() = default;
  ~IppConnection();
  IppConnection(const IppConnection&) = delete;
  IppConnection& operator=(const IppConnection&) = delete;
};

// Connects to the target's server or printer. Every later wait on the
// connection (sending, an answer) fails after `wait_s` seconds without
// progress. Null with the reason in `error`, naming host and port and the
// system's reason ("cannot reach 127.0.0.1:1: Connection refused"). An
// encrypted target whose certificate is not the one seen before (or is
// refused) is never used: the error names the host.
std::unique_ptr<IppConnection> ipp_connect(const CupsTarget& target, int wait_s,
                                           std::string* error);

// What a printer or queue says about itself (Get-Printer-Attributes).
struct PrinterAttributes {
  bool reachable = false;  // it answered
  bool exists = false;     // and knows the printer or queue
  std::string error = "";  // why not, in words
  int printer_state = 3;   // 3 idle, 4 processing, 5 stopped
  bool accepting = true;
  std::vector<std::string> reasons{};  // "none" left out
  std::string message = "";
  std::string device_uri = "";
  std::string make_and_model = "";
  std::vector<std::string> formats{};       // document-format-supported
  std::vector<std::string> media{};         // media-supported
  std::string media_default = "";           // media-default
  std::vector<int> raster_resolutions{};    // pwg-raster-document-resolution-supported (dpi)
  std::vector<std::string> scaling{};       // print-scaling-supported
  std::vector<std::string> sides{};         // sides-supported
};

// Asks `uri` (at `resource` on the connection) about itself.
PrinterAttributes ask_printer(IppConnection& connection, const std::string& uri,
                              const std::string& resource);

// --- choices over a printer's answer (pure) ---------------------------------

inline constexpr std::string_view kRawFormat = "application/vnd.cups-raw";
inline constexpr std::string_view kPdfFormat = "application/pdf";
inline constexpr std::string_view kPwgRasterFormat = "image/pwg-raster";

// The type of a printer language's own bytes, by the emulation's name
// ("deskjet": application/vnd.hp-PCL); empty when it has none that a
// printer of today would list.
std::string_view language_format(std::string_view emulation);

// The format raw bytes go as: vnd.cups-raw where listed, else the
// language's own type where listed; never application/octet-stream (which
// makes a printer guess). Nothing when the printer takes neither.
std::optional<std::string> choose_raw_format(const std::vector<std::string>& formats,
                                             std::string_view emulation);

// The format of the virtual printer's sheets: PDF where listed, else PWG
// raster. Nothing when the printer takes neither.
std::optional<std::string> choose_sheet_format(const std::vector<std::string>& formats);

// The PWG raster resolution: 300 dpi, else the listed one nearest to it
// (300 when none is listed).
int choose_raster_dpi(const std::vector<int>& resolutions);

// A sheet size the printer is asked for: its PWG media name and points.
struct MediaChoice {
  std::string name = "";  // "na_letter_8.5x11in"; empty when unknown
  double width_pt = 612;
  double height_pt = 792;
  bool is_system_paper = true;  // false: the printer's default instead
};

// The system's paper (`system_name`, a libpaper name such as "a4") where
// the printer lists it; else the printer's media-default. Letter when the
// printer says nothing.
MediaChoice choose_media(std::string_view system_name, const std::vector<std::string>& supported,
                         std::string_view media_default);

// The size of a PWG media name ("iso_a4_210x297mm"), in points; false for a
// name without a size.
bool pwg_media_size(std::string_view name, double* width_pt, double* height_pt);

// "a, b, c"
std::string join_words(const std::vector<std::string>& words);

}  // namespace platform
