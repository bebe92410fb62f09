// The in-memory platform for tests: a scripted keyboard, a recording
// printer, virtual time and a recording process. Whole programs run
// in-process on it; nothing here sleeps or touches the host.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// Thrown by FakeProcess::halt: the program ended with `code`.
struct Halt {
  int code = 0;
};

// Thrown when a program waits for a key the script does not have, or polls
// the keyboard without end: a test can never hang.
struct ScriptEnded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FakeClock : public Clock {
 public:
  TimeOfDay time_of_day() override;
  Date date() override { return today; }
  int64_t now_ns() override { return now; }
  void sleep_until_ns(int64_t deadline_ns) override;
  void advance_ms(int64_t ms) { now += ms * 1'000'000; }

  int64_t now = 0;
  // Time of day at virtual time 0, in hundredths since midnight.
  int64_t start_of_day_cs = 12 * 360000;
  Date today{2026, 12, 12, 6};
  int64_t sleeps = 0;
};

class FakeTerminal : public Terminal {
 public:
  explicit FakeTerminal(FakeClock* clock) : clock_(clock) {}

  // Script. Keys are typed when the program waits for one (a blocking
  // read), so `flush_keyboard` and polls do not see them; `type_at` keys
  // are typed at a virtual time and are then seen by polls and flushes.
  void type(std::string_view codes);
  void press(uint8_t code) { type(std::string_view(reinterpret_cast<const char*>(&code), 1)); }
  void press_extended(uint8_t scan);
  void type_at(int64_t at_ms, std::string_view codes);
  void press_extended_at(int64_t at_ms, uint8_t scan);
  size_t keys_left() const { return keys_.size(); }

  void attach(const ScreenState* screen) override { screen_ = screen; }
  void changed() override { ++changes; }
  void flush() override { ++flushes; }
  uint8_t read_key() override;
  bool key_waiting() override;
  void wait_for_key() override;
  void flush_keyboard() override;
  void bell() override { ++bells; }
  int video_mode() override { return mode; }
  void suspend() override {
    ++suspends;
    suspended = true;
  }
  void resume() override { suspended = false; }

  const ScreenState& screen() const { return *screen_; }
  // Row `row` (1-based) of the screen with trailing blanks removed.
  std::string row_text(int row) const;
  // All 25 rows, one per line, for failure messages.
  std::string dump() const;

  int bells = 0;
  int mode = 3;
  int64_t changes = 0;
  int64_t flushes = 0;
  int suspends = 0;
  bool suspended = false;
  // Polls without a key before the run is ended as runaway.
  int64_t poll_cap = 10'000'000;

 private:
  struct Key {
    uint8_t code = 0;
    uint8_t scan = 0;     // second half when code is 0
    int64_t due_ns = -1;  // -1: typed when the program waits for it
  };
  void push(Key key) { keys_.push_back(key); }
  bool front_typed() const;
  [[noreturn]] void script_ended(const char* what) const;

  FakeClock* clock_ = nullptr;
  const ScreenState* screen_ = nullptr;
  std::deque<Key> keys_;
  int pending_scan_ = -1;
  int64_t idle_polls_ = 0;
};

class FakePrinter : public PrinterPort {
 public:
  explicit FakePrinter(FakeClock* clock) : clock_(clock) {}

  void open() override { ++opens; }
  int write_byte(uint8_t byte) override;
  uint8_t status() override;
  void set_raw() override { raw = true; }
  std::string describe() override { return "test printer"; }
  void show_before_waiting(Terminal* terminal) override { waiting_display = terminal; }
  void end_job() override;
  void set_job_title(std::string_view title) override { job_title = title; }
  int settle() override {
    ++settles;
    int result = settle_results.empty() ? 0 : settle_results.front();
    if (!settle_results.empty()) settle_results.pop_front();
    return result;
  }

  // The bytes received, in order.
  std::string bytes() const;
  // The bytes of every ended job, in order (bytes after the last end are
  // in no job yet).
  std::vector<std::string> jobs() const;
  // Makes write attempt number `attempt` (0-based, counting every call of
  // write_byte) fail with `result`; the byte is then not received.
  void fail_write(int64_t attempt, int result) { failures_[attempt] = result; }
  // Makes every write attempt from `attempt` on fail with `result`.
  void fail_from(int64_t attempt, int result) {
    fail_from_ = attempt;
    fail_result_ = result;
  }

  struct Sent {
    uint8_t byte = 0;
    int64_t at_ns = 0;
  };
  std::vector<Sent> sent;
  // Virtual time every write takes before the device answers, as a slow
  // printer makes the host's port wait; `waiting_display` is flushed first.
  int64_t write_wait_ms = 0;
  Terminal* waiting_display = nullptr;
  // Status answers in turn; when empty, `status_byte`.
  std::deque<uint8_t> statuses;
  uint8_t status_byte = 0x90;  // not busy, selected
  int opens = 0;
  bool raw = false;
  int64_t attempts = 0;
  int64_t status_queries = 0;
  // For each ended job: how many bytes had been received at its end, and
  // its title. An end without new bytes ends no job.
  std::vector<size_t> job_ends;
  std::vector<std::string> job_titles;
  std::string job_title;
  // Answers of settle in turn; when empty, 0.
  std::deque<int> settle_results;
  int settles = 0;

 private:
  FakeClock* clock_ = nullptr;
  std::map<int64_t, int> failures_;
  int64_t fail_from_ = -1;
  int fail_result_ = 0;
};

class FakeProcess : public Process {
 public:
  // `printer`'s job ends with the program, as on the host.
  explicit FakeProcess(PrinterPort* printer = nullptr) : printer_(printer) {}
  std::vector<std::string> environment() override { return env; }
  ChildResult run_child(const std::string& program,
                        const std::vector<std::string>& environment) override;
  void write_stdout(std::string_view cp437) override { out.append(cp437); }
  [[noreturn]] void halt(int code) override {
    if (printer_) printer_->end_job();
    throw Halt{code};
  }

  std::vector<std::string> env;
  struct Child {
    std::string program;
    std::vector<std::string> environment;
  };
  std::vector<Child> children;
  ChildResult child_result{true, 0};
  // Runs while the "child" runs, e.g. to look at the terminal.
  std::function<void()> on_child;
  std::string out;

 private:
  PrinterPort* printer_ = nullptr;
};

// All fakes wired together; `platform()` is what a program receives. The
// DOS drive view is set by tests that need files.
struct FakePlatform {
  FakeClock clock;
  FakeTerminal terminal{&clock};
  FakePrinter printer{&clock};
  BiosData bios;
  FakeProcess process{&printer};
  DosFiles* files = nullptr;

  Platform platform() { return Platform{&terminal, &printer, &bios, &clock, files, &process}; }
};

// Runs `program` to its end and returns its exit code: the code given to
// halt, or -1 when it returned without halting. A ScriptEnded passes out.
int run_to_halt(const std::function<void()>& program);

}  // namespace platform
