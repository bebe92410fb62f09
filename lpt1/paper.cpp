/*
 * Turns the bytes a program prints into sheets drawn by a printer emulation, gathers a job's
 * sheets into one PDF or PWG raster document and hands it to a CUPS queue. Nothing is asked of the
 * printer until the first byte: write_byte calls ready, which asks the queue once, plans the
 * sheets with plan_sheets and builds the emulation, whose pages come back through add_sheet into
 * document_. end_job and finish pass that document on through send_document. A fault from sending
 * is held in pending_fault_ and reported by the next write_byte or settle, and fault_status_ keeps
 * the status query after any fault from showing a ready printer. The last backend made is finished
 * at program exit through g_active.
 */
#include "lpt1/paper.h"

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "lpt1/ipp_printer.h"
#include "lpt1/job_bytes.h"
#include "lpt1/paper_memory.h"
#include "lpt1/paper_size.h"
#include "lpt1/backend.h"
#include "lpt1/cups.h"
#include "render/cairo/cairo_output.h"
#include "render/emulation.h"

namespace platform {
namespace {

// Drops the first six characters of an LPT1 value; std::string_view::substr throws
// std::out_of_range if the value is shorter than that.
std::string_view destination_of(std::string_view value) { return value.substr(6); }

// How the sheets go to this printer, from what it says about itself.
struct SheetPlan {
  std::string format = "";  // empty: it takes none; `refusal` says so
  std::string refusal = "";
  MediaChoice media{};
  std::string system_paper = "";
  int dpi = 300;
  std::vector<std::pair<std::string, std::string>> keywords{};
};

// The format and the refusal exclude each other: refusal is filled only when choose_sheet_format
// finds nothing the printer takes. Media, dpi and keywords are planned either way, so a report can
// still show them.
SheetPlan plan_sheets(const PrinterAttributes& printer, std::string_view destination) {
  SheetPlan plan;
  if (std::optional<std::string> format = choose_sheet_format(printer.formats)) {
    plan.format = *format;
  } else {
    plan.refusal = "the printer at " + std::string(destination) + " takes " +
                   join_words(printer.formats) + ": neither PDF nor PWG raster pages";
  }
  plan.system_paper = system_paper_name();
  plan.media = choose_media(plan.system_paper, printer.media, printer.media_default);
  plan.dpi = choose_raster_dpi(printer.raster_resolutions);
  // A media with no name adds no keyword.
  if (!plan.media.name.empty()) plan.keywords.emplace_back("media", plan.media.name);
  // The emulation places every character itself: the page goes unscaled.
  for (const std::string& scaling : printer.scaling)
    if (scaling == "none") plan.keywords.emplace_back("print-scaling", "none");
  for (const std::string& sides : printer.sides)
    if (sides == "one-sided") plan.keywords.emplace_back("sides", "one-sided");
  return plan;
}

// Gives the PWG name a common name where one is known; for example, iso_a4_210x297mm that is the
// system's paper reads "A4 (iso_a4_210x297mm), the system's paper".
std::string paper_words(const SheetPlan& plan) {
  std::string size = plan.media.name;
  if (plan.media.name == "iso_a4_210x297mm") size = "A4 (" + size + ")";
  if (plan.media.name == "na_letter_8.5x11in") size = "Letter (" + size + ")";
  if (plan.media.is_system_paper) return size + ", the system's paper";
  return size + ", the printer's default (the system's paper, " + plan.system_paper +
         ", is not among its media)";
}

// libcups' raster writer hands its bytes here: into the job being built.
ssize_t raster_into_job(void* context, unsigned char* data, size_t size) {
  // The size back tells libcups the write worked, and -1 makes its write fail; append's error text
  // is dropped here.
  std::string ignored;
  auto* job = static_cast<JobBytes*>(context);
  return job->append(std::string_view(reinterpret_cast<char*>(data), size), &ignored)
             ? static_cast<ssize_t>(size)
             : -1;
}

// Reads the whole file in 64 KiB pieces, retrying a read that EINTR broke off; false with error
// filled when the open or a read fails, or when append refuses a piece.
bool read_into(const std::string& path, JobBytes* bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  char piece[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) *error = "cannot read " + path + ": " + std::strerror(errno);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!bytes->append(std::string_view(piece, static_cast<size_t>(n)), error)) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

class PaperBackend;
// The backend that send_at_exit finishes; each new backend replaces it, and a destructor clears it
// only when it is still its own.
PaperBackend* g_active = nullptr;
void send_at_exit();

class PaperBackend : public PrinterBackendPosix {
 public:
  PaperBackend(const PrinterTarget& target, const BackendHost* host)
      : PrinterBackendPosix(host),
        destination_(target.path),
        printer_(render::printer_from_name(target.emulation)),
        queue_(host->bios, cups_target(target)) {
    g_active = this;
    // std::atexit gets send_at_exit once per process, however many backends are made.
    static bool registered = false;
    if (!registered) std::atexit(send_at_exit);
    registered = true;
  }

  ~PaperBackend() override {
    // Sends what is left before the folder holding the job's PDF is removed.
    finish();
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
    if (g_active == this) g_active = nullptr;
  }

  // The printer is asked when the first byte comes.
  bool ensure_open() override { return true; }

  int write_byte(uint8_t byte) override {
    // A fault met by the last job's document is reported here; the retry
    // that follows sends that document again first.
    int fault = std::exchange(pending_fault_, kPrinterOk);
    // A fault that end_job stored is returned on this byte; retry_ then makes each later byte ask
    // queue_.settle() until it succeeds, so every byte of the retry still joins the job.
    if (fault != kPrinterOk) {
      retry_ = true;
    } else if (retry_) {
      fault = queue_.settle();
      if (fault == kPrinterOk) retry_ = false;
      last_error_ = queue_.last_error();
    }
    // Without a printer or an emulation the byte is neither fed nor remembered.
    if (!ready()) return faulted(kPrinterWriteFault);
    // The byte belongs to the job under way whatever the fault: the
    // programs go on with the next byte after the dialog.
    const uint8_t bytes[] = {byte};
    emulation_->feed(std::span<const uint8_t>(bytes));
    // Kept so that a later run's ready feeds it again.
    memory_->keep(byte);
    if (fault != kPrinterOk) return faulted(fault);
    // An error add_sheet met while this byte made a page is reported once, then cleared.
    if (!sheet_error_.empty()) {
      last_error_ = std::exchange(sheet_error_, {});
      return faulted(kPrinterWriteFault);
    }
    last_error_.clear();
    return kPrinterOk;
  }

  uint8_t status() override {
    uint8_t status = queue_.status();
    last_error_ = queue_.last_error();
    // The dialog after a fault never shows a ready printer.
    if (std::exchange(fault_status_, false) && (status & 0x08) == 0) return kQueueUnreachable;
    return status;
  }

  std::string describe() override {
    const std::string who =
        printer_ ? " (" + std::string(render::printer_title(*printer_)) + ")" : std::string();
    std::string how = plan_ ? ", " + plan_->format + " on " + plan_->media.name : std::string();
    return "virtual printer" + who + " onto " + queue_.describe() + how;
  }

  // Returns and clears a fault stored by end_job, without waiting on the queue.
  int settle() override { return std::exchange(pending_fault_, kPrinterOk); }

  // A job ends: the sheet in the printer leaves it, and the job's sheets
  // go to the printer as one document.
  void end_job() override {
    // No emulation means no byte came, so there is nothing to eject or send.
    if (!emulation_) return;
    emulation_->new_job();
    // new_job may have produced the last sheet through add_sheet, so the count is read after it.
    if (sheets_ == 0) return;
    host().show_pending();
    if (int fault = send_document(); fault != kPrinterOk) pending_fault_ = fault;
    last_error_ = queue_.last_error();
  }

  void set_job_title(std::string_view title) override { queue_.set_job_title(title); }

  // An empty refusal also when the printer does not exist: ready reports that error at the first
  // byte.
  std::string start_refusal() override {
    PrinterAttributes printer = queue_.ask();
    if (!printer.exists) return {};
    SheetPlan plan = plan_sheets(printer, destination_of(destination_));
    return plan.refusal;
  }

  // The program ends: the last sheet leaves the printer and every job is
  // handed to the printer before the program goes.
  void finish() {
    // The destructor and send_at_exit may both call this; emulation_ is reset at the end, so the
    // second call returns here.
    if (host().inspect_only || !emulation_) return;
    emulation_->finish();
    if (sheets_ > 0) send_document();
    auto say = [](const std::string& words) { std::fprintf(stderr, "LPT1: %s\n", words.c_str()); };
    // On failure the jobs still waiting are counted in the message.
    if (!queue_.wait_for_waiting_jobs(say))
      say(std::to_string(queue_.jobs_waiting()) + " job(s) not printed: " + queue_.last_error());
    if (memory_ && !memory_->note().empty()) say(memory_->note());
    memory_.reset();
    emulation_.reset();
    drawer_.reset();
    render::release_drawing_caches();
  }

 private:
  static CupsTarget cups_target(const PrinterTarget& target) {
    CupsTarget cups;
    std::string ignored;  // parse_lpt1 has refused what cannot be used
    parse_cups_target(destination_of(target.path), std::getenv("CUPS_SERVER"), &cups, &ignored);
    cups.emulation = target.emulation;
    return cups;
  }

  // Each fault returned to the caller passes through here, so the next status() can report the
  // printer not ready.
  int faulted(int fault) {
    fault_status_ = true;
    return fault;
  }

  // The printer asked (once) and the emulation set up for its paper.
  bool ready() {
    if (emulation_) return true;
    if (!printer_) {
      last_error_ = "this program has no printer to emulate for paper:";
      return false;
    }
    // plan_ is kept even when it refuses, so the printer is asked once per backend and later bytes
    // get the same refusal.
    if (!plan_) {
      PrinterAttributes printer = queue_.ask();
      if (!printer.exists) {
        last_error_ = printer.error;
        return false;
      }
      plan_ = plan_sheets(printer, destination_of(destination_));
      queue_.set_job_keywords(plan_->keywords);
    }
    if (plan_->format.empty()) {
      last_error_ = plan_->refusal;
      return false;
    }
    render::Options options;
    options.paper = render::Paper{plan_->media.width_pt, plan_->media.height_pt};
    emulation_ = render::make_emulation(*printer_, options,
                                        [this](const render::Page& page) { add_sheet(page); });
    // The printer as earlier runs left it: their bytes again, their sheets
    // long on paper.
    memory_.emplace(destination_of(destination_), render::printer_name(*printer_));
    // While the earlier bytes are fed, add_sheet drops the pages they make.
    replaying_ = true;
    emulation_->feed(memory_->earlier_bytes());
    emulation_->new_job();
    replaying_ = false;
    return true;
  }

  void add_sheet(const render::Page& page) {
    if (replaying_) return;
    std::string error;
    // Any format other than kPdfFormat goes as PWG raster.
    bool ok = plan_->format == kPdfFormat ? add_pdf_sheet(page, &error)
                                          : add_raster_sheet(page, &error);
    if (!ok) sheet_error_ = error;
    if (ok) ++sheets_;
  }

  bool add_pdf_sheet(const render::Page& page, std::string* error) {
    if (!pdf_) {
      // The temporary folder is made at the first PDF sheet and reused for every later job.
      if (folder_.empty() && !make_folder(error)) return false;
      render::OutputOptions options;
      options.title = "Platen virtual printer";
      pdf_ = render::CairoOutput::open(folder_ + "/job.pdf", options, error);
      if (!pdf_) return false;
    }
    return pdf_->add_page(page, error);
  }

  bool add_raster_sheet(const render::Page& page, std::string* error) {
    if (!raster_) {
      // The raster stream writes straight into document_ through raster_into_job, with no file.
      raster_ = cupsRasterOpenIO(raster_into_job, &document_, CUPS_RASTER_WRITE_PWG);
      if (!raster_) {
        *error = std::string("cannot write PWG raster: ") + cupsRasterErrorString();
        return false;
      }
      if (!drawer_) drawer_ = std::make_unique<render::GreyPageDrawer>();
    }
    pwg_media_t* media = pwgMediaForPWG(plan_->media.name.c_str());
    // Without a PWG name, the page size is turned from points into hundredths of a millimetre: a
    // 595 pt width gives 595 * 2540 / 72 = 20990.
    if (!media)
      media = pwgMediaForSize(static_cast<int>(page.width_pt * 2540 / 72),
                              static_cast<int>(page.height_pt * 2540 / 72));
    cups_page_header2_t header;
    if (!media ||
        !cupsRasterInitPWGHeader(&header, media, "sgray_8", plan_->dpi, plan_->dpi, "one-sided",
                                 nullptr)) {
      *error = std::string("no PWG raster page for ") + plan_->media.name;
      return false;
    }
    std::vector<unsigned char> grey;
    const int width = static_cast<int>(header.cupsWidth);
    const int height = static_cast<int>(header.cupsHeight);
    // 8-bit grey pixels, width by height, at the planned dpi, to match the sgray_8 header.
    if (!drawer_->draw(page, plan_->dpi, width, height, &grey, error)) return false;
    if (!cupsRasterWriteHeader2(raster_, &header) ||
        cupsRasterWritePixels(raster_, grey.data(), static_cast<unsigned>(grey.size())) !=
            grey.size()) {
      *error = std::string("cannot write PWG raster: ") + cupsRasterErrorString();
      return false;
    }
    return true;
  }

  bool make_folder(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR when set and not empty, else /tmp; mkdtemp replaces the XXXXXX in place, so pattern
    // ends up as the folder made.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/platen-paper-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      *error = "cannot make a folder for the job's PDF: " + pattern + ": " + std::strerror(errno);
      return false;
    }
    folder_ = pattern;
    return true;
  }

  // The finished document of the job, handed to the queue (which keeps it
  // until the printer has it).
  int send_document() {
    std::string error;
    bool ok = true;
    if (pdf_) {
      // The PDF file is removed and pdf_ reset even when closing or reading failed, so the next
      // job starts a new file.
      ok = pdf_->close(&error) && read_into(folder_ + "/job.pdf", &document_, &error);
      std::remove((folder_ + "/job.pdf").c_str());
      pdf_.reset();
    }
    if (raster_) {
      // Closing flushes the last raster bytes into document_ before it is moved.
      cupsRasterClose(raster_);
      raster_ = nullptr;
    }
    // The sheet count is reset whether or not the document goes, so a failed document is not sent
    // again by finish.
    sheets_ = 0;
    if (!ok) {
      document_.clear();
      last_error_ = error;
      return kPrinterWriteFault;
    }
    JobBytes document = std::move(document_);
    // A fresh JobBytes after the move, so the next job starts from an empty document.
    document_ = JobBytes();
    return queue_.send_document(std::move(document), plan_->format);
  }

  std::string destination_;
  std::optional<render::Printer> printer_;
  CupsQueue queue_;
  std::optional<SheetPlan> plan_;
  std::unique_ptr<render::Emulation> emulation_;
  std::optional<PaperMemory> memory_;
  // Set only inside ready, around the feeding of earlier bytes.
  bool replaying_ = false;  // earlier runs' bytes: their sheets are not sent
  std::unique_ptr<render::CairoOutput> pdf_;
  std::unique_ptr<render::GreyPageDrawer> drawer_;
  cups_raster_t* raster_ = nullptr;
  JobBytes document_;
  std::string folder_;
  // Filled by add_sheet and emptied by the write_byte that reports it.
  std::string sheet_error_;
  int sheets_ = 0;
  // Set by end_job and cleared by the write_byte or settle that returns it.
  int pending_fault_ = kPrinterOk;
  bool retry_ = false;
  // Set by faulted and cleared by the next status().
  bool fault_status_ = false;
};

void send_at_exit() {
  if (g_active != nullptr) g_active->finish();
}

}  // namespace

std::unique_ptr<PrinterBackendPosix> make_paper_backend(const PrinterTarget& target,
                                                        const BackendHost* host) {
  return std::make_unique<PaperBackend>(target, host);
}

// A destination that does not parse gives its error as the only line; a printer that does not
// exist gives the queue's report alone.
std::vector<std::string> paper_printer_report(std::string_view lpt1, BiosData* bios) {
  CupsTarget target;
  std::string error;
  if (!parse_cups_target(destination_of(lpt1), std::getenv("CUPS_SERVER"), &target, &error))
    return {error};
  CupsQueue queue(bios, target);
  PrinterAttributes printer = queue.ask();
  std::vector<std::string> lines = printer_report(queue, printer);
  if (!printer.exists) return lines;
  SheetPlan plan = plan_sheets(printer, destination_of(lpt1));
  if (plan.format.empty()) {
    lines.push_back("Sheets: refused, " + plan.refusal);
    return lines;
  }
  std::string how = plan.format;
  if (plan.format == kPwgRasterFormat) how += " at " + std::to_string(plan.dpi) + " dpi";
  lines.push_back("Sheets go as: " + how);
  lines.push_back("Paper: " + paper_words(plan));
  return lines;
}

}  // namespace platform
