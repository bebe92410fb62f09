// Benchmark support: PRNVIEW run as a child (its own process, so its peak
// memory is its own), and a temporary folder for the captures it draws.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace render::bench {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "prnview-bench-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

struct PrnviewRun {
  double seconds = -1;  // -1: PRNVIEW failed
  double peak_mb = -1;
};

// `binary` --printer `printer` -o `output` `input`, its messages dropped.
inline PrnviewRun run_prnview(const char* binary, const char* printer,
                              const std::filesystem::path& input,
                              const std::filesystem::path& output) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(binary, "PRNVIEW", "--printer", printer, "-o", output.c_str(), input.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {};
  return PrnviewRun{
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
      static_cast<double>(usage.ru_maxrss) / 1024};
}

}  // namespace render::bench
