// The CUPS back-end against a cupsd of the test's own.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "lpt1/cups.h"
#include "lpt1/port.h"
#include "tests/cups/cups_server.h"

namespace {

using platform::CupsQueue;
using platform::CupsTarget;

constexpr int kJobWaitMs = 20'000;

// Every byte of `text` written; the first fault, or 0.
int write_all(CupsQueue& printer, std::string_view text) {
  for (char c : text)
    if (int result = printer.write_byte(static_cast<uint8_t>(c)); result != 0) return result;
  return 0;
}

// The job control files of the spool hold each job's attributes.
std::string spool_attributes(const cups_test::CupsServer& server) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(server.folder() + "/spool")) {
    if (entry.path().filename().string()[0] != 'c') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

class CupsQueueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    cups_test::RawQueueServer started = cups_test::start_raw_queue_server();
    server_ = started.server.release();
    listener_ = started.listener.release();
    why_ = started.why;
  }
  static void TearDownTestSuite() {
    delete server_;
    delete listener_;
    server_ = nullptr;
    listener_ = nullptr;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "no CUPS server of the test's own: " << why_;
  }
  void TearDown() override {
    std::string ignored;
    if (server_) {
      server_->run("cupsenable", {"Q"}, &ignored);
      server_->run("cupsaccept", {"Q"}, &ignored);
    }
  }

  CupsTarget queue(const std::string& name) {
    CupsTarget target;
    target.server = server_->socket_path();
    target.queue = name;
    return target;
  }
  // A finished job's bytes, in order of arrival, beginning at `first`.
  std::vector<std::string> jobs_from(size_t first, size_t count) {
    EXPECT_TRUE(listener_->wait_for_jobs(first + count, kJobWaitMs)) << server_->log_tail();
    std::vector<std::string> jobs = listener_->jobs();
    return std::vector<std::string>(jobs.begin() + static_cast<long>(std::min(first, jobs.size())),
                                    jobs.end());
  }
  void run(const std::string& command, const std::vector<std::string>& arguments) {
    std::string why;
    ASSERT_TRUE(server_->run(command, arguments, &why)) << why;
  }

  static cups_test::CupsServer* server_;
  static cups_test::JobListener* listener_;
  static std::string why_;
  platform::BiosData bios_;
};

cups_test::CupsServer* CupsQueueTest::server_ = nullptr;
cups_test::JobListener* CupsQueueTest::listener_ = nullptr;
std::string CupsQueueTest::why_;

TEST_F(CupsQueueTest, EveryWaitEndsAJobAndTheBytesArriveUnchanged) {
  size_t before = listener_->jobs().size();
  CupsQueue printer(&bios_, queue("Q"));
  printer.set_job_title("SENDINK sample.txt");
  std::string first = "\x1b@first row\r\n";
  std::string second(3000, 'x');  // more than one send of the buffer
  second += std::string("\0\x1b\xff\r\n", 5);
  ASSERT_EQ(write_all(printer, first), 0) << printer.last_error();
  printer.end_job();
  printer.end_job();  // a second wait without bytes makes no empty job
  ASSERT_EQ(write_all(printer, second), 0) << printer.last_error();
  printer.end_job();

  EXPECT_EQ(jobs_from(before, 2), (std::vector<std::string>{first, second}));
  std::string attributes = spool_attributes(*server_);
  EXPECT_NE(attributes.find("SENDINK sample.txt"), std::string::npos);
  EXPECT_NE(attributes.find("application/vnd.cups-raw"), std::string::npos);
  // The user's name, as lp gives it.
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_NE(attributes.find(std::string("job-originating-user-name")), std::string::npos);
  EXPECT_NE(attributes.find(user->pw_name), std::string::npos);
}

TEST_F(CupsQueueTest, StatusFollowsTheQueue) {
  CupsQueue printer(&bios_, queue("Q"));
  EXPECT_EQ(printer.status(), platform::kQueueReady);
  platform::QueueState state = printer.query();
  EXPECT_EQ(state.device_uri.rfind("socket://127.0.0.1:", 0), 0u) << state.device_uri;

  run("cupsdisable", {"Q"});
  EXPECT_EQ(bios_status_from_queue(printer.query()), platform::kQueueNotReady);
  run("cupsenable", {"Q"});
  run("cupsreject", {"Q"});
  EXPECT_EQ(bios_status_from_queue(printer.query()), platform::kQueueNotReady);
  run("cupsaccept", {"Q"});
  EXPECT_EQ(bios_status_from_queue(printer.query()), platform::kQueueReady);

  CupsQueue missing(&bios_, queue("NOSUCHQUEUE"));
  EXPECT_EQ(missing.status(), platform::kQueueUnreachable);
  EXPECT_NE(missing.last_error().find("NOSUCHQUEUE"), std::string::npos) << missing.last_error();
}

TEST_F(CupsQueueTest, RefusedJobsAreWriteFaultsAndRetryStartsANewJob) {
  size_t before = listener_->jobs().size();
  CupsQueue missing(&bios_, queue("NOSUCHQUEUE"));
  EXPECT_EQ(missing.write_byte('a'), platform::kPrinterWriteFault);

  CupsQueue printer(&bios_, queue("Q"));
  run("cupsreject", {"Q"});
  EXPECT_EQ(printer.write_byte('a'), platform::kPrinterWriteFault);
  EXPECT_FALSE(printer.last_error().empty());
  run("cupsaccept", {"Q"});
  ASSERT_EQ(write_all(printer, "bc"), 0) << printer.last_error();
  printer.end_job();
  EXPECT_EQ(jobs_from(before, 1), std::vector<std::string>{"bc"});
}

// A cancelled job still takes its document, so the back-end asks about the
// job while sending (at most every second) and when the job ends.
TEST_F(CupsQueueTest, AJobCancelledAtTheServerIsAWriteFault) {
  CupsQueue printer(&bios_, queue("Q"));
  ASSERT_EQ(write_all(printer, std::string(600, 'a')), 0) << printer.last_error();
  run("cancel", {"-a", "Q"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(write_all(printer, std::string(600, 'b')), platform::kPrinterWriteFault);
  printer.end_job();
  ASSERT_EQ(write_all(printer, "again"), 0) << printer.last_error();

  run("cancel", {"-a", "Q"});
  printer.end_job();
  EXPECT_EQ(printer.write_byte('x'), platform::kPrinterWriteFault) << "the lost job is reported";
  EXPECT_EQ(printer.write_byte('y'), 0) << printer.last_error();

  // At the end of a file the job is asked about at once, and goes on.
  EXPECT_EQ(printer.settle(), 0) << printer.last_error();
  run("cancel", {"-a", "Q"});
  EXPECT_EQ(printer.settle(), platform::kPrinterWriteFault);
  EXPECT_EQ(printer.settle(), 0) << "reported once";
  EXPECT_EQ(printer.write_byte('z'), 0) << printer.last_error();
  printer.end_job();
}

TEST_F(CupsQueueTest, TheDefaultDestination) {
  size_t before = listener_->jobs().size();
  run("lpadmin", {"-d", "Q"});
  CupsQueue printer(&bios_, queue(""));
  EXPECT_EQ(printer.status(), platform::kQueueReady) << printer.last_error();
  ASSERT_EQ(write_all(printer, "default"), 0) << printer.last_error();
  printer.end_job();
  EXPECT_EQ(jobs_from(before, 1), std::vector<std::string>{"default"});
  EXPECT_NE(printer.describe().find("Q"), std::string::npos) << printer.describe();
}

TEST_F(CupsQueueTest, IppUriOfTheQueue) {
  size_t before = listener_->jobs().size();
  CupsTarget target;
  std::string uri = "ipp://127.0.0.1:" + std::to_string(server_->port()) + "/printers/Q";
  std::string why;
  ASSERT_TRUE(platform::parse_cups_target(uri, nullptr, &target, &why)) << why;
  CupsQueue printer(&bios_, target);
  EXPECT_EQ(printer.status(), platform::kQueueReady) << printer.last_error();
  ASSERT_EQ(write_all(printer, "over ipp"), 0) << printer.last_error();
  // Status asked in the middle of a job goes over a connection of its own.
  printer.end_job();
  EXPECT_EQ(jobs_from(before, 1), std::vector<std::string>{"over ipp"});
}

// A server of its own, taken away in the middle of a job.
TEST(CupsServerGone, MidJobIsAWriteFaultAndRetriesFailWhileItIsAway) {
  signal(SIGPIPE, SIG_IGN);
  std::string why;
  auto server = cups_test::CupsServer::start(&why);
  if (!server) GTEST_SKIP() << "no CUPS server of the test's own: " << why;
  cups_test::JobListener listener;
  ASSERT_TRUE(server->add_raw_queue("Q", listener.port(), &why)) << why;
  platform::BiosData bios;
  CupsTarget target;
  target.server = server->socket_path();
  target.queue = "Q";
  CupsQueue printer(&bios, target);
  ASSERT_EQ(write_all(printer, std::string(600, 'a')), 0) << printer.last_error();
  server->stop();
  EXPECT_EQ(write_all(printer, std::string(5000, 'b')), platform::kPrinterWriteFault);
  EXPECT_EQ(printer.write_byte('c'), platform::kPrinterWriteFault);
  EXPECT_EQ(printer.status(), platform::kQueueUnreachable);
}

}  // namespace

namespace {

// The whole of `text`, as a sender writes it: a fault shows the dialog
// (here: `mend` runs), and after Enter the next byte follows.
void write_through_faults(CupsQueue& printer, std::string_view text,
                          const std::function<void()>& mend, int* faults) {
  for (char c : text) {
    if (printer.write_byte(static_cast<uint8_t>(c)) == 0) continue;
    ++*faults;
    mend();
  }
}

struct OwnServer {
  std::unique_ptr<cups_test::CupsServer> server;
  cups_test::JobListener listener;
  CupsTarget target;
};

std::unique_ptr<OwnServer> own_server(std::string* why) {
  auto own = std::make_unique<OwnServer>();
  own->server = cups_test::CupsServer::start(why);
  if (!own->server || !own->server->add_raw_queue("Q", own->listener.port(), why)) return nullptr;
  own->target.server = own->server->socket_path();
  own->target.queue = "Q";
  return own;
}

// A server that dies in the middle of a job takes the job with it; the
// retry sends the whole job again as a new one, so every byte prints once.
TEST(CupsJobResent, AServerKilledMidJobGetsTheWholeJobAgain) {
  signal(SIGPIPE, SIG_IGN);
  std::string why;
  auto own = own_server(&why);
  if (!own) GTEST_SKIP() << "no CUPS server of the test's own: " << why;
  platform::BiosData bios;
  bios.printer_timeout[0] = 2;
  CupsQueue printer(&bios, own->target);
  std::string text;
  for (int line = 0; line < 400; ++line) text += "line " + std::to_string(line) + "\r\n";
  const size_t half = text.size() / 2;
  ASSERT_EQ(write_all(printer, text.substr(0, half)), 0) << printer.last_error();
  own->server->kill_now();
  int faults = 0;
  write_through_faults(
      printer, text.substr(half),
      [&] {
        EXPECT_EQ(printer.status(), platform::kQueueUnreachable);
        std::string restarted;
        ASSERT_TRUE(own->server->restart(&restarted)) << restarted;
      },
      &faults);
  EXPECT_EQ(faults, 1);
  printer.end_job();
  ASSERT_EQ(printer.take_fault(), 0) << printer.last_error();
  ASSERT_TRUE(own->listener.wait_for_jobs(1, kJobWaitMs)) << own->server->log_tail();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a stray second job would show
  EXPECT_EQ(own->listener.jobs(), std::vector<std::string>{text});
}

// A stopped server takes bytes into its socket without a word; the job's
// state, asked every second, gets no answer within the time-out: a fault,
// and after the server goes on the job goes again whole.
TEST(CupsJobResent, AStoppedServerIsAFaultWithinTheTimeOut) {
  signal(SIGPIPE, SIG_IGN);
  std::string why;
  auto own = own_server(&why);
  if (!own) GTEST_SKIP() << "no CUPS server of the test's own: " << why;
  platform::BiosData bios;
  bios.printer_timeout[0] = 1;
  CupsQueue printer(&bios, own->target);
  std::string text(2000, 'p');
  ASSERT_EQ(write_all(printer, text.substr(0, 1000)), 0) << printer.last_error();
  own->server->pause();
  const auto stopped = std::chrono::steady_clock::now();
  int faults = 0;
  size_t at = 1000;
  // Bytes come now and then, as a slow sender's do.
  for (; at < text.size() && faults == 0; ++at) {
    if (printer.write_byte(static_cast<uint8_t>(text[at])) != 0) ++faults;
    if (at % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_EQ(faults, 1) << "no fault while the server was stopped";
  // Hang guard only: the designed bound is the job check plus the time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(20));
  EXPECT_NE(printer.status() & 0x08, 0) << "the dialog shows the fault";
  own->server->resume();
  for (; at < text.size(); ++at)
    ASSERT_EQ(printer.write_byte(static_cast<uint8_t>(text[at])), 0) << printer.last_error();
  printer.end_job();
  ASSERT_EQ(printer.take_fault(), 0) << printer.last_error();
  ASSERT_TRUE(own->listener.wait_for_jobs(1, kJobWaitMs)) << own->server->log_tail();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(own->listener.jobs(), std::vector<std::string>{text});
}

TEST(CupsMessages, AClosedPortNamesHostPortAndTheReason) {
  platform::BiosData bios;
  bios.printer_timeout[0] = 1;
  const int port = cups_test::free_loopback_port();
  CupsTarget target;
  std::string why;
  ASSERT_TRUE(platform::parse_cups_target(
      "ipp://127.0.0.1:" + std::to_string(port) + "/printers/Q", nullptr, &target, &why));
  CupsQueue printer(&bios, target);
  EXPECT_EQ(printer.write_byte('a'), platform::kPrinterWriteFault);
  EXPECT_NE(printer.last_error().find("127.0.0.1:" + std::to_string(port)), std::string::npos)
      << printer.last_error();
  EXPECT_NE(printer.last_error().find("Connection refused"), std::string::npos)
      << printer.last_error();
  EXPECT_EQ(printer.status(), platform::kQueueUnreachable);
}

}  // namespace

// After a write fault the status the dialog reads shows the fault, even
// when the queue looks ready again by then; the next read is the queue's.
TEST_F(CupsQueueTest, TheStatusAfterAFaultShowsTheFault) {
  CupsQueue printer(&bios_, queue("Q"));
  run("cupsreject", {"Q"});
  EXPECT_EQ(printer.write_byte('a'), platform::kPrinterWriteFault);
  run("cupsaccept", {"Q"});
  EXPECT_EQ(printer.status(), platform::kQueueUnreachable);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(printer.status(), platform::kQueueReady);
  ASSERT_EQ(printer.write_byte('a'), 0) << printer.last_error();
  printer.end_job();
}

namespace {

// paper: into a raw queue: each job's sheets as one PDF. A document lost
// with its server is reported at the next byte, and the retry after it
// sends the document again whole before the job under way.
TEST(PaperOnACupsQueue, ADocumentLostWithItsServerIsSentAgainWhole) {
  signal(SIGPIPE, SIG_IGN);
  std::string why;
  auto own = own_server(&why);
  if (!own) GTEST_SKIP() << "no CUPS server of the test's own: " << why;
  setenv("CUPS_SERVER", own->server->socket_path().c_str(), 1);
  platform::BiosData bios;
  bios.printer_timeout[0] = 2;
  std::string error;
  auto printer = platform::make_posix_printer(&bios, "paper:cups:Q", &error, "diconix");
  ASSERT_TRUE(error.empty()) << error;
  auto write = [&](std::string_view text) {
    int faults = 0;
    for (char c : text) faults += printer->write_byte(static_cast<uint8_t>(c)) != 0;
    return faults;
  };
  ASSERT_EQ(write("first sheet\r\n"), 0) << printer->last_error();
  own->server->kill_now();
  printer->end_job();  // the document finds no server
  std::string restarted;
  ASSERT_TRUE(own->server->restart(&restarted)) << restarted;
  EXPECT_EQ(write("s"), 1) << "the lost document is reported";
  EXPECT_NE(printer->status() & 0x08, 0) << "the dialog shows the fault";
  ASSERT_EQ(write("econd sheet\r\n"), 0) << printer->last_error();
  printer->end_job();
  printer.reset();
  unsetenv("CUPS_SERVER");
  ASSERT_TRUE(own->listener.wait_for_jobs(2, kJobWaitMs)) << own->server->log_tail();
  const std::vector<std::string> jobs = own->listener.jobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const std::string& job : jobs) {
    EXPECT_EQ(job.rfind("%PDF-", 0), 0u);
    EXPECT_NE(job.find("%%EOF"), std::string::npos) << "a whole PDF";
  }
}

}  // namespace
