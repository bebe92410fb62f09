// The virtual printer end to end: the real SENDINK, SENDWHL, SENDBUB and
// TUNEDJ print into LPT1=pdf:, and poppler reads the PDF back: the text is
// there, on the right sheets, at the pitch and line spacing the chosen font
// and spacing demand (within 0.5 pt). A second run adds its pages; a run
// ended by SIGTERM still leaves a whole PDF. PRNVIEW draws a capture as
// PNG with ink where the text stands, and takes bad input without harm. On
// a full disk PRNVIEW and LPT1=pdf: leave the old file or none and say so;
// two programs never print into one PDF at once.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "render/cairo/pdf_test_support.h"
#include "tests/e2e/sender_e2e.h"

namespace e2e {
namespace {

using render::testing::have_pdftotext;
using render::testing::pdf_words;
using render::testing::PdfPages;
using render::testing::Word;

class VirtualPrinter : public SenderE2e {
 protected:
  void SetUp() override {
    SenderE2e::SetUp();
    if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    if (!std::filesystem::exists(program_path("PRNVIEW"))) GTEST_SKIP() << "PRNVIEW not built";
    pdf_ = directory_ / "out.pdf";
  }
  Launch launch_pdf(std::vector<std::string> arguments) const {
    Launch l = launch(std::move(arguments));
    l.environment = {"LPT1=pdf:" + pdf_.string()};
    return l;
  }
  // The words of the PDF after a run; the temporary file is gone.
  PdfPages pages() const {
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
      EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    return pdf_words(pdf_);
  }
  void run_sender(const std::string& program, const std::string& text,
                  const std::vector<std::pair<std::string, std::string>>& profile) {
    std::string file = write_file("letter.txt", text);
    PtyProgram p(program_path(program), launch_pdf({file}));
    std::vector<std::pair<std::string, std::string>> script{{"TO PRINTER (n,Y)?", "\r"}};
    script.insert(script.end(), profile.begin(), profile.end());
    script.insert(script.end(), {{"LEFT MARGIN", "\r"},
                                 {"MAXIMUM WIDTH OF TEXT", "\r"},
                                 {"DELAY BETWEEN CHARACTERS", "\r"},
                                 {"MAXIMUM NUMBER OF ROWS", "\r"},
                                 {"AGAIN (from file selection) (n,y)?", "n\r"}});
    std::string failure;
    ASSERT_TRUE(answer(p, script, failure)) << failure;
    EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  }

  std::filesystem::path pdf_;
};

// The word `text` on `page`, or an empty word.
Word find(const PdfPages& pages, std::size_t page, std::string_view text) {
  if (page < pages.size())
    for (const Word& w : pages[page])
      if (w.text == text) return w;
  ADD_FAILURE() << "no word \"" << text << "\" on page " << page + 1;
  return {};
}

TEST_F(VirtualPrinter, SendinkWideCondensedAtOneSixthInch) {
  // Font 5: ESC ! 36, double width condensed, 8.4 pt a character; its own
  // ESC 2 gives 1/6 inch.
  run_sender("SENDINK", "HHHHHHHHHH\nsecond line\nthird\n",
             {{"CHOOSE (default=5)?", "\r"}, {"USE DEFAULT LINE SPACING", "\r"}});
  const PdfPages p = pages();
  ASSERT_EQ(p.size(), 1u);
  const Word h = find(p, 0, "HHHHHHHHHH");
  EXPECT_NEAR(h.x_min, 18, 0.5);
  EXPECT_NEAR(h.x_max - h.x_min, 10 * 8.4, 0.5);
  EXPECT_NEAR(find(p, 0, "second").y_max - h.y_max, 12, 0.5);
  EXPECT_NEAR(find(p, 0, "third").y_max - h.y_max, 24, 0.5);
  EXPECT_TRUE(std::filesystem::exists(pdf_.string() + ".prn"));
}

TEST_F(VirtualPrinter, SendwhlTwelvePitchOnTheScandinavianWheel) {
  run_sender("SENDWHL", "Äpple x^2 påö\nnext\n", {{"DENSITY 10/12/15", "12\r"}});
  const PdfPages p = pages();
  ASSERT_EQ(p.size(), 1u);
  const Word apple = find(p, 0, "Äpple");
  EXPECT_NEAR(apple.x_max - apple.x_min, 5 * 6, 0.5);
  find(p, 0, "x^2");
  find(p, 0, "påö");
  EXPECT_NEAR(find(p, 0, "next").y_max - apple.y_max, 12, 0.5);
}

TEST_F(VirtualPrinter, SendbubCondensedAtSpacing150) {
  // Font 1: SI, 4.2 pt; spacing 150: ESC 3 54, 54/216 inch = 18 pt.
  run_sender("SENDBUB", "abcdefghij\nklm\n",
             {{"CHOOSE (default=3)?", "1\r"},
              {"USE DEFAULT LINE SPACING", "n\r"},
              {"SPACING (100x)", "150\r"}});
  const PdfPages p = pages();
  ASSERT_EQ(p.size(), 1u);
  const Word a = find(p, 0, "abcdefghij");
  EXPECT_NEAR(a.x_max - a.x_min, 10 * 4.2, 0.5);
  EXPECT_NEAR(find(p, 0, "klm").y_max - a.y_max, 18, 0.5);
}

class TunedjPdf : public VirtualPrinter {
 protected:
  std::unique_ptr<PtyProgram> start() {
    auto p = std::make_unique<PtyProgram>(program_path("TUNEDJ"), launch_pdf({}));
    EXPECT_TRUE(p->wait_for_text("marGins")) << p->screen_text();
    return p;
  }
  // Opens a pull-down by its bar letter and takes item `item` (from 1).
  static void choose(PtyProgram& p, const char* letter, const char* shown, int downs) {
    p.send(letter);
    p.send(keys::kEnter);
    ASSERT_TRUE(p.wait_for_text(shown)) << p.screen_text();
    p.send(keys::kPageUp);
    for (int i = 0; i < downs; ++i) p.send(keys::kDown);
    p.send(keys::kEnter);
    ASSERT_TRUE(p.wait_for_text("Printer set")) << p.screen_text();
    ASSERT_TRUE(p.wait_until([&] {
      return p.screen_text().find("Printer set") == std::string::npos;
    })) << p.screen_text();
    p.send(keys::kEscape);
    ASSERT_TRUE(p.wait_until([&] { return p.screen_text().find(shown) == std::string::npos; }))
        << p.screen_text();
  }
};

TEST_F(TunedjPdf, FourLinesPerInchTestPageAndASecondRunAfterIt) {
  {
    auto program = start();
    choose(*program, "l", " 9", 3);          // " 4": 18 pt
    choose(*program, "t", "Print Test", 0);  // the ruler and four lines
    program->send(keys::alt('x'));
    EXPECT_EQ(program->wait_exit(), 0) << program->screen_text();
  }
  PdfPages p = pages();
  ASSERT_EQ(p.size(), 1u);
  const Word ruler = find(p, 0, std::string(66, '.'));
  EXPECT_NEAR(ruler.x_max - ruler.x_min, 66 * 7.2, 0.5);
  const Word title = find(p, 0, "Platen");
  EXPECT_NEAR(title.y_max - ruler.y_max, 18, 0.5);

  // The second run's test page goes on a sheet of its own after the first,
  // still at 4 lines per inch: the printer keeps its settings.
  {
    auto program = start();
    choose(*program, "t", "Print Test", 0);
    program->send(keys::alt('x'));
    EXPECT_EQ(program->wait_exit(), 0) << program->screen_text();
  }
  p = pages();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NEAR(find(p, 1, "Platen").y_max - find(p, 1, std::string(66, '.')).y_max, 18, 0.5);
}

TEST_F(VirtualPrinter, ASignalLeavesAWholePdf) {
  std::string file = write_file("letter.txt", "killed after this line\n");
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  for (int run = 0; run < 3; ++run) {
    const int signal_number = signals[run];
    SCOPED_TRACE(signal_number);
    std::filesystem::remove(pdf_);
    PtyProgram p(program_path("SENDINK"), launch_pdf({file}));
    std::string failure;
    ASSERT_TRUE(answer(p,
                       {{"TO PRINTER (n,Y)?", "\r"},
                        {"CHOOSE (default=5)?", "3\r"},
                        {"USE DEFAULT LINE SPACING", "\r"},
                        {"LEFT MARGIN", "\r"},
                        {"MAXIMUM WIDTH OF TEXT", "\r"},
                        {"DELAY BETWEEN CHARACTERS", "\r"},
                        {"MAXIMUM NUMBER OF ROWS", "\r"}},
                       failure))
        << failure;
    ASSERT_TRUE(p.wait_for_text("AGAIN (from file selection)")) << p.screen_text();
    p.kill(signal_number);
    EXPECT_EQ(p.wait_exit(), 128 + signal_number);
    // Each run appends its bytes and starts a sheet of its own.
    const PdfPages pdf = pages();
    ASSERT_EQ(pdf.size(), static_cast<std::size_t>(run + 1));
    const Word killed = find(pdf, static_cast<std::size_t>(run), "killed");
    EXPECT_NEAR(killed.x_max - killed.x_min, 6 * 6, 0.5);  // font 3: elite
  }
}

// Dark pixels of a PNG inside a box of points.
int ink(const std::string& png, double dpi, double x0, double y0, double x1, double y1, int* width,
        int* height) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  *width = cairo_image_surface_get_width(image);
  *height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const double s = dpi / 72;
  int dark = 0;
  for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s); ++y)
    for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s); ++x)
      if (data[y * stride + x * 4 + 1] < 128) ++dark;
  cairo_surface_destroy(image);
  return dark;
}

// PRNVIEW's exit code; what it wrote on standard error in `err`.
int prnview(const std::vector<std::string>& words, std::string* err = nullptr) {
  const std::string said = std::filesystem::temp_directory_path() /
                           ("prnview-err-" + std::to_string(getpid()));
  std::string command = "'" + program_path("PRNVIEW") + "'";
  for (const std::string& w : words) command += " '" + w + "'";
  command += " 2>'" + said + "'";
  const int status = std::system(command.c_str());
  if (err != nullptr) {
    std::ifstream in(said);
    *err = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(said);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A small file system of its own, mounted for a test and always unmounted.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directory(at_);
    const std::string mount = "mount -t tmpfs -o size=" + std::string(size) + " platen-small '" +
                              at_.string() + "' 2>/dev/null";
    mounted_ = geteuid() == 0 && std::system(mount.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) std::system(("umount '" + at_.string() + "'").c_str());
  }
  bool mounted() const { return mounted_; }
  // Takes all but `room` bytes of it.
  void leave(std::size_t room) const {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    filler << std::string(100 * 1024 - room, 'f');
  }
  // Its names, with no temporary file among them.
  std::string names() const {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(at_))
      all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    std::string joined;
    for (const std::string& n : all) joined += (joined.empty() ? "" : " ") + n;
    return joined;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "Platen line " + std::to_string(10000 + i) + " of the sample text\r\n";
  return text;
}

TEST_F(VirtualPrinter, PrnviewOnAFullDiskLeavesTheOldFileAndSaysWhy) {
  SmallDisk disk(directory_ / "m", "100k");
  if (!disk.mounted()) GTEST_SKIP() << "needs root and a tmpfs to fill a disk";
  const std::string capture = write_file("big.prn", numbered_lines(12000));
  const std::string pdf = (directory_ / "m" / "o.pdf").string();
  std::ofstream(pdf) << "old";
  std::string err;
  EXPECT_EQ(prnview({"--printer", "diconix", "-o", pdf, capture}, &err), 1);
  EXPECT_EQ(err, "PRNVIEW: cannot write " + pdf + ": No space left on device\n");
  std::ifstream in(pdf);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "old");
  EXPECT_EQ(disk.names(), "o.pdf");

  // PNG pages: those in place are whole, the one that did not fit is not there.
  std::filesystem::remove(pdf);
  std::string sheets;
  for (int i = 0; i < 8; ++i) sheets += numbered_lines(60) + "\f";
  const std::string pages = write_file("pages.prn", sheets);
  const std::string png = (directory_ / "m" / "p%d.png").string();
  EXPECT_EQ(prnview({"--printer", "diconix", "--dpi", "300", "-o", png, pages}, &err), 1);
  EXPECT_NE(err.find(": No space left on device\n"), std::string::npos) << err;
  for (const auto& entry : std::filesystem::directory_iterator(directory_ / "m")) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(entry.path().c_str());
    EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << entry.path();
    cairo_surface_destroy(image);
  }
  EXPECT_EQ(disk.names().find(".tmp"), std::string::npos) << disk.names();
}

TEST_F(VirtualPrinter, PdfOnAFullDiskSaysWhereTheBytesAreKept) {
  SmallDisk disk(directory_ / "m", "100k");
  if (!disk.mounted()) GTEST_SKIP() << "needs root and a tmpfs to fill a disk";
  disk.leave(8 * 1024);  // the bytes fit, their PDF with its face does not
  std::string file = write_file("letter.txt", "a letter of some lines\nsecond\nthird\n");
  Launch l = launch({file});
  const std::string pdf = (directory_ / "m" / "o.pdf").string();
  l.environment = {"LPT1=pdf:" + pdf};
  PtyProgram p(program_path("SENDINK"), l);
  std::string failure;
  ASSERT_TRUE(answer(p,
                     {{"TO PRINTER (n,Y)?", "\r"},
                      {"CHOOSE (default=5)?", "\r"},
                      {"USE DEFAULT LINE SPACING", "\r"},
                      {"LEFT MARGIN", "\r"},
                      {"MAXIMUM WIDTH OF TEXT", "\r"},
                      {"DELAY BETWEEN CHARACTERS", "\r"},
                      {"MAXIMUM NUMBER OF ROWS", "\r"},
                      {"AGAIN (from file selection) (n,y)?", "n\r"}},
                     failure))
      << failure;
  EXPECT_EQ(p.wait_exit(), 1) << p.screen_text();
  // The closing lines as written, whatever the terminal wrapped.
  std::string screen = p.screen_text();
  std::erase(screen, '\n');
  EXPECT_NE(screen.find("No space left on device"), std::string::npos) << screen;
  EXPECT_NE(screen.find("LPT1: nothing drawn into " + pdf + "; the bytes are kept in " + pdf +
                        ".prn"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("LPT1: drawn into"), std::string::npos) << screen;
  EXPECT_EQ(disk.names(), "filler o.pdf.prn");
}

// One program at a time: while SENDINK waits at a question after printing
// into the PDF, a second SENDINK finds the virtual printer busy (the fault
// dialog, status 16); once the first has ended, Enter there prints, on
// sheets of its own.
TEST_F(VirtualPrinter, TwoProgramsNeverPrintIntoOnePdfAtOnce) {
  const std::vector<std::pair<std::string, std::string>> to_the_end = {
      {"LEFT MARGIN", "\r"},
      {"MAXIMUM WIDTH OF TEXT", "\r"},
      {"DELAY BETWEEN CHARACTERS", "\r"},
      {"MAXIMUM NUMBER OF ROWS", "\r"}};
  const std::vector<std::pair<std::string, std::string>> set_up = {
      {"TO PRINTER (n,Y)?", "\r"},
      {"CHOOSE (default=5)?", "\r"},
      {"USE DEFAULT LINE SPACING", "\r"}};
  std::string failure;
  PtyProgram first(program_path("SENDINK"), launch_pdf({write_file("a.txt", "AAAA first\n")}));
  ASSERT_TRUE(answer(first, set_up, failure)) << failure;
  ASSERT_TRUE(answer(first, to_the_end, failure)) << failure;
  ASSERT_TRUE(first.wait_for_text("AGAIN (from file selection)")) << first.screen_text();

  // The second finds the printer busy: the fault dialog, until the first
  // has ended; then Enter prints.
  PtyProgram second(program_path("SENDINK"),
                    launch_pdf({write_file("b.txt", "BBBB second\n")}));
  ASSERT_TRUE(answer(second, {{"TO PRINTER (n,Y)?", "\r"}}, failure)) << failure;
  ASSERT_TRUE(second.wait_for_text("Printer is not ready, Error number 16"))
      << second.screen_text();
  first.send("n\r");
  EXPECT_EQ(first.wait_exit(), 0) << first.screen_text();
  EXPECT_NE(first.screen_text().find("LPT1: drawn into"), std::string::npos)
      << first.screen_text();
  second.send("\r");
  ASSERT_TRUE(answer(second, {{"CHOOSE (default=5)?", "\r"}, {"USE DEFAULT LINE SPACING", "\r"}},
                     failure))
      << failure;
  ASSERT_TRUE(answer(second, to_the_end, failure)) << failure;
  ASSERT_TRUE(answer(second, {{"AGAIN (from file selection) (n,y)?", "n\r"}}, failure))
      << failure;
  EXPECT_EQ(second.wait_exit(), 0) << second.screen_text();
  const PdfPages p = pages();
  ASSERT_EQ(p.size(), 2u);
  find(p, 0, "AAAA");
  find(p, 1, "BBBB");
  for (const Word& w : p[0]) EXPECT_EQ(w.text.find('B'), std::string::npos) << w.text;
}

TEST_F(VirtualPrinter, PrnviewPngPageOfACapture) {
  const std::string capture = write_file("cap.prn", "\x1b@\x1bx1HHHHHHHHHH\r\n\r\nlast\r\n");
  const std::string png = (directory_ / "page-%d.png").string();
  ASSERT_EQ(prnview({"--printer", "diconix", "--dpi", "100", "-o", png, capture}), 0);
  int width = 0, height = 0;
  const std::string first = (directory_ / "page-1.png").string();
  // Ten H at 10 cpi from 18 pt, on the baseline at 36 pt.
  EXPECT_GT(ink(first, 100, 18, 28, 90, 36, &width, &height), 300);
  EXPECT_EQ(width, 850);
  EXPECT_EQ(height, 1100);
  EXPECT_EQ(ink(first, 100, 95, 20, 600, 44, &width, &height), 0);  // nothing after them
  EXPECT_EQ(ink(first, 100, 18, 40, 300, 49, &width, &height), 0);  // the empty line
  EXPECT_GT(ink(first, 100, 18, 52, 50, 60, &width, &height), 50);  // "last"
  EXPECT_FALSE(std::filesystem::exists(directory_ / "page-2.png"));
}

TEST_F(VirtualPrinter, PrnviewTakesBadInputAndWritesAValidPdf) {
  std::mt19937 random(7);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::pair<const char*, std::string> inputs[] = {
      {"random bytes", noise},
      {"cut inside a sequence", "text\r\n\x1b(s16."},
      {"cut after ESC", "text\x1b"},
      {"empty", ""},
  };
  for (const char* printer : {"gabriele", "diconix", "daisy", "deskjet"}) {
    for (const auto& [what, bytes] : inputs) {
      SCOPED_TRACE(std::string(printer) + ": " + what);
      const std::string in = write_file("in.prn", bytes);
      const std::string out = (directory_ / "bad.pdf").string();
      ASSERT_EQ(prnview({"--printer", printer, "-o", out, in}), 0);
      EXPECT_GE(pdf_words(out).size(), 1u);
    }
  }
}

}  // namespace
}  // namespace e2e
