// Support of the end-to-end runs of the text senders: a temporary
// directory with the text file and the capture printer, and a run that
// answers each question when it shows.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {

class SenderE2e : public testing::Test {
 protected:
  void SetUp() override {
    // A valid 8.3 name ("s" and six letters or digits) is its own DOS
    // name: an alias would shift when another run makes a directory whose
    // name collides with it while this program runs.
    std::string pattern = (std::filesystem::temp_directory_path() / "sXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    capture_ = directory_ / "capture.prn";
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }

  std::string write_file(const std::string& name, std::string_view bytes) {
    std::filesystem::path path = directory_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string captured() const {
    std::ifstream in(capture_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Launch launch(std::vector<std::string> arguments) const {
    Launch l;
    l.arguments = std::move(arguments);
    l.environment = {"LPT1=" + capture_.string()};
    l.directory = directory_.string();
    return l;
  }

  // Waits for each question in turn and answers it. False (with the
  // screen in `failure`) when a question never came.
  static bool answer(PtyProgram& p, const std::vector<std::pair<std::string, std::string>>& script,
                     std::string& failure) {
    for (const auto& [question, reply] : script) {
      if (!p.wait_for_text(question)) {
        failure = "no \"" + question + "\" on\n" + p.screen_text();
        return false;
      }
      p.send(reply);
    }
    return true;
  }

  std::filesystem::path directory_;
  std::filesystem::path capture_;
};

}  // namespace e2e
