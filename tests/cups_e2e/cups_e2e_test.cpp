// The real programs printing into a CUPS queue of the test's own cupsd
// (LPT1=cups:Q, CUPS_SERVER its socket): the queue's printer, a listener
// in the test, receives one connection per job.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/cups/cups_server.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

// A hang guard for the listener's wait for a test's jobs.
constexpr int kJobWaitMs = 20'000;
// The fault dialog's prompt, shown whenever printing fails.
const std::string kRetry = "TO RETRY, ESC TO ABORT";

// Concatenates the jobs in arrival order, for comparison with a capture file or for counting lines
// across jobs.
std::string joined(const std::vector<std::string>& jobs) {
  std::string all;
  for (const std::string& job : jobs) all += job;
  return all;
}

// Counts matches, overlapping ones included, because each search restarts one past the last match:
// "aa" in "aaa" counts 2.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Presses `key` until the screen changes as `shown` says (menus discard
// keys typed before they read).
bool press_until(PtyProgram& p, std::string_view key, const std::function<bool()>& shown) {
  // At most five presses, each followed by up to 2 s of waiting: about 10 s in all before giving
  // up.
  for (int attempt = 0; attempt < 5; ++attempt) {
    p.send(key);
    if (p.wait_until(shown, milliseconds{2000})) return true;
  }
  return false;
}

// One cupsd and one listener are shared by the whole suite through static raw pointers. Each test
// gets its own temporary directory and the listener's job count at its start, so it looks only at
// its own jobs.
class CupsE2e : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cups_test::RawQueueServer started = cups_test::start_raw_queue_server();
    // Ownership moves to the static pointers, freed in TearDownTestSuite; `why_` keeps the reason
    // for every later skip.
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
    // The suite-wide start is checked per test, so each test is skipped with the reason.
    if (!server_) GTEST_SKIP() << "no CUPS server of the test's own: " << why_;
    for (const char* program : {"SENDINK", "TUNEINK", "LPTSTAT"})
      if (!std::filesystem::exists(program_path(program))) GTEST_SKIP() << program << " not built";
    std::string pattern = (std::filesystem::temp_directory_path() / "cups-e2e-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string's own writable buffer is passed in.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    jobs_before_ = listener_->jobs().size();
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
    std::string ignored;
    // Queue Q is enabled again after every test, even one that ended early after disabling it, so
    // the next test finds it ready; a failure here is ignored.
    if (server_) server_->run("cupsenable", {"Q"}, &ignored);
  }

  Launch launch(const std::string& lpt1, std::vector<std::string> arguments = {}) const {
    Launch l;
    l.arguments = std::move(arguments);
    // LPT1 selects the target and CUPS_SERVER aims the program at the suite's server socket.
    l.environment = {"LPT1=" + lpt1, "CUPS_SERVER=" + server_->socket_path()};
    l.directory = directory_.string();
    return l;
  }
  std::string write_file(const std::string& name, const std::string& bytes) const {
    std::filesystem::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(directory_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The jobs printed since the test began, once there are `count`.
  std::vector<std::string> new_jobs(size_t count) {
    // A time-out is only an expectation, so what arrived is still returned; callers check the
    // count with ASSERT.
    EXPECT_TRUE(listener_->wait_for_jobs(jobs_before_ + count, kJobWaitMs)) << server_->log_tail();
    std::vector<std::string> all = listener_->jobs();
    return std::vector<std::string>(all.begin() + static_cast<long>(jobs_before_), all.end());
  }

  static cups_test::CupsServer* server_;
  static cups_test::JobListener* listener_;
  static std::string why_;
  std::filesystem::path directory_;
  size_t jobs_before_ = 0;
};

cups_test::CupsServer* CupsE2e::server_ = nullptr;
cups_test::JobListener* CupsE2e::listener_ = nullptr;
std::string CupsE2e::why_;

// SENDINK with the default answers and a budget of 2 rows, into `lpt1`.
void print_five_lines(PtyProgram& p) {
  // Enter takes each default. ASSERT failures here return from this helper only, and the test goes
  // on with its own checks.
  for (const char* question :
       {"TO PRINTER (n,Y)?", "CHOOSE (default=5)?", "USE DEFAULT LINE SPACING", "LEFT MARGIN",
        "MAXIMUM WIDTH OF TEXT", "DELAY BETWEEN CHARACTERS"}) {
    ASSERT_TRUE(p.wait_for_text(question)) << question << "\n" << p.screen_text();
    p.send("\r");
  }
  ASSERT_TRUE(p.wait_for_text("MAXIMUM NUMBER OF ROWS")) << p.screen_text();
  // A budget of 2 rows: the five-line file then prints in batches of 2, 2 and 1.
  p.send("2\r");
  // The budget question comes back after rows 2 and 4.
  for (size_t asked = 2; asked <= 3; ++asked) {
    // The earlier prompt is still on screen, so the check waits for the prompt to appear 2, then
    // 3, times.
    ASSERT_TRUE(p.wait_until([&] {
      return count_of(p.screen_text(), "MAXIMUM NUMBER OF ROWS") == asked;
    })) << p.screen_text();
    p.send("\r");
  }
  ASSERT_TRUE(p.wait_for_text("AGAIN (from file selection)")) << p.screen_text();
  p.send("n\r");
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
}

TEST_F(CupsE2e, SendinkPrintsOneJobPerBatchAndTheBytesOfACapture) {
  std::string file = write_file("sample.txt", "one\ntwo\nthree\nfour\nfive\n");
  {
    // The capture run comes first and gives the reference bytes for the queue run.
    PtyProgram captured(program_path("SENDINK"), launch("capture.prn", {file}));
    print_five_lines(captured);
  }
  PtyProgram p(program_path("SENDINK"), launch("cups:Q", {file}));
  print_five_lines(p);
  // The reset (before the font question), the font command (before the
  // margin question), rows 1-2, rows 3-4, row 5 with the closing reset.
  std::vector<std::string> jobs = new_jobs(5);
  ASSERT_EQ(jobs.size(), 5u);
  EXPECT_EQ(jobs[2], "one\r\ntwo\r\n");
  EXPECT_EQ(jobs[3], "three\r\nfour\r\n");
  // The queue's jobs, joined, must equal the capture file byte for byte.
  EXPECT_EQ(joined(jobs), read_file("capture.prn"));
}

TEST_F(CupsE2e, TuneinkSendsTwoItemsAsTwoJobs) {
  PtyProgram p(program_path("TUNEINK"), launch("cups:Q"));
  ASSERT_TRUE(p.wait_for_text("Mode tuner for Diconix printer")) << p.screen_text();
  // A cell with background 7 marks the highlighted menu item.
  auto highlighted = [&](int column, int row) { return p.cell(column, row).background == 7; };
  ASSERT_TRUE(press_until(p, "f", [&] { return highlighted(16, 2); })) << p.screen_text();
  p.send("\r");
  ASSERT_TRUE(p.wait_for_text("Elite cond emp")) << p.screen_text();
  // End moves to the item on row 10 and Up to the one on row 9; choosing each sends one job.
  for (std::string_view move : {keys::kEnd, keys::kUp}) {
    int row = move == keys::kEnd ? 10 : 9;
    ASSERT_TRUE(press_until(p, move, [&] { return highlighted(12, row); })) << p.screen_text();
    p.send("\r");
    ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
    // Waiting for "Printer set" to go keeps the next key from being typed before the menu reads
    // again, which would discard it.
    ASSERT_TRUE(p.wait_until([&] {
      return p.screen_text().find("Printer set") == std::string::npos;
    })) << p.screen_text();
  }
  std::vector<std::string> jobs = new_jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], "\x1b\x21\x2c");
  EXPECT_FALSE(jobs[1].empty());
  EXPECT_NE(jobs[1], jobs[0]);
  // Alt-X is sent up to five times, since the menu may discard a key typed too early.
  for (int attempt = 0; attempt < 5 && p.running(); ++attempt) {
    p.send(keys::alt('x'));
    p.wait_exit(milliseconds{2000});
  }
  EXPECT_FALSE(p.running());
}

TEST_F(CupsE2e, AStoppedQueueIsNotReadyUntilItIsEnabled) {
  std::string why;
  // A disabled queue makes SENDINK's first output fail with error 8; once the queue is enabled,
  // Enter retries and SENDINK goes on to the font question.
  ASSERT_TRUE(server_->run("cupsdisable", {"Q"}, &why)) << why;
  std::string file = write_file("sample.txt", "one\n");
  PtyProgram p(program_path("SENDINK"), launch("cups:Q", {file}));
  ASSERT_TRUE(p.wait_for_text("TO PRINTER (n,Y)?")) << p.screen_text();
  p.send("\r");
  ASSERT_TRUE(p.wait_for_text(kRetry)) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("Printer is not ready, Error number 8")) << p.screen_text();
  ASSERT_TRUE(server_->run("cupsenable", {"Q"}, &why)) << why;
  p.send("\r");
  EXPECT_TRUE(p.wait_for_text("CHOOSE (default=5)?")) << p.screen_text();
  // The test ends there, so SENDINK is killed rather than led to its end.
  p.kill(SIGTERM);
  p.wait_exit();
}

TEST_F(CupsE2e, AQueueThatDoesNotExistIsReported) {
  PtyProgram status(program_path("LPTSTAT"), launch("cups:NOSUCHQUEUE"));
  // LPTSTAT exits with 1 for a missing queue; its screen is read after the exit.
  EXPECT_EQ(status.wait_exit(), 1);
  EXPECT_TRUE(status.wait_for_text("State: no such queue")) << status.screen_text();
  EXPECT_TRUE(status.wait_for_text("not ready")) << status.screen_text();

  std::string file = write_file("sample.txt", "one\n");
  PtyProgram p(program_path("SENDINK"), launch("cups:NOSUCHQUEUE", {file}));
  ASSERT_TRUE(p.wait_for_text("TO PRINTER (n,Y)?")) << p.screen_text();
  p.send("\r");
  ASSERT_TRUE(p.wait_for_text(kRetry)) << p.screen_text();
  // A missing queue gives an I/O or time-out error, not the not-ready error of a disabled queue.
  EXPECT_TRUE(p.wait_for_text("IO error/TimeOut/")) << p.screen_text();
  p.kill(SIGTERM);
  p.wait_exit();
}

// SENDINK printing `lines` numbered lines slowly (`delay_ms` per
// character) into queue Q of a CUPS server of its own, answered up to its
// first rows. Left empty where there is no such server (the test is then
// skipped) or SENDINK did not get there.
struct SlowPrint {
  // Members are destroyed in reverse order: the program first, then the listener, then the server.
  std::unique_ptr<cups_test::CupsServer> server;
  cups_test::JobListener listener;
  std::unique_ptr<PtyProgram> program;
};

std::string numbered_line(int i) { return "line " + std::to_string(i) + " of a long file"; }

void start_slow_print(int lines, const std::string& delay_ms, std::unique_ptr<SlowPrint>* out) {
  // GTEST_SKIP and ASSERT return from this helper only, leaving `*out` null; callers check it and
  // return.
  if (!std::filesystem::exists(program_path("SENDINK"))) GTEST_SKIP() << "SENDINK not built";
  auto print = std::make_unique<SlowPrint>();
  std::string why;
  print->server = cups_test::CupsServer::start(&why);
  if (!print->server) GTEST_SKIP() << "no CUPS server of the test's own: " << why;
  ASSERT_TRUE(print->server->add_raw_queue("Q", print->listener.port(), &why)) << why;
  std::string file = print->server->folder() + "/long.txt";
  {
    std::ofstream text(file);
    for (int i = 0; i < lines; ++i) text << numbered_line(i) << "\n";
  }
  Launch l;
  l.arguments = {file};
  l.environment = {"LPT1=cups:Q", "CUPS_SERVER=" + print->server->socket_path()};
  print->program = std::make_unique<PtyProgram>(program_path("SENDINK"), l);
  PtyProgram& p = *print->program;
  for (const char* question :
       {"TO PRINTER (n,Y)?", "CHOOSE (default=5)?", "USE DEFAULT LINE SPACING", "LEFT MARGIN",
        "MAXIMUM WIDTH OF TEXT"}) {
    ASSERT_TRUE(p.wait_for_text(question)) << question << "\n" << p.screen_text();
    p.send("\r");
  }
  ASSERT_TRUE(p.wait_for_text("DELAY BETWEEN CHARACTERS")) << p.screen_text();
  // The delay, in milliseconds per character, is what makes the file print slowly enough to be
  // interrupted.
  p.send(delay_ms + "\r");
  ASSERT_TRUE(p.wait_for_text("MAXIMUM NUMBER OF ROWS")) << p.screen_text();
  p.send("\r");
  *out = std::move(print);
}

// A server of its own, stopped while a long file prints slowly.
TEST(CupsServerStopped, MidFileGivesTheFaultDialog) {
  std::unique_ptr<SlowPrint> print;
  // 200 lines at 5 ms a character keep the job running long after the server is stopped.
  start_slow_print(200, "5", &print);
  if (!print) return;
  PtyProgram& p = *print->program;
  ASSERT_TRUE(p.wait_for_text(numbered_line(2))) << p.screen_text();
  print->server->stop();
  ASSERT_TRUE(p.wait_for_text(kRetry)) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("Error origin: program module kirjoita_diconix")) << p.screen_text();
  // Esc aborts the file at the fault dialog instead of retrying.
  p.send("\x1b");
  EXPECT_TRUE(p.wait_for_text("EXITED FILE")) << p.screen_text();
  p.kill(SIGTERM);
  p.wait_exit();
}

// SENDINK prints a long file slowly into a server of its own; `fault`
// takes the server away mid-file, `mend` brings it back while the fault
// dialog waits. After Enter every line is printed exactly once.
void print_through_a_server_fault(const std::function<void(cups_test::CupsServer&)>& fault,
                                  const std::function<void(cups_test::CupsServer&)>& mend) {
  constexpr int kLines = 40;
  std::unique_ptr<SlowPrint> print;
  start_slow_print(kLines, "1", &print);
  if (!print) return;
  PtyProgram& p = *print->program;
  cups_test::CupsServer& server = *print->server;
  ASSERT_TRUE(p.wait_for_text(numbered_line(5))) << p.screen_text();
  fault(server);
  // The time-out is 3 s; the job's state is asked every second and the
  // dialog's status read waits its designed second first (a hang guard
  // here, not a measurement).
  ASSERT_TRUE(p.wait_for_text(kRetry, milliseconds{15'000})) << p.screen_text();
  EXPECT_TRUE(p.wait_for_text("IO error/")) << p.screen_text();
  // The server comes back before Enter, so the retry finds it answering.
  mend(server);
  p.send("\r");
  ASSERT_TRUE(p.wait_for_text("AGAIN (from file selection)", milliseconds{30'000}))
      << p.screen_text();
  p.send("n\r");
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  ASSERT_TRUE(print->listener.wait_for_jobs(1, kJobWaitMs)) << server.log_tail();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a stray job would show
  const std::string printed = joined(print->listener.jobs());
  // Each line must appear exactly once with its CRLF: a count of 0 means a line was lost across
  // the fault, and 2 means it was sent again.
  for (int i = 0; i < kLines; ++i)
    EXPECT_EQ(count_of(printed, numbered_line(i) + "\r\n"), 1u)
        << "line " << i << " in\n" << printed;
}

TEST(CupsServerFault, KilledMidJobThenRestartedAndEnterPrintsEveryLineOnce) {
  // `kill_now` ends cupsd like a crash, and `restart` brings it back on the same folder, queue and
  // port. The ASSERT inside the lambda returns from the lambda only.
  print_through_a_server_fault([](cups_test::CupsServer& server) { server.kill_now(); },
                               [](cups_test::CupsServer& server) {
                                 std::string why;
                                 ASSERT_TRUE(server.restart(&why)) << why;
                               });
}

TEST(CupsServerFault, StoppedServerGivesTheDialogAndGoesOnAfterIt) {
  // SIGSTOP leaves the server hung, not gone; SIGCONT lets it go on with the same job.
  print_through_a_server_fault([](cups_test::CupsServer& server) { server.pause(); },
                               [](cups_test::CupsServer& server) { server.resume(); });
}

}  // namespace
}  // namespace e2e
