// The virtual printer (LPT1=pdf:PATH): the program's own printer emulated
// and drawn into a PDF. Every byte goes at once to PATH.prn (appended, one
// write per byte, like a capture), so the stream on disk is always whole;
// the PDF is drawn from all of PATH.prn through a temporary file renamed
// into place, so PATH only ever holds a complete PDF:
// - when the program ends through exit() (its normal end, a fatal write
//   error, quick exit) or the port is destroyed: drawn in-process;
// - when a signal ends it (SIGTERM, SIGHUP, SIGINT, SIGQUIT, a hang-up):
//   drawing is not async-signal-safe, so the terminal's fatal-signal hook
//   forks and executes PRNVIEW (found beside the program) on PATH.prn and
//   waits for it, with nothing but async-signal-safe calls.
// A second run appends to PATH.prn and draws it all again, so its pages
// follow the earlier ones: where each run began in PATH.prn is kept in
// PATH.prn.jobs, and the drawing starts a fresh sheet there (the printer
// keeps its settings from run to run, as a real one does).
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/paper_size_posix.h"
#include "platform/printer_backend_posix.h"
#include "platform/terminal_posix.h"
#include "render/cairo/cairo_output.h"
#include "render/cairo/prnview.h"

namespace platform {
namespace {

// What the signal hook needs, prepared beforehand in fixed storage.
struct SignalRender {
  volatile sig_atomic_t armed = 0;  // bytes were printed and not drawn yet
  char renderer[PATH_MAX] = {};
  char printer[16] = {};
  char pdf[PATH_MAX] = {};
  char prn[PATH_MAX] = {};
  char jobs[PATH_MAX] = {};
  char* argv[10] = {};
};
SignalRender g_signal_render;

void render_after_signal(int) {
  if (!g_signal_render.armed || g_signal_render.renderer[0] == '\0') return;
  g_signal_render.armed = 0;
  const pid_t child = _Fork();
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(g_signal_render.renderer, g_signal_render.argv);
    _exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

bool copy_into(char* buffer, std::size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// PRNVIEW in the directory of the running program, empty when it is not
// there.
std::string renderer_beside_program() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<std::size_t>(n));
  dir.resize(dir.rfind('/') + 1);
  for (const char* name : {"PRNVIEW", "prnview"}) {
    const std::string path = dir + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

class PdfBackend;
PdfBackend* g_active = nullptr;
void render_at_exit();

class PdfBackend : public PrinterBackendPosix {
 public:
  PdfBackend(const PrinterTarget& target, const BackendHost* host)
      : PrinterBackendPosix(host),
        pdf_path_(target.path),
        prn_path_(target.path + ".prn"),
        jobs_path_(target.path + ".prn.jobs"),
        printer_(render::printer_from_name(target.emulation)) {
    g_active = this;
    static bool registered = false;
    if (!registered) std::atexit(render_at_exit);
    registered = true;
    prepare_signal_render();
  }

  ~PdfBackend() override {
    finish();
    if (fd_ >= 0) ::close(fd_);
    if (g_active == this) g_active = nullptr;
  }

  // The .prn is made by the first byte printed, so asking for the status
  // (LPTSTAT) creates nothing.
  bool ensure_open() override { return true; }

  int write_byte(uint8_t byte) override {
    if (fd_ < 0) {
      fd_ = ::open(prn_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd_ < 0) return fail(errno);
      if (!job_noted_ && !note_job_start()) return fail(errno);
    }
    for (;;) {
      const ssize_t n = ::write(fd_, &byte, 1);
      if (n == 1) break;
      if (n < 0 && errno == EINTR) continue;
      return fail(n < 0 ? errno : EIO);
    }
    last_error_.clear();
    wrote_ = true;
    g_signal_render.armed = 1;
    return kPrinterOk;
  }

  // Paper never runs out and the virtual printer is never off.
  uint8_t status() override { return kStatusReady; }

  std::string describe() override {
    const std::string who =
        printer_ ? " (" + std::string(render::printer_title(*printer_)) + ")" : std::string();
    return "virtual printer" + who + ", drawn into " + pdf_path_ + " (bytes kept in " + prn_path_ +
           ")";
  }

  // Draws the PDF from the whole .prn when this run printed anything.
  void finish() {
    if (!wrote_) return;
    wrote_ = false;
    g_signal_render.armed = 0;
    if (!printer_) {
      std::cerr << "LPT1=pdf: this program has no printer to draw; the bytes are in " << prn_path_
                << "\n";
      return;
    }
    const int in = ::open(prn_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      std::cerr << "LPT1=pdf: cannot read " << prn_path_ << ": " << std::strerror(errno) << "\n";
      return;
    }
    std::vector<uint64_t> job_starts;
    render::read_job_starts(jobs_path_, &job_starts);  // none: one job
    render::Options emulation;
    emulation.paper = system_paper();  // the system's paper, as paper: and PRNVIEW
    render::render_stream(in, *printer_, emulation, 150, pdf_path_, std::cerr, "LPT1=pdf",
                          job_starts);
    ::close(in);
    render::release_drawing_caches();
  }

 private:
  // A run that adds to bytes of earlier runs notes where it begins, once.
  bool note_job_start() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    job_noted_ = true;
    if (st.st_size == 0) return true;
    const int jobs = ::open(jobs_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (jobs < 0) return false;
    const std::string line = std::to_string(st.st_size) + "\n";
    const bool written =
        ::write(jobs, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(jobs);
    return written;
  }

  int fail(int err) {
    last_error_ = std::strerror(err);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return printer_result_from_errno(err, false);
  }

  void prepare_signal_render() {
    SignalRender& s = g_signal_render;
    s.armed = 0;
    s.renderer[0] = '\0';
    if (!printer_) return;
    if (!copy_into(s.renderer, sizeof s.renderer, renderer_beside_program()) ||
        !copy_into(s.printer, sizeof s.printer, std::string(render::printer_name(*printer_))) ||
        !copy_into(s.pdf, sizeof s.pdf, pdf_path_) || !copy_into(s.prn, sizeof s.prn, prn_path_) ||
        !copy_into(s.jobs, sizeof s.jobs, jobs_path_)) {
      s.renderer[0] = '\0';
      return;
    }
    // PATH.prn.jobs is made by the second run; PRNVIEW reads it when there.
    static char kName[] = "PRNVIEW", kPrinter[] = "--printer", kOut[] = "-o", kJobs[] = "--jobs",
                kEnd[] = "--";
    char* argv[] = {kName, kPrinter, s.printer, kOut, s.pdf, kJobs, s.jobs, kEnd, s.prn, nullptr};
    std::copy(std::begin(argv), std::end(argv), s.argv);
    set_fatal_signal_hook(render_after_signal);
  }

  std::string pdf_path_;
  std::string prn_path_;
  std::string jobs_path_;
  std::optional<render::Printer> printer_;
  int fd_ = -1;
  bool wrote_ = false;
  bool job_noted_ = false;
};

void render_at_exit() {
  if (g_active != nullptr) g_active->finish();
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_pdf_backend(const PrinterTarget& target,
                                                      const BackendHost* host) {
  return std::make_unique<PdfBackend>(target, host);
}

}  // namespace platform
