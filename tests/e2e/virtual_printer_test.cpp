// The virtual printer end to end: the real SENDINK, SENDWHL, SENDBUB and
// TUNEDJ print into LPT1=pdf:, and poppler reads the PDF back: the text is
// there, on the right sheets, at the pitch and line spacing the chosen font
// and spacing demand (within 0.5 pt). A second run adds its pages; a run
// ended by SIGTERM still leaves a whole PDF. PRNVIEW draws a capture as
// PNG with ink where the text stands, and takes bad input without harm.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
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

  // The second run: a form feed ends the first sheet, the next test page
  // goes on a sheet of its own after it.
  {
    auto program = start();
    choose(*program, "t", "Print Test", 2);  // "Formfeed"
    choose(*program, "t", "Print Test", 0);
    program->send(keys::alt('x'));
    EXPECT_EQ(program->wait_exit(), 0) << program->screen_text();
  }
  p = pages();
  ASSERT_EQ(p.size(), 2u);
  find(p, 1, std::string(66, '.'));
}

TEST_F(VirtualPrinter, SigtermLeavesAWholePdf) {
  std::string file = write_file("letter.txt", "killed after this line\n");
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
  p.kill(SIGTERM);
  EXPECT_EQ(p.wait_exit(), 128 + SIGTERM);
  const PdfPages pdf = pages();
  ASSERT_EQ(pdf.size(), 1u);
  const Word killed = find(pdf, 0, "killed");
  EXPECT_NEAR(killed.x_max - killed.x_min, 6 * 6, 0.5);  // font 3: elite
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

int prnview(const std::vector<std::string>& words) {
  std::string command = "'" + program_path("PRNVIEW") + "'";
  for (const std::string& w : words) command += " '" + w + "'";
  command += " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
