// Test support: a temporary host directory tree, removed with everything
// in it when the test ends. Used as drive C: of the DOS drive view.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class TestTree {
 public:
  TestTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "platen-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TestTree() {
    std::error_code ignored;
    // Read-only directories must be writable again before their entries go.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        ::chmod(entry.path().c_str(), 0755);
    std::filesystem::remove_all(root_, ignored);
  }
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  // Writes a file (parents created) and returns its host path.
  std::string file(std::string_view relative, std::string_view bytes = "text\r\n") const {
    std::string host = path(relative);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream out(host, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return host;
  }
  std::string directory(std::string_view relative) const {
    std::string host = path(relative);
    std::filesystem::create_directories(host);
    return host;
  }
  void set_mode(std::string_view relative, mode_t mode) const {
    ::chmod(path(relative).c_str(), mode);
  }

 private:
  std::string root_;
};

}  // namespace platform
