/*
 * Table-driven tests of the LPT1 grammar. Each good row is parsed and its backend, path, host,
 * port or CUPS fields compared. Each bad value must fail with a message holding both a fragment of
 * the reason and the value itself. Device rows go through real_location on the machine running the
 * tests, which also copes with names that do not exist there.
 */
#include "lpt1/lpt1.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Rows cover every backend. Unset and empty give LPT1.PRN, and "/dev/lpx" is a plain device
// because its suffix is not digits. The by-path serial name keeps its colons because its tail
// holds '-'. The tcp: rows show the default 9100, a kept zone and the scheme in any case, and pdf:
// keeps the path after the scheme, blanks included.
TEST(ParseLpt1, ValuesBecomeBackends) {
  struct Case {
    const char* value;
    PrinterBackend backend;
    const char* path;
    const char* host;
    const char* port;
  } cases[] = {
      {nullptr, PrinterBackend::kCapture, "LPT1.PRN", "", ""},
      {"", PrinterBackend::kCapture, "LPT1.PRN", "", ""},
      {"out/job.prn", PrinterBackend::kCapture, "out/job.prn", "", ""},
      {"/tmp/fifo", PrinterBackend::kCapture, "/tmp/fifo", "", ""},
      {"/dev/lp0", PrinterBackend::kLinePrinter, "/dev/lp0", "", ""},
      {"/dev/usb/lp12", PrinterBackend::kLinePrinter, "/dev/usb/lp12", "", ""},
      {"/dev/lpx", PrinterBackend::kDevice, "/dev/lpx", "", ""},
      {"/dev/ttyUSB0", PrinterBackend::kSerial, "/dev/ttyUSB0", "", ""},
      {"/dev/ttyS0:9600", PrinterBackend::kSerial, "/dev/ttyS0", "", ""},
      {"/dev/ttyUSB0:4800,e,7,2", PrinterBackend::kSerial, "/dev/ttyUSB0", "", ""},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", PrinterBackend::kSerial,
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "", ""},
      {"/dev/null", PrinterBackend::kDevice, "/dev/null", "", ""},
      {"cups:Q", PrinterBackend::kCups, "cups:Q", "", ""},
      {"ipp://printer.local/ipp/print", PrinterBackend::kCups, "ipp://printer.local/ipp/print", "",
       ""},
      {"paper:ipps://printer.local:631/ipp/print", PrinterBackend::kPaper,
       "paper:ipps://printer.local:631/ipp/print", "", ""},
      {"Paper:cups:", PrinterBackend::kPaper, "Paper:cups:", "", ""},
      {"/dev/full", PrinterBackend::kDevice, "/dev/full", "", ""},
      {"tcp:printer.local:9100", PrinterBackend::kNetwork, "", "printer.local", "9100"},
      {"tcp:10.0.0.7:515", PrinterBackend::kNetwork, "", "10.0.0.7", "515"},
      {"tcp:printer", PrinterBackend::kNetwork, "", "printer", "9100"},
      {"tcp:[::1]:9101", PrinterBackend::kNetwork, "", "::1", "9101"},
      {"tcp:[::1]", PrinterBackend::kNetwork, "", "::1", "9100"},
      {"TCP:printer.local:9100", PrinterBackend::kNetwork, "", "printer.local", "9100"},
      {"Tcp:[fe80::1%eth0]:9100", PrinterBackend::kNetwork, "", "fe80::1%eth0", "9100"},
      {"tcp:print_server-2", PrinterBackend::kNetwork, "", "print_server-2", "9100"},
      {"pdf:out.pdf", PrinterBackend::kPdf, "out.pdf", "", ""},
      {"PDF:/tmp/a b.pdf", PrinterBackend::kPdf, "/tmp/a b.pdf", "", ""},
  };
  // SCOPED_TRACE names the row in any failure, with null shown as (unset).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    PrinterTarget target;
    std::string error;
    // ASSERT ends the test at the first value that fails to parse, so its fields are never
    // compared.
    ASSERT_TRUE(parse_lpt1(c.value, &target, &error)) << error;
    EXPECT_EQ(target.backend, c.backend);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.port, c.port);
  }
}

// Each row pairs a bad value with a fragment of the expected reason. The rows cover serial fields
// out of range, missing hosts and ports, PDF names, unbracketed or malformed IPv6, and paper:
// destinations.
TEST(ParseLpt1, BadValuesSayWhy) {
  struct Case {
    const char* value;
    const char* says;
  } cases[] = {
      {"/dev/ttyUSB0:4801,e,7,2", "baud rate 4801"},
      {"/dev/ttyUSB0:4800,x,7,2", "parity \"x\""},
      {"/dev/ttyUSB0:4800,e,9,2", "data bits \"9\""},
      {"/dev/ttyUSB0:4800,e,7,3", "stop bits \"3\""},
      {"/dev/ttyUSB0:4800,e,7,2,p", "too many fields"},
      {"tcp:", "no host name"},
      {"pdf:", "needs the name of the PDF"},
      {"pdf:noext", "the name of the PDF must end in .pdf"},
      {"pdf:out.pdf.txt", "the name of the PDF must end in .pdf"},
      {"pdf:pdf", "the name of the PDF must end in .pdf"},
      {"tcp::9100", "no host name"},
      {"tcp:host:port", "port must be a number"},
      {"tcp:host:70000", "port must be a number"},
      {"tcp:[::1", "missing ']'"},
      {"tcp:::1:9203", "an IPv6 address goes in brackets, e.g. tcp:[::1]:9203"},
      {"tcp:fe80::1", "an IPv6 address goes in brackets, e.g. tcp:[fe80::1]:9100"},
      {"tcp:a:b:c", "an IPv6 address goes in brackets, e.g. tcp:[ADDRESS]:PORT"},
      {"TCP:host:", "port must be a number"},
      {"TCP:host:9100x", "port must be a number"},
      {"tcp:[::1]x", "expected ':PORT' after ']'"},
      {"tcp:[printer]:9100", "\"printer\" is not an IPv6 address"},
      {"tcp:print server", "\"print server\" is not a host name"},
      {"tcp:host/queue:9100", "\"host/queue\" is not a host name"},
      {"paper:", "expected paper:DEST"},
      {"paper:tcp:host", "expected paper:DEST"},
      {"paper:ipp://host", "expected ipp://HOST[:PORT]/PATH"},
      {"PAPER:ipp://host", "expected ipp://HOST[:PORT]/PATH"},
      {"papeR:cups:a/b", "is not a CUPS queue name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PrinterTarget target;
    std::string error;
    EXPECT_FALSE(parse_lpt1(c.value, &target, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The message must also quote the value itself, which for the paper: rows holds because
    // check_paper_value rewrites the inner message.
    EXPECT_NE(error.find(c.value), std::string::npos) << "the message names the value: " << error;
  }
}

// Good modes show the two-digit short forms, parity folded to lower case and empty fields left at
// 0.
TEST(ParseSerialMode, ModeFields) {
  struct Case {
    const char* mode;
    int baud;
    char parity;
    int data_bits;
    int stop_bits;
  } cases[] = {
      {"4800,e,7,2", 4800, 'e', 7, 2}, {"9600,N,8,1", 9600, 'n', 8, 1},
      {"48,e,7,2", 4800, 'e', 7, 2},   {"96", 9600, 0, 0, 0},
      {"19,o", 19200, 'o', 0, 0},      {"115200,,8", 115200, 0, 8, 0},
      {"110,n,5,2", 110, 'n', 5, 2},   {"2400,e,,1", 2400, 'e', 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SerialSettings s;
    std::string error;
    ASSERT_TRUE(parse_serial_mode(c.mode, &s, &error)) << error;
    EXPECT_EQ(s.baud, c.baud);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.data_bits, c.data_bits);
    EXPECT_EQ(s.stop_bits, c.stop_bits);
  }
  // Each bad mode fails for a different reason: no rate, an empty rate before the commas,
  // two-letter parity, an unsupported rate, a fractional stop bit and an oversize number clamped
  // to 1000000.
  for (const char* bad : {"", ",e,7,2", "4800,ev", "12345", "4800,e,7,1.5", "99999999999999"}) {
    SCOPED_TRACE(bad);
    SerialSettings s;
    std::string error;
    EXPECT_FALSE(parse_serial_mode(bad, &s, &error));
    EXPECT_FALSE(error.empty());
  }
}

// A row of the CUPS table: the value, CUPS_SERVER (null for unset), whether it should parse, and
// the expected target. Its fields are in the order server, port, encrypted, queue, uri.
struct TargetCase {
  const char* value = "";
  const char* cups_server = nullptr;
  bool ok = false;
  CupsTarget expected;
};

// Compares every field but emulation, which parsing never sets.
bool same(const CupsTarget& a, const CupsTarget& b) {
  return a.server == b.server && a.port == b.port && a.encrypted == b.encrypted &&
         a.queue == b.queue && a.uri == b.uri;
}

TEST(ParseCupsTarget, Table) {
  const TargetCase cases[] = {
      {"cups:Q", nullptr, true, {"", 0, false, "Q", ""}},
      {"CUPS:Office_1", nullptr, true, {"", 0, false, "Office_1", ""}},
      {"cups:", nullptr, true, {"", 0, false, "", ""}},
      {"cups:Q", "/run/my.sock", true, {"/run/my.sock", 0, false, "Q", ""}},
      {"cups:Q", "print.lan:8631", true, {"print.lan", 8631, false, "Q", ""}},
      {"cups:Q", "print.lan/version=1.1", true, {"print.lan", 0, false, "Q", ""}},
      {"cups:Q", "[fd00::1]:631", true, {"fd00::1", 631, false, "Q", ""}},
      {"cups:a b", nullptr, false, {}},
      {"cups:a/b", nullptr, false, {}},
      {"ipp://nas/printers/Q", nullptr, true, {"nas", 631, false, "Q", "ipp://nas/printers/Q"}},
      {"ipp://nas:8631/printers/Q",
       "ignored",
       true,
       {"nas", 8631, false, "Q", "ipp://nas:8631/printers/Q"}},
      {"IPPS://nas/classes/All",
       nullptr,
       true,
       {"nas", 631, true, "All", "IPPS://nas/classes/All"}},
      {"ipp://[fd00::2]:631/printers/Q",
       nullptr,
       true,
       {"fd00::2", 631, false, "Q", "ipp://[fd00::2]:631/printers/Q"}},
      {"ipp://nas", nullptr, false, {}},
      {"ipp://nas/printers/", nullptr, false, {}},
      {"ipp://nas/jobs/3", nullptr, true, {"nas", 631, false, "", "ipp://nas/jobs/3"}},
      {"ipp://localhost:8631/ipp/print",
       "ignored",
       true,
       {"localhost", 8631, false, "", "ipp://localhost:8631/ipp/print"}},
      {"ipps://printer.local/ipp/print",
       nullptr,
       true,
       {"printer.local", 631, true, "", "ipps://printer.local/ipp/print"}},
      {"ipp://nas/", nullptr, false, {}},
      {"ipp://nas/ipp/pr int", nullptr, false, {}},
      {"ipp://nas/classes/a b", nullptr, false, {}},
      {"ipp:///printers/Q", nullptr, false, {}},
      {"ipp://nas:0/printers/Q", nullptr, false, {}},
      {"ipp://nas:x/printers/Q", nullptr, false, {}},
  };
  for (const TargetCase& c : cases) {
    CupsTarget target;
    std::string error;
    bool ok = parse_cups_target(c.value, c.cups_server, &target, &error);
    EXPECT_EQ(ok, c.ok) << c.value << ": " << error;
    // Fields are compared only when the value parsed, since a failed parse can leave the target
    // half filled.
    if (ok && c.ok) {
      EXPECT_TRUE(same(target, c.expected)) << c.value;
    }
    // Every failure message must quote the value as given.
    if (!ok) {
      EXPECT_NE(error.find(c.value), std::string::npos) << error;
    }
  }
}

TEST(IsCupsValue, SchemesInAnyCase) {
  for (const char* yes : {"cups:", "cups:Q", "Cups:Q", "ipp://h/printers/Q", "IPPS://h/printers/Q"})
    EXPECT_TRUE(is_cups_value(yes)) << yes;
  for (const char* no :
       {"", "cups", "tcp:h:9100", "/dev/lp0", "ipp:/h", "http://h/printers/Q", "LPT1.PRN"})
    EXPECT_FALSE(is_cups_value(no)) << no;
}

}  // namespace
}  // namespace platform
