// Test support of the whole-program tests of the text senders: a run of a
// sender from its command line to its exit code on the fake platform, with
// drive C: over a temporary host tree (current directory C:\), a scripted
// keyboard, the recording printer and virtual time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "device/console.h"
#include "platform/posix/files/dos_drive.h"
#include "platform/fake/fake_platform.h"
#include "platform/posix/files/test_tree.h"
#include "sender/sender_main.h"

namespace sender {

using namespace std::string_literals;

inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kCtrlC = "\x03";

struct SenderHarness {
  platform::TestTree tree;
  platform::DosDrive drive{tree.root(), tree.root()};
  platform::FakePlatform fake;
  device::Console console{host()};
  int exit_code = -2;

  platform::Platform host() {
    platform::Platform p = fake.platform();
    p.files = &drive;
    return p;
  }

  // Types `keys` (seen by the program's blocking reads) and runs the
  // program to its end.
  int run(const SenderProgram& program, const std::vector<std::string>& arguments,
          std::string_view keys = {}) {
    fake.terminal.type(keys);
    exit_code = platform::run_to_halt([&] { sender_main(console, program, arguments); });
    return exit_code;
  }

  // Runs `program` on C:\A.TXT holding `bytes`, named on the command line.
  int run_file(const SenderProgram& program, std::string_view bytes, std::string_view keys) {
    tree.file("a.txt", bytes);
    return run(program, {"C:\\A.TXT"}, keys);
  }

  std::string printed() const { return fake.printer.bytes(); }
  std::string screen() const { return fake.terminal.dump(); }
  bool on_screen(std::string_view text) const { return screen().find(text) != std::string::npos; }
  // The row (1..25) that starts with `text`, 0 when none does.
  int row_starting(std::string_view text) const {
    for (int row = 1; row <= 25; ++row)
      if (fake.terminal.row_text(row).rfind(text, 0) == 0) return row;
    return 0;
  }
};

struct SenderRun : ::testing::Test, SenderHarness {};

}  // namespace sender
