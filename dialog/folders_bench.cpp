// Large folders in the file name entry and the directory browser
// (Google Benchmark; not run by ctest). The folders are built once in a
// temporary directory: BIG with 100,000 files and MID with 10,000, each
// with a subfolder SUB, and SMALL with five files and the same SUB.
//
// - BM_TypedNameInSubfolder: what the file name entry does with a typed
//   name (full-path expansion from the current directory SUB, then the
//   existence test), with the current directory inside BIG, next to the
//   same inside SMALL, alternating, after each folder was read once.
//   Goal: at most 3 times the small tree's time.
// - BM_BrowserFirstPage: list_directory of the whole folder up to its first
//   "Return to continue " on a fresh drive view (nothing read before), next
//   to the least any sorted listing costs: readdir() of the folder, a sort
//   of its names and a stat() of the 80 entries shown. Goal: at most 4
//   times that. Also the memory the listing takes (peak resident size
//   growth, in a child process) next to the peak of `ls -l` on the same
//   folder. Goal: at most half of it.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/goal.h"
#include "device/console.h"
#include "dialog/directory_browser.h"
#include "dialog/file_name.h"
#include "dialog/session.h"
#include "platform/posix/files/dos_drive.h"
#include "pc/dos_names.h"
#include "platform/fake/fake_platform.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepetitions = 7;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The temporary tree, built at the first use and removed at exit.
class Tree {
 public:
  static Tree& get() {
    static Tree tree;
    return tree;
  }
  const std::string& root() const { return root_; }

 private:
  Tree() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "platen-folders-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fill("big", 100'000);
    fill("mid", 10'000);
    fill("small", 5);
    // A folder is kept only once it has been unchanged for a few seconds
    // (see FolderCache), as every folder a user types names in has been.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(platform::FolderCache::kSettledNs / 1'000'000 + 200));
  }
  ~Tree() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  void fill(const std::string& name, int files) {
    std::string folder = root_ + "/" + name;
    std::filesystem::create_directories(folder + "/sub");
    char file_name[64];
    for (int i = 0; i < files; ++i) {
      std::snprintf(file_name, sizeof file_name, "/quarterly-report-%06d.txt", i);
      int fd = ::open((folder + file_name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
    int fd = ::open((folder + "/sub/letter.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  std::string root_;
};

// A sender's dialog state over a drive view whose current directory is
// `current`, below the tree's root.
struct Dialogs {
  explicit Dialogs(const std::string& current)
      : drive(Tree::get().root(), Tree::get().root() + "/" + current) {}
  platform::DosDrive drive;
  platform::FakePlatform fake;
  device::Console console{platform_with_drive()};
  dialog::Session session = dialog::start_session(console);
  platform::Platform platform_with_drive() {
    fake.files = &drive;
    return fake.platform();
  }
};

// The seconds per name of `names` names typed in `dialogs`' current folder.
double typed_names(Dialogs& dialogs, int names) {
  Clock::time_point start = Clock::now();
  for (int i = 0; i < names; ++i) {
    std::string name = dialog::lower_case(dialog::full_path(dialogs.session, "letter.txt"));
    if (!dialog::file_exists(dialogs.session, name)) return -1;
  }
  return seconds_since(start) / names;
}

void BM_TypedNameInSubfolder(benchmark::State& state) {
  if (Tree::get().root().empty()) return state.SkipWithError("no temporary directory");
  constexpr int kNames = 2000;
  std::vector<double> big_s, small_s, ratios;
  for (auto _ : state) {
    Dialogs big("big/sub"), small("small/sub");
    Clock::time_point start = Clock::now();
    typed_names(big, 1);  // the first name reads the folders on the way
    state.counters["first_name_big_ms"] = seconds_since(start) * 1000;
    typed_names(small, 1);
    for (int r = 0; r < kRepetitions; ++r) {
      big_s.push_back(typed_names(big, kNames));
      small_s.push_back(typed_names(small, kNames));
      if (big_s.back() < 0 || small_s.back() < 0) return state.SkipWithError("name not found");
      ratios.push_back(big_s.back() / small_s.back());
    }
  }
  bench::Spread big = bench::spread_of(big_s), small = bench::spread_of(small_s);
  bench::Spread ratio = bench::spread_of(ratios);
  state.counters["big_us_per_name"] = big.median * 1e6;
  state.counters["small_us_per_name"] = small.median * 1e6;
  state.counters["big_over_small"] = ratio.median;
  std::printf(
      "typed name, current folder below 100,000 entries: %.1f us (%.1f-%.1f); "
      "small tree: %.1f us (%.1f-%.1f)\n",
      big.median * 1e6, big.min * 1e6, big.max * 1e6, small.median * 1e6, small.min * 1e6,
      small.max * 1e6);
  bench::report_goal("typed name below a 100,000-entry folder over a small tree", ratio,
                     bench::Want::kAtMost, 3.0);
}

// Seconds to the first "Return to continue " of a listing of `folder` on a
// drive view that has read nothing yet.
double first_page(const std::string& folder) {
  Dialogs dialogs(folder);
  Clock::time_point start = Clock::now();
  try {
    dialog::list_directory(dialogs.session, "C:\\" + pc::dos_upper(folder) + "\\", "*.*", 80);
  } catch (const platform::ScriptEnded&) {
    // The first page is out: the browser waits for Enter.
    return seconds_since(start);
  }
  return -1;
}

// The least a sorted listing's first page costs: the names read, sorted,
// and the first 80 looked at.
double bare_first_page(const std::string& folder) {
  std::string path = Tree::get().root() + "/" + folder;
  Clock::time_point start = Clock::now();
  std::vector<std::string> names;
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return -1;
  while (const dirent* found = ::readdir(directory)) names.emplace_back(found->d_name);
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  struct stat info {};
  for (size_t i = 0; i < std::min<size_t>(80, names.size()); ++i)
    ::stat((path + "/" + names[i]).c_str(), &info);
  return seconds_since(start);
}

// A number of kB from /proc/self/status ("VmRSS:", "VmHWM:").
long status_kb(const char* key) {
  long kb = -1;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, key, std::strlen(key)) == 0) kb = std::atol(line + std::strlen(key));
    std::fclose(status);
  }
  return kb;
}

// Runs `work` in a child and returns how far its resident size rose above
// what it had at the start, at the highest, in kB; -1 when unknown.
template <typename Work>
long child_growth_kb(Work work) {
  std::fflush(nullptr);
  int report[2];
  if (::pipe(report) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    // What the parent freed goes back to the system first, so the work
    // cannot hide its memory in it.
    ::malloc_trim(0);
    // Starts the peak afresh at the present size.
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", clear);
      std::fclose(clear);
    }
    long before = status_kb("VmRSS:");
    work();
    long peak = status_kb("VmHWM:");
    long growth = before < 0 || peak < 0 ? -1 : peak - before;
    ssize_t n = ::write(report[1], &growth, sizeof growth);
    ::_exit(n == sizeof growth ? 0 : 1);
  }
  ::close(report[1]);
  long growth = -1;
  if (pid < 0 || ::read(report[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  ::close(report[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return growth;
}

// The peak resident size of `ls -l` on the folder, in kB.
long ls_peak_kb(const std::string& folder) {
  std::string path = Tree::get().root() + "/" + folder;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execlp("ls", "ls", "-l", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || status != 0) return -1;
  return usage.ru_maxrss;
}

void BM_BrowserFirstPage(benchmark::State& state) {
  if (Tree::get().root().empty()) return state.SkipWithError("no temporary directory");
  std::string folder = state.range(0) == 100'000 ? "big" : "mid";
  std::vector<double> page_s, bare_s, ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      page_s.push_back(first_page(folder));
      bare_s.push_back(bare_first_page(folder));
      if (page_s.back() < 0 || bare_s.back() < 0) return state.SkipWithError("no first page");
      ratios.push_back(page_s.back() / bare_s.back());
    }
  }
  bench::Spread page = bench::spread_of(page_s), bare = bench::spread_of(bare_s);
  bench::Spread ratio = bench::spread_of(ratios);
  long browser_kb = child_growth_kb([&] { first_page(folder); });
  long ls_kb = ls_peak_kb(folder);
  state.counters["first_page_ms"] = page.median * 1000;
  state.counters["bare_ms"] = bare.median * 1000;
  state.counters["browser_peak_growth_kb"] = static_cast<double>(browser_kb);
  state.counters["ls_l_peak_kb"] = static_cast<double>(ls_kb);
  std::string entries = std::to_string(state.range(0));
  std::printf(
      "first page of %s entries: %.1f ms (%.1f-%.1f); readdir, sort and 80 stat(): "
      "%.1f ms (%.1f-%.1f); memory %ld kB, ls -l %ld kB\n",
      entries.c_str(), page.median * 1000, page.min * 1000, page.max * 1000, bare.median * 1000,
      bare.min * 1000, bare.max * 1000, browser_kb, ls_kb);
  bench::report_goal("browser first page of " + entries + " entries over readdir+sort", ratio,
                     bench::Want::kAtMost, 4.0);
  if (browser_kb > 0 && ls_kb > 0) {
    double share = static_cast<double>(browser_kb) / static_cast<double>(ls_kb);
    bench::report_goal("browser memory at " + entries + " entries over ls -l's",
                       {share, share, share}, bench::Want::kAtMost, 0.5);
  }
}

}  // namespace

BENCHMARK(BM_TypedNameInSubfolder)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserFirstPage)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
