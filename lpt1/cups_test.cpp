/*
 * Tests, table by table, how a CUPS queue's state becomes the status byte a DOS program reads, and
 * the plain choices made from a printer's IPP answer: the raw format, the sheet format, the raster
 * resolution, the paper and a PWG media name's size. Each table row carries its own expectation,
 * and the row's name or inputs are printed when a check fails.
 */
#include "lpt1/cups.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// One row of the queue table: its name is printed on failure, and `expected` is the status byte
// the queue must give.
struct QueueCase {
  const char* name = "";
  QueueState queue;
  uint8_t expected = 0;
};

// Builds a queue that answered and knows the printer, so that only the state (the rows use 3, 4
// and 5 for idle, processing and stopped), accepting and reasons vary between rows.
QueueState queue_with(int state, bool accepting, std::vector<std::string> reasons) {
  QueueState queue;
  queue.reachable = true;
  queue.exists = true;
  queue.printer_state = state;
  queue.accepting = accepting;
  queue.reasons = std::move(reasons);
  return queue;
}

TEST(BiosStatusFromQueue, Table) {
  // `unreachable` keeps every default, and `missing` differs only by having answered; both rows
  // expect kQueueUnreachable.
  QueueState unreachable;
  QueueState missing;
  missing.reachable = true;
  // The rows pin the precedence: a paper reason gives out-of-paper even on a stopped queue;
  // stopped, not accepting or a known reason gives not-ready; other reasons leave it ready. A
  // reason counts only as a whole known name, so "offline-something" stays ready.
  const QueueCase cases[] = {
      {"idle", queue_with(3, true, {}), kQueueReady},
      {"processing", queue_with(4, true, {}), kQueueReady},
      {"stopped", queue_with(5, true, {"paused"}), kQueueNotReady},
      {"stopped without a reason", queue_with(5, true, {}), kQueueNotReady},
      {"not accepting", queue_with(3, false, {}), kQueueNotReady},
      {"offline", queue_with(4, true, {"offline-report"}), kQueueNotReady},
      {"paused", queue_with(3, true, {"paused"}), kQueueNotReady},
      {"connecting", queue_with(4, true, {"connecting-to-device"}), kQueueNotReady},
      {"shutdown", queue_with(3, true, {"shutdown"}), kQueueNotReady},
      {"media empty", queue_with(4, true, {"media-empty-error"}), kQueueOutOfPaper},
      {"media empty warning", queue_with(4, true, {"media-empty-warning"}), kQueueOutOfPaper},
      {"media needed", queue_with(4, true, {"media-needed"}), kQueueOutOfPaper},
      {"media empty while stopped", queue_with(5, true, {"paused", "media-empty"}),
       kQueueOutOfPaper},
      {"other reasons",
       queue_with(4, true, {"toner-low-warning", "cups-waiting-for-job-completed"}), kQueueReady},
      {"a reason that only starts alike", queue_with(3, true, {"offline-something"}), kQueueReady},
      {"server unreachable", unreachable, kQueueUnreachable},
      {"no such queue", missing, kQueueUnreachable},
  };
  // The row's name after `<<` tells which row failed.
  for (const QueueCase& c : cases) EXPECT_EQ(bios_status_from_queue(c.queue), c.expected) << c.name;
}

// The programs' rule: not ready when selected or I/O error is set and
// not-busy is clear.
TEST(BiosStatusFromQueue, OnlyReadyCountsAsReady) {
  // 0x18 holds the selected and I/O error bits and 0x80 the not-busy bit of the rule above.
  auto not_ready = [](uint8_t s) { return (s & 0x18) != 0 && (s & 0x80) == 0; };
  EXPECT_FALSE(not_ready(kQueueReady));
  // Each fault status must stop such a program, so kQueueReady is the only byte that lets it
  // print.
  for (uint8_t status : {kQueueNotReady, kQueueOutOfPaper, kQueueUnreachable})
    EXPECT_TRUE(not_ready(status)) << int{status};
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Octet-stream is listed in every non-empty row yet never chosen. Vnd.cups-raw wins over PCL. The
// PCL type is matched regardless of case but returned in its usual spelling. Diconix has no
// language type, so PCL alone gives nothing.
TEST(ChooseRawFormat, NeverOctetStream) {
  const struct {
    std::vector<std::string> formats;
    const char* emulation;
    std::optional<std::string> expected;
  } cases[] = {
      {{"application/octet-stream", "application/vnd.cups-raw", "application/pdf"},
       "diconix",
       "application/vnd.cups-raw"},
      {{"application/octet-stream", "application/vnd.hp-PCL"}, "deskjet", "application/vnd.hp-PCL"},
      {{"application/octet-stream", "Application/VND.HP-pcl"}, "deskjet", "application/vnd.hp-PCL"},
      {{"application/octet-stream", "application/vnd.hp-PCL"}, "diconix", std::nullopt},
      {{"application/octet-stream", "application/pdf", "image/pwg-raster"}, "deskjet",
       std::nullopt},
      {{}, "gabriele", std::nullopt},
  };
  // join_words lists the formats in the failure message, such as "a, b".
  for (const auto& c : cases)
    EXPECT_EQ(choose_raw_format(c.formats, c.emulation), c.expected)
        << join_words(c.formats) << " for " << c.emulation;
}

// PDF wins even when PWG raster is listed first, so the order of the list does not matter.
TEST(ChooseSheetFormat, PdfElsePwgRaster) {
  EXPECT_EQ(choose_sheet_format({"image/pwg-raster", "application/pdf"}), "application/pdf");
  EXPECT_EQ(choose_sheet_format({"application/octet-stream", "image/pwg-raster"}),
            "image/pwg-raster");
  EXPECT_EQ(choose_sheet_format({"application/octet-stream", "image/jpeg"}), std::nullopt);
}

// {150, 600}: 150 is 150 away from 300 and 600 is 300 away, so 150. {200, 400}: both are 100 away,
// and the larger wins. An empty list gives 300.
TEST(ChooseRasterDpi, ThreeHundredOrTheNearest) {
  EXPECT_EQ(choose_raster_dpi({600, 300}), 300);
  EXPECT_EQ(choose_raster_dpi({150, 600}), 150);
  EXPECT_EQ(choose_raster_dpi({200, 400}), 400);
  EXPECT_EQ(choose_raster_dpi({}), 300);
}

// The system paper is chosen wherever it is listed, whatever the default. "legal" is not a4, so it
// maps to letter. An unlisted system paper falls back to the printer's default with is_system
// false. A printer listing nothing keeps the system paper.
TEST(ChooseMedia, TheSystemPaperWhereThePrinterHasIt) {
  const std::vector<std::string> both = {"na_letter_8.5x11in", "iso_a4_210x297mm"};
  const struct {
    const char* system;
    std::vector<std::string> supported;
    const char* media_default;
    const char* name;
    bool is_system;
    // A4 is 210 × 72 / 25.4 ≈ 595.28 by 297 × 72 / 25.4 ≈ 841.89 points; A5 is 148 mm ≈ 419.53 by
    // 210 mm ≈ 595.28.
    double width_pt, height_pt;
  } cases[] = {
      {"a4", both, "na_letter_8.5x11in", "iso_a4_210x297mm", true, 595.28, 841.89},
      {"letter", both, "iso_a4_210x297mm", "na_letter_8.5x11in", true, 612, 792},
      {"legal", both, "iso_a4_210x297mm", "na_letter_8.5x11in", true, 612, 792},
      {"a4", {"na_letter_8.5x11in"}, "na_letter_8.5x11in", "na_letter_8.5x11in", false, 612, 792},
      {"letter", {"iso_a5_148x210mm"}, "iso_a5_148x210mm", "iso_a5_148x210mm", false, 419.53,
       595.28},
      {"a4", {}, "", "iso_a4_210x297mm", true, 595.28, 841.89},
  };
  for (const auto& c : cases) {
    MediaChoice media = choose_media(c.system, c.supported, c.media_default);
    EXPECT_EQ(media.name, c.name) << c.system << " / " << join_words(c.supported);
    EXPECT_EQ(media.is_system_paper, c.is_system) << c.system;
    // A tolerance of 0.01 point matches the rounded sizes in the table.
    EXPECT_NEAR(media.width_pt, c.width_pt, 0.01) << c.name;
    EXPECT_NEAR(media.height_pt, c.height_pt, 0.01) << c.name;
  }
}

TEST(PwgMediaSize, NamesWithAndWithoutASize) {
  double w = 0, h = 0;
  // Legal is 8.5 × 72 = 612 by 14 × 72 = 1008 points.
  EXPECT_TRUE(pwg_media_size("na_legal_8.5x14in", &w, &h));
  EXPECT_DOUBLE_EQ(w, 612);
  EXPECT_DOUBLE_EQ(h, 1008);
  // An empty name, "custom" and "iso_a4_210x297" have no unit; "x_0x5mm" has a zero width;
  // "a_12mm" has no `x`.
  for (const char* bad : {"", "custom", "iso_a4_210x297", "x_0x5mm", "a_12mm"})
    EXPECT_FALSE(pwg_media_size(bad, &w, &h)) << bad;
}

}  // namespace
}  // namespace platform
