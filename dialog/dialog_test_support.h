// Test support of the dialog tests: a session on the fake platform whose
// drive C: is a temporary host tree (current directory C:\HOME\ANN), with
// fixed drive space so listings are exact, and key scripts written as DOS
// key codes ("\0H" is the extended key Up).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/console.h"
#include "dialog/session.h"
#include "platform/posix/files/dos_drive.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/files/test_tree.h"

namespace dialog {

using namespace std::string_literals;

// Extended keys as the keyboard gives them: 0, then the scan code.
inline const std::string kHomeKey = "\0G"s;
inline const std::string kUpKey = "\0H"s;
inline const std::string kPgUpKey = "\0I"s;
inline const std::string kLeftKey = "\0K"s;
inline const std::string kRightKey = "\0M"s;
inline const std::string kEndKey = "\0O"s;
inline const std::string kDownKey = "\0P"s;
inline const std::string kPgDnKey = "\0Q"s;
inline const std::string kInsKey = "\0R"s;
inline const std::string kDelKey = "\0S"s;
inline const std::string kF1Key = "\0;"s;
inline const std::string kEscKey = "\x1b"s;
inline const std::string kCtrlCKey = "\x03"s;

// The drive view with the space and label a test wants, and, where a test
// sets `entries`, the entries every search finds (kinds of entry that a
// host tree cannot have: volume labels, system files).
class TestDrive : public platform::DosDrive {
 public:
  using DosDrive::DosDrive;
  std::unique_ptr<platform::DirectorySearch> start_search(std::string_view pattern) override {
    if (entries) return std::make_unique<platform::ListedSearch>(*entries);
    return std::make_unique<CountedSearch>(DosDrive::start_search(pattern), entries_taken);
  }
  platform::DriveSpace drive_space(int drive) override {
    return drive == 3 ? platform::DriveSpace{1234944, 21309440} : platform::DriveSpace{};
  }
  std::optional<std::string> volume_label(char drive) override {
    return drive == 'C' ? label : std::nullopt;
  }
  std::optional<std::string> label;
  std::optional<std::vector<platform::DosDirEntry>> entries;
  // Entries the host searches have given so far.
  int64_t entries_taken = 0;

 private:
  class CountedSearch : public platform::DirectorySearch {
   public:
    CountedSearch(std::unique_ptr<platform::DirectorySearch> search, int64_t& taken)
        : search_(std::move(search)), taken_(taken) {}
    bool next(platform::DosDirEntry& entry) override {
      if (!search_->next(entry)) return false;
      ++taken_;
      return true;
    }

   private:
    std::unique_ptr<platform::DirectorySearch> search_;
    int64_t& taken_;
  };
};

struct DialogTest : ::testing::Test {
  platform::TestTree tree;
  TestDrive drive{tree.root(), tree.directory("home/ann")};
  platform::FakePlatform fake;
  device::Console console{platform_with_drive()};
  Session session = start_session(console);

  DialogTest() {
    set_colours(console, kNormalColours);
    fake.bios.printer_timeout = {20, 21, 22, 23};
    session.saved_timeouts = 0x17161514;  // as saved at start: 20, 21, 22, 23
    session.timeouts_saved = true;
    fake.bios.printer_timeout = {3, 3, 3, 3};  // as set for the run
  }

  platform::Platform platform_with_drive() {
    fake.files = &drive;
    return fake.platform();
  }

  // Types DOS key codes; a 0 makes the next code the scan of an extended key.
  void keys(std::string_view codes) {
    for (size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] == 0 && i + 1 < codes.size())
        fake.terminal.press_extended(static_cast<uint8_t>(codes[++i]));
      else
        fake.terminal.press(static_cast<uint8_t>(codes[i]));
    }
  }

  std::string row(int r) const { return fake.terminal.row_text(r); }
  // The rows from the top down to the last one that is not blank.
  std::vector<std::string> rows() const {
    std::vector<std::string> all;
    for (int r = 1; r <= platform::kScreenRows; ++r) all.push_back(row(r));
    while (!all.empty() && all.back().empty()) all.pop_back();
    return all;
  }
  bool timeouts_restored() const {
    return fake.bios.printer_timeout == std::array<uint8_t, 4>{20, 21, 22, 23};
  }
};

}  // namespace dialog
