// The IPP back-end against a printer of today: ippeveprinter on loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lpt1/cups.h"
#include "tests/cups/cups_server.h"

namespace {

using platform::CupsQueue;
using platform::CupsTarget;

// A hang guard, not a measurement: the most `documents` waits for the expected count of jobs.
constexpr int kJobWaitMs = 20'000;

// Parses the URI with no second source (null) and records a failed parse as a non-fatal
// expectation, so the test goes on with whatever target was filled in; the emulation is set last
// so it overrides the parser's.
CupsTarget target_of(const std::string& uri, const std::string& emulation = "diconix") {
  CupsTarget target;
  std::string why;
  EXPECT_TRUE(platform::parse_cups_target(uri, nullptr, &target, &why)) << why;
  target.emulation = emulation;
  return target;
}

// Sends the text one byte at a time through `write_byte` and stops at the first nonzero result,
// returning it; 0 means every byte was taken. Casting each char to uint8_t keeps bytes such as
// '\xff' as 255.
int write_all(CupsQueue& printer, std::string_view text) {
  for (char c : text)
    if (int result = printer.write_byte(static_cast<uint8_t>(c)); result != 0) return result;
  return 0;
}

std::unique_ptr<cups_test::IppEvePrinter> start_printer(const std::string& formats,
                                                        std::string* why,
                                                        const char* job_seconds = "0") {
  // With SIGPIPE ignored, a write to a connection the printer has closed returns an error instead
  // of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  return cups_test::IppEvePrinter::start(formats, why, job_seconds);
}

// Raw bytes arrive byte-exact, one job per wait; jobs that find the printer
// still busy with the one before wait here and go when it takes them.
TEST(IppPrinter, RawBytesArriveExactlyAndABusyPrinterIsWaitedFor) {
  std::string why;
  // Each job takes half a second, and the printer answers busy meanwhile, so the second and third
  // jobs find it busy.
  auto printer = start_printer("application/vnd.cups-raw", &why, "0.5");
  if (!printer) GTEST_SKIP() << why;
  platform::BiosData bios;
  CupsQueue queue(&bios, target_of(printer->uri()));
  EXPECT_EQ(queue.refusal(), "");
  // The explicit length keeps the embedded NUL and the byte after it: 1 + 1 + 5 + 2 + 1 + 1 = 11.
  // Without it the string would end at the '\0'.
  const std::vector<std::string> jobs = {std::string("\x1b@first\r\n\0\xff", 11),
                                         std::string(3000, 'x') + "\r\n", "third\x0c"};
  for (const std::string& job : jobs) {
    ASSERT_EQ(write_all(queue, job), 0) << queue.last_error();
    queue.end_job();
  }
  // Right after three `end_job` calls the half-second printer is still on the first job, so at
  // least one job must be held back.
  EXPECT_GT(queue.jobs_waiting(), 0u) << "the printer was still busy with the first";
  std::string said;
  // The callback gathers every message shown while waiting; one of them must mention that the
  // printer is busy.
  ASSERT_TRUE(queue.wait_for_waiting_jobs([&](const std::string& words) { said += words; }))
      << queue.last_error();
  EXPECT_NE(said.find("busy"), std::string::npos) << said;
  // Every job's document must arrive byte for byte, in the order the jobs were ended.
  EXPECT_EQ(printer->documents(jobs.size(), kJobWaitMs), jobs) << printer->log_tail();
}

TEST(IppPrinter, APrinterWithoutARawFormatIsRefusedNamingWhatItTakes) {
  std::string why;
  auto printer = start_printer("application/pdf,image/pwg-raster", &why);
  if (!printer) GTEST_SKIP() << why;
  platform::BiosData bios;
  CupsQueue queue(&bios, target_of(printer->uri()));
  const std::string refusal = queue.refusal();
  // The refusal lists the printer's formats separated by ", " and names the target as "paper:"
  // followed by its URI.
  EXPECT_NE(refusal.find("application/pdf, image/pwg-raster"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("paper:" + printer->uri()), std::string::npos) << refusal;
  // A refused queue faults on the first byte, and nothing reaches the printer.
  EXPECT_EQ(queue.write_byte('a'), platform::kPrinterWriteFault);
  EXPECT_TRUE(printer->document_names().empty());
}

// The DeskJet's PCL goes as PCL to a printer that lists it; the other
// printers' bytes have no such type.
TEST(IppPrinter, PclGoesAsPclWhereTheRawTypeIsMissing) {
  std::string why;
  auto printer = start_printer("application/vnd.hp-PCL,application/pdf", &why);
  if (!printer) GTEST_SKIP() << why;
  platform::BiosData bios;
  CupsQueue deskjet(&bios, target_of(printer->uri(), "deskjet"));
  // The literal is split so that 'E', a hex digit, is not swallowed into the \x1b escape.
  ASSERT_EQ(write_all(deskjet, "\x1b" "E\x1b&l0O"), 0) << deskjet.last_error();
  deskjet.end_job();
  EXPECT_EQ(printer->documents(1, kJobWaitMs), std::vector<std::string>{"\x1b" "E\x1b&l0O"});
  EXPECT_EQ(deskjet.raw_format(), "application/vnd.hp-PCL");
  CupsQueue diconix(&bios, target_of(printer->uri(), "diconix"));
  // The same printer is refused for the diconix emulation, because only the DeskJet's bytes have a
  // type the printer lists.
  EXPECT_FALSE(diconix.refusal().empty());
}

// TLS with the certificate trusted on first use, kept in the user's own
// folder (HOME), never the machine's.
TEST(IppPrinter, IppsTrustsTheFirstCertificateAndPrints) {
  std::string why;
  auto printer = start_printer("application/vnd.cups-raw", &why);
  if (!printer) GTEST_SKIP() << why;
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  // The certificate trusted on first use is kept under HOME, so HOME points into the printer's
  // folder until it is restored at the end.
  setenv("HOME", printer->folder().c_str(), 1);
  platform::BiosData bios;
  {
    CupsQueue queue(&bios, target_of(printer->uri(true)));
    ASSERT_EQ(write_all(queue, "secret"), 0) << queue.last_error();
    queue.end_job();
    EXPECT_EQ(queue.take_fault(), 0) << queue.last_error();
  }
  EXPECT_EQ(printer->documents(1, kJobWaitMs), std::vector<std::string>{"secret"});
  // The trusted certificate is stored as .cups/ssl/localhost.crt under the HOME set above.
  EXPECT_TRUE(std::filesystem::exists(printer->folder() + "/.cups/ssl/localhost.crt"));
  if (old_home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

}  // namespace

namespace {

// Another printer answering as the same host shows another certificate:
// a fault naming the host, never a quiet fall-back to plain IPP.
TEST(IppPrinter, AChangedCertificateIsRefusedNamingTheHost) {
  std::string why;
  auto first = start_printer("application/vnd.cups-raw", &why);
  if (!first) GTEST_SKIP() << why;
  // A second printer has its own folder and so its own certificate, yet it is reached under the
  // same host name, localhost.
  auto second = start_printer("application/vnd.cups-raw", &why);
  if (!second) GTEST_SKIP() << why;
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  setenv("HOME", first->folder().c_str(), 1);
  platform::BiosData bios;
  {
    CupsQueue trusted(&bios, target_of(first->uri(true)));
    // The first connection to localhost trusts and stores the first printer's certificate in the
    // first printer's folder.
    EXPECT_EQ(trusted.status(), platform::kQueueReady) << trusted.last_error();
  }
  CupsQueue impostor(&bios, target_of(second->uri(true)));
  // The second printer's different certificate for localhost must be refused on the first byte.
  EXPECT_EQ(impostor.write_byte('a'), platform::kPrinterWriteFault);
  EXPECT_NE(impostor.last_error().find("certificate of localhost"), std::string::npos)
      << impostor.last_error();
  EXPECT_EQ(impostor.status(), platform::kQueueUnreachable);
  // No document may reach the impostor.
  EXPECT_TRUE(second->document_names().empty());
  if (old_home) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
