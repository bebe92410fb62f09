// The grammar of LPT1, apart from the code that opens and drives the
// printers, so it can be tested and fuzzed alone. The environment variable
// LPT1 says where the printer is, in the spirit of DOS `MODE LPT1:=COM1:`:
//
//   /dev/lpN, /dev/usb/lpN             parallel or USB printer class device
//   /dev/ttyXXX[:BAUD,PARITY,DATA,STOP] serial printer; the MODE-style part
//                                       sets the line (e.g. 4800,e,7,2)
//   tcp:HOST[:PORT], tcp:[V6ADDR][:PORT] raw network printer (port 9100;
//                                       the scheme in any case)
//   cups:QUEUE, cups:, ipp://HOST[:PORT]/PATH, ipps://...
//                                       a CUPS queue or IPP printer, raw
//                                       jobs
//   paper:DEST (DEST one of the four above)
//                                       the virtual printer onto a printer
//                                       of today: the program's printer
//                                       emulated, its sheets sent to DEST
//   pdf:PATH                            the virtual printer: the program's
//                                       printer emulated, drawn into PATH
//   any other path under /dev           character device, written as it is
//   any other path                      capture file (or FIFO), appended
//   unset or empty                      capture file LPT1.PRN in the
//                                       current directory
//
// Nothing is ever created under /dev: where a path really leads (links,
// `..`, repeated slashes resolved) decides, not its spelling. A capture
// file is created by the first byte printed (lpt1/capture.cpp).
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class PrinterBackend {
  kCapture,      // regular file or FIFO, appended
  kLinePrinter,  // parallel or USB printer class device
  kSerial,       // a tty
  kNetwork,      // tcp:HOST:PORT
  kCups,         // cups:QUEUE, ipp://..., ipps://... (the value in `path`)
  kDevice,       // any other character device
  kPdf,          // pdf:PATH, the virtual printer
  kPaper,        // paper:DEST, the virtual printer onto a printer of today
  kInvalid,      // LPT1 could not be understood; nothing is ever sent
};

// Serial line settings from the MODE-style suffix. 0 keeps the line's
// current value (a field left out or empty).
struct SerialSettings {
  int baud = 0;
  char parity = 0;  // 'n', 'e', 'o' or 0
  int data_bits = 0;
  int stop_bits = 0;
};

struct PrinterTarget {
  PrinterBackend backend = PrinterBackend::kCapture;
  std::string path;  // file or device (not kNetwork)
  std::string host;  // kNetwork
  std::string port;  // kNetwork, digits
  SerialSettings serial;
  std::string serial_text;  // the suffix as given, for describe()
  // kPdf, kPaper: the printer the program drives ("diconix", ...), which the
  // virtual printer emulates; set by the program, not by LPT1.
  std::string emulation;
};

struct CupsTarget {
  // Where the server is: a host, "host:port", "[v6]:port" or a socket path.
  // Empty: libcups's own choice (client.conf, else the local server).
  std::string server;
  int port = 0;  // 0: the server's default port
  bool encrypted = false;
  // The queue's name; empty for the default destination (cups: alone)
  // and for a printer's own resource.
  std::string queue;
  // The URI as given (ipp:// and ipps://); empty for cups:.
  std::string uri;
  // The printer the program drives ("deskjet", ...), whose own document
  // format a printer of today may list for raw bytes.
  std::string emulation = "";
};

// True when `value` names a CUPS queue (cups:, ipp://, ipps://; the scheme
// in any case).
bool is_cups_value(std::string_view value);

// Understands a cups:, ipp:// or ipps:// value of LPT1 (any resource path
// after the host); `cups_server` is
// the value of CUPS_SERVER (may be null). False with a message in `error`
// when the value cannot be used.
bool parse_cups_target(std::string_view value, const char* cups_server, CupsTarget* target,
                       std::string* error);

// Understands a value of LPT1 (null or empty: the default capture file).
// False with a message in `error` when the value cannot be used.
bool parse_lpt1(const char* value, PrinterTarget* target, std::string* error);

// Where `path` really leads: symlinks (also a last component that links to
// something missing), `.`, `..` and repeated slashes resolved; a relative
// path from the current directory. Parts that do not exist are taken as
// written.
std::string real_location(const std::string& path);
// Whether that real location is /dev or below: nothing is ever created
// there.
bool is_under_dev(const std::string& path);

// Understands "BAUD[,PARITY[,DATA[,STOP]]]" as DOS MODE does: baud rates
// from 110 to 115200, also as MODE's two-digit short forms ("48" = 4800);
// parity n, e or o; 5 to 8 data bits; 1 or 2 stop bits.
bool parse_serial_mode(std::string_view mode, SerialSettings* settings, std::string* error);

// True when `value` names a CUPS queue (cups:, ipp://, ipps://; the scheme
// in any case).
bool is_cups_value(std::string_view value);

// Understands a cups:, ipp:// or ipps:// value of LPT1 (any resource path
// after the host); `cups_server` is the value of CUPS_SERVER (may be
// null). False with a message in `error` when the value cannot be used.
bool parse_cups_target(std::string_view value, const char* cups_server, CupsTarget* target,
                       std::string* error);

// True when `value` is paper:DEST (the scheme in any case).
bool is_paper_value(std::string_view value);

// Checks DEST of a paper: value; false with a message in `error`.
bool check_paper_value(std::string_view value, std::string* error);

}  // namespace platform
