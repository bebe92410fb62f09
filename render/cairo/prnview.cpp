/*
 * Runs the PRNVIEW command: it parses the words into PrnviewOptions, opens the input, refuses an
 * output that would write over it, and reads optional job-start offsets. It then streams the input
 * through a printer emulation whose finished pages go straight to a Cairo PDF or PNG writer.
 * render_stream reads in 64 KiB pieces, and feed_jobs splits each piece at the job starts, so
 * new_job falls exactly on each listed offset. Command-line and input problems return 2 and output
 * failures return 1. The output is abandoned on any failure after it was opened.
 */
#include "render/cairo/prnview.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "render/cairo/cairo_output.h"
#include "render/cairo/whole_file.h"

namespace render {
namespace {

// The prefix of every message PRNVIEW writes to standard error.
constexpr std::string_view kName = "PRNVIEW";
// The --dpi bounds checked in read_choice; the help and error texts repeat them as literals, so
// all must change together.
constexpr int kMinDpi = 10;
constexpr int kMaxDpi = 1200;

// The value of `--name VALUE` or `--name=VALUE` at words[i]; advances i
// past it. False when the word is not this option.
bool option_value(const std::vector<std::string>& words, std::size_t& i, std::string_view long_name,
                  std::string_view short_name, std::string* value, std::string* error) {
  const std::string& word = words[i];
  // The `--name=VALUE` form is matched by prefix. So `--output=` yields an empty value, which
  // later fails as "-o OUT is needed".
  if (word.rfind(std::string(long_name) + "=", 0) == 0) {
    *value = word.substr(long_name.size() + 1);
    return true;
  }
  // A short name matches only as a word of its own: `-oFILE` is not recognised and falls through
  // to the unknown-option error.
  if (word != long_name && (short_name.empty() || word != short_name)) return false;
  // At the last word the error is set but true is still returned, so the caller treats the word as
  // matched and its loop stops on the error.
  if (i + 1 >= words.size()) {
    *error = "option " + word + " needs a value";
    value->clear();
    return true;
  }
  *value = words[++i];
  return true;
}

// Sets the option named by `what` from `value`, or writes a message to `error`. The result is
// whether `error` is empty, so the caller must pass it in empty. A `what` outside the four names
// changes nothing and returns true.
bool read_choice(std::string_view what, const std::string& value, PrnviewOptions* options,
                 std::string* error) {
  if (what == "--printer") {
    const auto printer = printer_from_name(value);
    if (!printer)
      *error = "unknown printer '" + value + "' (gabriele, diconix, daisy or deskjet)";
    else
      options->printer = *printer;
  } else if (what == "--paper") {
    if (value == "letter")
      options->emulation.paper = kLetter;
    else if (value == "a4")
      options->emulation.paper = kA4;
    else
      *error = "unknown paper '" + value + "' (letter or a4)";
  } else if (what == "--wheel") {
    if (value == "scandinavian")
      options->emulation.wheel = Wheel::kScandinavian;
    else if (value == "ascii")
      options->emulation.wheel = Wheel::kAscii;
    else
      *error = "unknown wheel '" + value + "' (scandinavian or ascii)";
  } else if (what == "--dpi") {
    int dpi = 0;
    // The whole value must parse. For example, "150x" stops early, "+150" fails, and "5" is below
    // kMinDpi, so all three are refused.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    if (ec != std::errc() || end != value.data() + value.size() || dpi < kMinDpi || dpi > kMaxDpi)
      *error = "--dpi takes a number from 10 to 1200, not '" + value + "'";
    else
      options->dpi = dpi;
  }
  return error->empty();
}

// Writes one line for each kind of unknown sequence the emulation kept, with its first offset,
// then a count of the kinds it did not keep.
void list_skipped(const Emulation& emulation, std::ostream& err, const std::string& who) {
  for (const Unknown& u : emulation.unknowns())
    err << who << ": skipped " << u.sequence << " (first at byte " << u.offset << ")\n";
  if (emulation.unknown_kinds_not_listed() > 0)
    err << who << ": skipped " << emulation.unknown_kinds_not_listed()
        << " more kinds of sequence\n";
}

}  // namespace

// Options may repeat, and the last one wins. The loop stops at the first error, so "--paper x
// --help" fails on the paper rather than showing help.
bool read_prnview_options(const std::vector<std::string>& words, PrnviewOptions* options,
                          std::string* error) {
  bool printer_given = false;
  bool only_files = false;
  for (std::size_t i = 0; i < words.size() && error->empty(); ++i) {
    const std::string& word = words[i];
    std::string value;
    // Help and version return at once, without the later checks for --printer and -o.
    if (!only_files && (word == "--help" || word == "-h")) {
      options->help = true;
      return true;
    }
    if (!only_files && word == "--version") {
      options->version = true;
      return true;
    }
    // After `--` every word, even "-x" or "--help", is taken as the input file.
    if (!only_files && word == "--") {
      only_files = true;
      continue;
    }
    bool matched = false;
    if (!only_files) {
      // The first name that option_value accepts ends the search. printer_given is set only when
      // the printer name was also understood.
      for (std::string_view name : {"--printer", "--paper", "--wheel", "--dpi"}) {
        if (!option_value(words, i, name, "", &value, error)) continue;
        matched = true;
        if (error->empty() && read_choice(name, value, options, error) && name == "--printer")
          printer_given = true;
        break;
      }
      if (!matched && option_value(words, i, "--output", "-o", &value, error)) {
        matched = true;
        options->output = value;
      }
      if (!matched && option_value(words, i, "--jobs", "", &value, error)) {
        matched = true;
        options->jobs = value;
      }
    }
    if (matched) continue;
    // A lone "-" has size 1, so it is not an option; it becomes the input, which prnview_main
    // reads as standard input.
    if (!only_files && word.size() > 1 && word[0] == '-') {
      *error = "unknown option '" + word + "'";
    } else if (!options->input.empty()) {
      *error = "one input file at most ('" + options->input + "' and '" + word + "')";
    } else {
      options->input = word;
    }
  }
  if (!error->empty()) return false;
  // Checked in this order: the printer, then -o being present, then its extension, then, for PNG,
  // the page-name pattern, whose complaint valid_png_pattern leaves in `error`.
  if (!printer_given)
    *error = "--printer is needed (gabriele, diconix, daisy or deskjet)";
  else if (options->output.empty())
    *error = "-o OUT is needed (a .pdf or .png file)";
  else if (!output_format(options->output))
    *error = "-o must name a .pdf or .png file";
  else if (output_format(options->output) == OutputFormat::kPng)
    valid_png_pattern(options->output, error);
  return error->empty();
}

std::string prnview_help() {
  return "Usage: PRNVIEW --printer PRINTER [--paper letter|a4] [--wheel scandinavian|ascii]\n"
         "               [--dpi N] -o OUT [FILE]\n"
         "Shows what a printer would put on paper for the bytes in FILE (or standard\n"
         "input): a PDF when OUT ends in .pdf, one page per sheet with the text as\n"
         "text; PNG pages when OUT ends in .png (a %d in the name numbers the pages).\n"
         "\n"
         "  --printer PRINTER  gabriele (Gabriele 8008 daisy wheel, SENDWHL),\n"
         "                     diconix (Diconix 150, Epson mode: SENDINK, TUNEINK),\n"
         "                     daisy (Daisy bubble-jet: SENDBUB, TUNEBUB),\n"
         "                     deskjet (HP DeskJet 500, PCL: TUNEDJ)\n"
         "  --paper letter|a4  the sheet size (unless told: the system's, as\n"
         "                     paperconf says, when it is A4, else letter)\n"
         "  --wheel scandinavian|ascii\n"
         "                     the Gabriele's print wheel (scandinavian unless told)\n"
         "  --dpi N            resolution of PNG pages, 10 to 1200 (150 unless told)\n"
         "  -o, --output OUT   the file to write\n"
         "  --jobs FILE        start a fresh sheet at each byte offset in FILE (one a\n"
         "                     line), as LPT1=pdf: does between runs (PATH.prn.jobs;\n"
         "                     a missing FILE is one job)\n"
         "  -h, --help         this help;  --version  the version\n"
         "\n"
         "Sequences the printer does not know are skipped and listed on standard\n"
         "error with the offset of the first. OUT is written whole or not at all:\n"
         "after a failure its name keeps what it had. Exit status: 0 done, 1 the\n"
         "output could not be written, 2 a bad option, an unreadable FILE or --jobs\n"
         "file, or OUT naming FILE itself.\n";
}

std::string prnview_usage_line() {
  return "Usage: PRNVIEW --printer PRINTER [--paper ...] [--wheel ...] [--dpi N] -o OUT [FILE]"
         "  (PRNVIEW --help, PRNVIEW --version)\n";
}

// Each line is parsed as unsigned decimal from its first character. "120 extra" gives 120, while a
// line starting with a space or '-' is passed over. For example, "300\n100\nx" gives {100, 300}.
// At most a million starts are kept, and duplicates stay.
void parse_job_starts(std::string_view text, std::vector<uint64_t>* starts) {
  constexpr std::size_t kMaxJobs = 1'000'000;
  while (!text.empty() && starts->size() < kMaxJobs) {
    // find gives npos when no newline is left; clamping it to the size still reads a last line
    // that has no '\n'.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    uint64_t offset = 0;
    const auto [stop, ec] = std::from_chars(line.data(), line.data() + line.size(), offset);
    if (ec == std::errc() && stop != line.data()) starts->push_back(offset);
    // Steps past the newline; on the last line the clamp empties `text`, which ends the loop.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  std::sort(starts->begin(), starts->end());
}

bool read_job_starts(const std::string& path, std::vector<uint64_t>* starts, std::string* error) {
  // Not blocking: a FIFO named here is refused, not waited for.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;  // no file: one job
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string text;
  // Refuses FIFOs, devices and folders once they are open. A regular file is read to its end,
  // retrying reads that a signal interrupts.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + " is not a regular file (the job starts, one byte offset a line)";
  } else {
    std::array<char, 65536> buffer{};
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got == 0) break;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        break;
      }
      text.append(buffer.data(), static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  // The descriptor is closed on every path before this point. Starts are appended to `starts`,
  // never cleared here.
  if (!error->empty()) return false;
  parse_job_starts(text, starts);
  return true;
}

std::string drop_job_starts_past(uint64_t size, const std::string& jobs_path,
                                 std::vector<uint64_t>* starts) {
  // Relies on `starts` being sorted, so back() is the largest. With size 1000 and starts {0, 500,
  // 1200}, all are cleared and the note is returned, so the stream draws as one job. A start equal
  // to the size is kept.
  if (starts->empty() || starts->back() <= size) return {};
  const std::string note = jobs_path + " does not fit the stream (a job start at byte " +
                           std::to_string(starts->back()) + ", the stream has " +
                           std::to_string(size) + "): drawn as one job";
  starts->clear();
  return note;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  // Identity is by device and inode, so hard links and other spellings of one path count as the
  // same file.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool names_file(const std::string& path, const struct stat& file) {
  struct stat st {};
  // A name that cannot be stat'ed, such as one not yet created, never matches.
  return ::stat(path.c_str(), &st) == 0 && same_file(st, file);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the PNG pattern gives `name` to some page.
bool is_page_name(std::string_view name_pattern, std::string_view name) {
  // Page 1 is tried directly. After that, each run of digits in the name is read as a page number,
  // and the name counts only when the pattern with that number reproduces it exactly.
  if (png_page_name(name_pattern, 1) == name) return true;
  for (std::size_t at = 0; at < name.size(); ++at) {
    // Only the first digit of a run starts a number, so "p12" tries 12 but not 2.
    if (!is_digit(name[at]) || (at > 0 && is_digit(name[at - 1]))) continue;
    int page = 0;
    const auto [end, ec] = std::from_chars(name.data() + at, name.data() + name.size(), page);
    // Page 1 was tried above and page 0 never exists. Numbers too large for int fail to parse and
    // are skipped.
    if (ec == std::errc() && page > 1 && png_page_name(name_pattern, page) == name) return true;
  }
  return false;
}

// Whether a page name of the PNG pattern in `folder` is the file.
bool some_page_is(const std::string& folder, std::string_view name_pattern,
                  const struct stat& file) {
  // A folder that cannot be opened counts as holding no page. Every entry is tested until the
  // first match.
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (is_page_name(name_pattern, name) && names_file(folder + "/" + std::string(name), file)) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool output_is_input(const std::string& output, const struct stat& input) {
  if (output_format(output) != OutputFormat::kPng) return names_file(output, input);
  // Splits at the last slash: "a.png" looks in ".", and "/p%d.png" looks in "/".
  const std::size_t slash = output.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  const std::string_view name_pattern =
      std::string_view(output).substr(slash == std::string::npos ? 0 : slash + 1);
  // A page number in the folder part puts each page in a folder of its
  // own: only the first page's name can be looked at beforehand.
  if (folder.find('%') != std::string::npos) return names_file(png_page_name(output, 1), input);
  return some_page_is(folder, name_pattern, input);
}

namespace {

// Feeds `bytes`, which start at `offset` in the stream, beginning a new job
// at each start inside them.
void feed_jobs(Emulation& emulation, std::span<const uint8_t> bytes, uint64_t offset,
               const std::vector<uint64_t>& starts, std::size_t& next) {
  // `next` persists across calls and indexes the first start not yet passed. With starts {0, 100}
  // and a 150-byte piece at offset 0, the start at 0 opens no job, 100 bytes are fed, new_job is
  // called, and the last 50 bytes are fed.
  while (!bytes.empty()) {
    while (next < starts.size() && starts[next] <= offset) {
      // A start at offset 0 is the first job itself, so it opens none.
      if (starts[next] == offset && offset > 0) emulation.new_job();
      ++next;
    }
    std::size_t take = bytes.size();
    // Stops the piece at the next start, so that start is met at the top of the loop.
    if (next < starts.size()) take = std::min<uint64_t>(take, starts[next] - offset);
    emulation.feed(bytes.first(take));
    bytes = bytes.subspan(take);
    offset += take;
  }
}

}  // namespace

int render_stream(int fd, Printer printer, const Options& emulation_options, int dpi,
                  const std::string& output, std::ostream& err, const std::string& who,
                  const std::vector<uint64_t>& job_starts, const FileCalls* calls) {
  std::string error;
  OutputOptions output_options;
  output_options.calls = calls;
  output_options.dpi = dpi;
  output_options.blank_paper = emulation_options.paper;
  output_options.title = std::string(printer_name(printer)) + " printout";
  // The output is opened before any input is read, so a bad output name fails without consuming
  // the input.
  auto out = CairoOutput::open(output, output_options, &error);
  if (!out) {
    err << who << ": " << error << "\n";
    return 1;
  }
  bool failed = false;
  // Declared after `out`, so it is destroyed first. Once one page fails to be added, later pages
  // are ignored.
  auto emulation = make_emulation(printer, emulation_options, [&](const Page& page) {
    if (!failed && !out->add_page(page, &error)) failed = true;
  });
  std::array<uint8_t, 65536> buffer{};
  uint64_t offset = 0;
  std::size_t next_job = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      err << who << ": cannot read the input: " << std::strerror(errno) << "\n";
      out->abandon();
      // A read error returns before finish, so skipped sequences are not listed.
      return 2;
    }
    const std::span<const uint8_t> bytes(buffer.data(), static_cast<std::size_t>(got));
    feed_jobs(*emulation, bytes, offset, job_starts, next_job);
    offset += bytes.size();
    // A page failure stops reading after the current piece; finish and the listing still run.
    if (failed) break;
  }
  emulation->finish();
  list_skipped(*emulation, err, who);
  // When a page failed, `error` holds add_page's message.
  if (failed || !out->close(&error)) {
    out->abandon();
    err << who << ": " << error << "\n";
    return 1;
  }
  return 0;
}

namespace {

// PRNVIEW once its input is open as `fd`.
int render_input(int fd, const std::string& input_name, const PrnviewOptions& options,
                 std::ostream& err) {
  struct stat input {};
  // The overwrite check needs the input's identity, so it is skipped when fstat fails.
  const bool known = fstat(fd, &input) == 0;
  if (known && output_is_input(options.output, input)) {
    err << kName << ": -o " << options.output << " would write over the input " << input_name
        << "\n";
    return 2;
  }
  std::vector<uint64_t> job_starts;
  std::string error;
  if (!options.jobs.empty() && !read_job_starts(options.jobs, &job_starts, &error)) {
    err << kName << ": --jobs: " << error << "\n";
    return 2;
  }
  // Only a regular file has a known size; for pipes every job start is kept.
  if (known && S_ISREG(input.st_mode)) {
    const std::string note =
        drop_job_starts_past(static_cast<uint64_t>(input.st_size), options.jobs, &job_starts);
    if (!note.empty()) err << kName << ": " << note << "\n";
  }
  // A signal while drawing leaves the output's name as it was.
  RemoveUnfinishedOnSignal cleaner;
  return render_stream(fd, options.printer, options.emulation, options.dpi, options.output, err,
                       std::string(kName), job_starts);
}

}  // namespace

int prnview_main(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                 const std::string& version, Paper default_paper) {
  PrnviewOptions options;
  // Set before parsing so that --paper overrides the host's default.
  options.emulation.paper = default_paper;
  std::string error;
  if (!read_prnview_options(words, &options, &error)) {
    err << kName << ": " << error << "\n" << prnview_usage_line();
    return 2;
  }
  if (options.help || options.version) {
    // The text is flushed so that a failed write to standard output is seen and returns 1.
    out << (options.help ? prnview_help() : version);
    out.flush();
    if (out) return 0;
    err << kName << ": cannot write to standard output\n";
    return 1;
  }
  int fd = STDIN_FILENO;
  const bool named = !options.input.empty() && options.input != "-";
  const std::string input_name = named ? options.input : "standard input";
  if (named) {
    fd = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      err << kName << ": cannot read " << options.input << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  const int code = render_input(fd, input_name, options, err);
  // Closes only a descriptor opened here, never standard input. Drawing caches are released after
  // every render, successful or not.
  if (fd != STDIN_FILENO) ::close(fd);
  release_drawing_caches();
  return code;
}

}  // namespace render
