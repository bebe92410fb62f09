// The virtual printer (LPT1=pdf:PATH): the program's own printer emulated
// and drawn into a PDF. Every byte goes at once to PATH.prn (appended, one
// write per byte, like a capture), so the stream on disk is always whole;
// the PDF is drawn from all of PATH.prn through a temporary file whose
// every write is checked, renamed into place only when whole, so PATH
// holds a complete PDF or what it held before:
// - when the program ends through exit() (its normal end, a fatal write
//   error, quick exit) or the port is destroyed: drawn in-process; a
//   signal meanwhile removes the temporary file;
// - when a signal ends it (SIGTERM, SIGHUP, SIGINT, SIGQUIT, a hang-up):
//   drawing is not async-signal-safe, so the terminal's fatal-signal hook
//   forks and executes PRNVIEW (found beside the program) on PATH.prn and
//   waits for it, with nothing but async-signal-safe calls.
// "drawn into PATH" is said only once the PDF is in place; otherwise the
// line says that the bytes are kept in PATH.prn, and a normal end becomes
// exit status 1.
// A second run appends to PATH.prn and draws it all again, so its pages
// follow the earlier ones: where each run began in PATH.prn is kept in
// PATH.prn.jobs, and the drawing starts a fresh sheet there (the printer
// keeps its settings from run to run, as a real one does). A PATH.prn
// started afresh starts PATH.prn.jobs afresh. One program at a time prints
// into PATH.prn: it is locked from the first byte to the program's end, and
// another program finds the virtual printer busy.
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

#include "lpt1/paper_size.h"
#include "lpt1/backend.h"
#include "lpt1/files.h"
#include "platform/posix/terminal/terminal.h"
#include "render/cairo/cairo_output.h"
#include "render/cairo/prnview.h"
#include "render/cairo/whole_file.h"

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
  // The closing line after the drawing, either way.
  char drawn[PATH_MAX + 64] = {};
  char not_drawn[3 * PATH_MAX] = {};
};
SignalRender g_signal_render;

void write_line(const char* text) {
  for (std::size_t done = 0, size = std::strlen(text); done < size;) {
    const ssize_t n = ::write(2, text + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void render_after_signal(int) {
  // Ended in the middle of the final drawing: the PDF's name keeps what it
  // had, and no temporary file stays.
  render::remove_unfinished_files();
  if (!g_signal_render.armed || g_signal_render.renderer[0] == '\0') return;
  g_signal_render.armed = 0;
  const pid_t child = _Fork();
  if (child == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard error stays: PRNVIEW says there why it could not draw.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    execv(g_signal_render.renderer, g_signal_render.argv);
    _exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const bool drawn = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  write_line(drawn ? g_signal_render.drawn : g_signal_render.not_drawn);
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

// The closing line when the PDF could not be drawn.
std::string not_drawn_line(const std::string& pdf, const std::string& prn) {
  return "LPT1: nothing drawn into " + pdf + "; the bytes are kept in " + prn + "\n";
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
      locked_ = false;
    }
    if (!locked_) {
      if (!take_writer_lock(lock_, fd_, host().wait_seconds())) {
        last_error_ = "time-out: another program prints into " + prn_path_;
        return kPrinterWriteFault;
      }
      locked_ = true;
    }
    if (!job_noted_ && !note_job_start()) return fail(errno);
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

  // Paper never runs out and the virtual printer is never off; it is busy
  // while another program prints into it.
  uint8_t status() override {
    if (!lock_.busy_elsewhere(prn_path_)) return kStatusReady;
    last_error_ = "another program prints into " + prn_path_;
    return kStatusBusy;
  }

  std::string describe() override {
    const std::string who =
        printer_ ? " (" + std::string(render::printer_title(*printer_)) + ")" : std::string();
    return "virtual printer" + who + ", drawn into " + pdf_path_ + " (bytes kept in " + prn_path_ +
           ")";
  }

  // Said before the PDF is drawn: only what is already true.
  std::string destination() override {
    const std::string who =
        printer_ ? " (" + std::string(render::printer_title(*printer_)) + ")" : std::string();
    return "kept in " + prn_path_ + " for the virtual printer" + who;
  }

  // Draws the PDF from the whole .prn when this run printed anything, and
  // says where it went. False when it could not be drawn.
  bool finish() {
    if (!wrote_) return true;
    wrote_ = false;
    g_signal_render.armed = 0;
    const bool drawn = draw();
    std::cerr << (drawn ? "LPT1: drawn into " + pdf_path_ + "\n"
                        : not_drawn_line(pdf_path_, prn_path_));
    return drawn;
  }

 private:
  bool draw() {
    if (!printer_) {
      std::cerr << "LPT1=pdf: this program has no printer to draw\n";
      return false;
    }
    const int in = ::open(prn_path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      std::cerr << "LPT1=pdf: cannot read " << prn_path_ << ": " << std::strerror(errno) << "\n";
      return false;
    }
    std::vector<uint64_t> job_starts;
    std::string error;
    if (!render::read_job_starts(jobs_path_, &job_starts, &error))
      std::cerr << "LPT1=pdf: " << error << "; drawn as one job\n";
    struct stat st {};
    if (fstat(in, &st) == 0) {
      const std::string note =
          render::drop_job_starts_past(static_cast<uint64_t>(st.st_size), jobs_path_, &job_starts);
      if (!note.empty()) std::cerr << "LPT1=pdf: " << note << "\n";
    }
    int code = 0;
    {
      render::RemoveUnfinishedOnSignal cleaner;
      render::Options emulation;
      emulation.paper = system_paper();  // the system's paper, as paper: and PRNVIEW
      code = render::render_stream(in, *printer_, emulation, 150, pdf_path_, std::cerr, "LPT1=pdf",
                                   job_starts);
    }
    ::close(in);
    render::release_drawing_caches();
    return code == 0;
  }

  // A run that adds to bytes of earlier runs notes where it begins, once;
  // a stream started afresh starts its jobs afresh. Under the lock, so no
  // other program's run comes in between.
  bool note_job_start() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    if (st.st_size == 0) {
      if (::unlink(jobs_path_.c_str()) != 0 && errno != ENOENT) return false;
      job_noted_ = true;
      return true;
    }
    const int jobs = ::open(jobs_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (jobs < 0) return false;
    const std::string line = std::to_string(st.st_size) + "\n";
    const ssize_t n = ::write(jobs, line.data(), line.size());
    const int write_errno = n < 0 ? errno : EIO;
    if (::close(jobs) != 0 && n == static_cast<ssize_t>(line.size())) return false;
    if (n != static_cast<ssize_t>(line.size())) {
      errno = write_errno;
      return false;
    }
    job_noted_ = true;
    return true;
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
    const std::string drawn = "LPT1: drawn into " + pdf_path_ + "\n";
    if (!copy_into(s.drawn, sizeof s.drawn, drawn) ||
        !copy_into(s.not_drawn, sizeof s.not_drawn, not_drawn_line(pdf_path_, prn_path_))) {
      s.renderer[0] = '\0';
      return;
    }
    set_fatal_signal_hook(render_after_signal);
  }

  std::string pdf_path_;
  std::string prn_path_;
  std::string jobs_path_;
  std::optional<render::Printer> printer_;
  int fd_ = -1;
  bool wrote_ = false;
  bool job_noted_ = false;
  WriterLock lock_;
  bool locked_ = false;  // the lock is taken for fd_
};

// A program that ends normally while its PDF could not be drawn ends with
// status 1: the output it was asked for is not there.
void render_at_exit() {
  if (g_active == nullptr || g_active->finish()) return;
  std::fflush(nullptr);
  std::cerr.flush();
  _exit(1);
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_pdf_backend(const PrinterTarget& target,
                                                      const BackendHost* host) {
  return std::make_unique<PdfBackend>(target, host);
}

}  // namespace platform
