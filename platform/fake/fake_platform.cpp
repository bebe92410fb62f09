/*
 * Implements the test fakes over one shared virtual clock. The terminal replays scripted keys and
 * moves the clock forward to each key's due time. The printer records each byte with its virtual
 * time and fails chosen write attempts. The process records child runs, and run_to_halt turns the
 * Halt a program throws into its exit code.
 */
#include "platform/fake/fake_platform.h"

#include <algorithm>

namespace platform {

TimeOfDay FakeClock::time_of_day() {
  // One hundredth is 10,000,000 ns, and the sum wraps at midnight (24 * 360000). For example, a
  // noon start plus now = 1.5e9 ns gives 150 more hundredths, which is 12:00:01.50.
  int64_t cs = (start_of_day_cs + now / 10'000'000) % (24 * 360000);
  return TimeOfDay{static_cast<int>(cs / 360000), static_cast<int>(cs / 6000 % 60),
                   static_cast<int>(cs / 100 % 60), static_cast<int>(cs % 100)};
}

void FakeClock::sleep_until_ns(int64_t deadline_ns) {
  ++sleeps;
  // Virtual time only moves forward; a deadline already past leaves it as it is.
  now = std::max(now, deadline_ns);
}

void FakeTerminal::type(std::string_view codes) {
  // A due time of -1 makes the key typed only when the program waits for it.
  for (char c : codes) push(Key{static_cast<uint8_t>(c), 0, -1});
}

void FakeTerminal::press_extended(uint8_t scan) { push(Key{0, scan, -1}); }

void FakeTerminal::type_at(int64_t at_ms, std::string_view codes) {
  for (char c : codes) push(Key{static_cast<uint8_t>(c), 0, at_ms * 1'000'000});
}

void FakeTerminal::press_extended_at(int64_t at_ms, uint8_t scan) {
  push(Key{0, scan, at_ms * 1'000'000});
}

bool FakeTerminal::front_typed() const {
  // Only keys with a due time that has been reached count as typed; -1 keys stay unseen by polls
  // and flushes.
  return !keys_.empty() && keys_.front().due_ns >= 0 && keys_.front().due_ns <= clock_->now;
}

void FakeTerminal::script_ended(const char* what) const {
  throw ScriptEnded(std::string(what) + "\nscreen:\n" + (screen_ ? dump() : ""));
}

// An extended key is read in two calls: 0 first, then the scan code held in pending_scan_.
uint8_t FakeTerminal::read_key() {
  idle_polls_ = 0;
  if (pending_scan_ >= 0) {
    auto scan = static_cast<uint8_t>(pending_scan_);
    pending_scan_ = -1;
    return scan;
  }
  if (keys_.empty()) script_ended("the program waits for a key the script does not have");
  Key key = keys_.front();
  keys_.pop_front();
  if (key.due_ns > clock_->now) clock_->now = key.due_ns;
  if (key.code == 0) pending_scan_ = key.scan;
  return key.code;
}

bool FakeTerminal::key_waiting() {
  if (pending_scan_ >= 0 || front_typed()) {
    idle_polls_ = 0;
    return true;
  }
  // Idle polls count only in a row; any seen key or read resets the count.
  if (++idle_polls_ > poll_cap) script_ended("the program polls the keyboard without end");
  return false;
}

void FakeTerminal::wait_for_key() {
  if (pending_scan_ >= 0) return;
  if (keys_.empty()) script_ended("the program waits for a key the script does not have");
  Key& key = keys_.front();
  // Stamping a -1 key with the current time makes later polls see it as typed, without taking it.
  if (key.due_ns < 0) key.due_ns = clock_->now;
  clock_->now = std::max(clock_->now, key.due_ns);
}

void FakeTerminal::flush_keyboard() {
  // Scripted keys that are not yet due survive the flush.
  pending_scan_ = -1;
  while (front_typed()) keys_.pop_front();
}

std::string FakeTerminal::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text.push_back(static_cast<char>(screen_->character_at(column, row)));
  // On an all-blank row, npos + 1 wraps to 0 and the whole row is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string FakeTerminal::dump() const {
  std::string all;
  for (int row = 1; row <= kScreenRows; ++row) all += row_text(row) + "\n";
  return all;
}

int FakePrinter::write_byte(uint8_t byte) {
  // Every call takes a number, failed ones included, and the wait happens before any failure. A
  // failure set for one attempt wins over fail_from.
  int64_t attempt = attempts++;
  if (write_wait_ms > 0) {
    if (waiting_display != nullptr) waiting_display->flush();
    clock_->advance_ms(write_wait_ms);
  }
  if (auto it = failures_.find(attempt); it != failures_.end()) return it->second;
  if (fail_from_ >= 0 && attempt >= fail_from_) return fail_result_;
  sent.push_back(Sent{byte, clock_->now});
  return kPrinterOk;
}

uint8_t FakePrinter::status() {
  ++status_queries;
  if (statuses.empty()) return status_byte;
  uint8_t status = statuses.front();
  statuses.pop_front();
  return status;
}

std::string FakePrinter::bytes() const {
  std::string all;
  for (const Sent& s : sent) all.push_back(static_cast<char>(s.byte));
  return all;
}

void FakePrinter::end_job() {
  // Ends no job when no byte arrived since the last end, so a repeated end_job adds nothing.
  size_t last = job_ends.empty() ? 0 : job_ends.back();
  if (sent.size() == last) return;
  job_ends.push_back(sent.size());
  job_titles.push_back(job_title);
}

std::vector<std::string> FakePrinter::jobs() const {
  std::vector<std::string> all;
  std::string received = bytes();
  size_t from = 0;
  for (size_t end : job_ends) {
    // Each job is the bytes between the previous end and this one.
    all.push_back(received.substr(from, end - from));
    from = end;
  }
  return all;
}

ChildResult FakeProcess::run_child(const std::string& program,
                                   const std::vector<std::string>& environment) {
  children.push_back(Child{program, environment});
  if (on_child) on_child();
  return child_result;
}

int run_to_halt(const std::function<void()>& program) {
  try {
    program();
  } catch (const Halt& halt) {
    // A program that returns without halting gets -1 instead.
    return halt.code;
  }
  return -1;
}

}  // namespace platform
