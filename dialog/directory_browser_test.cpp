/*
 * Tests the browser with scripted keys and captured screen rows. browse feeds a key script, runs
 * browse_directory until the closing "0" and returns every row written. The cases cover layout and
 * marks, the highlighted explanation, row and page breaks, streaming of the first page, empty
 * listings, mask expansion, the remembered mask, volume labels, and split_mask called directly.
 * kSpace is the free-space tail expected for drive C in these tests.
 */
#include "dialog/directory_browser.h"

#include "dialog/dialog_test_support.h"

namespace dialog {
namespace {

struct BrowserTest : DialogTest {
  static constexpr const char* kExplanation =
      "Enter a directory mask, e.g. *.* (Enter 0 to exit directory)";
  static constexpr const char* kSpace = ", 1234944 bytes free of 21309440 on C:";

  // Files f000.txt, f001.txt, ... in home/ann/<folder>.
  void files(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
      // Dropping the first digit of 1000 + i gives a three-digit, zero-padded number, so i = 7
      // yields "007" and the files list in order as F000.TXT, F001.TXT and so on.
      std::string number = std::to_string(1000 + i).substr(1);
      tree.file("home/ann/" + folder + "/f" + number + ".txt");
    }
  }
  // The script has to end with "0\r", or the browser goes on reading keys. The returned rows
  // include both prompts and their echoes.
  std::vector<std::string> browse(const std::string& script) {
    keys(script);
    browse_directory(session);
    return rows();
  }
};

// The read-only notes.txt gets r, and the dot file shows under a short name with the hidden mark.
// The dot entries "." and ".." count as directories, which gives 3 files and 2 directories.
TEST_F(BrowserTest, ListingLayoutAndMarks) {
  tree.file("home/ann/texts/LETTER.TXT");
  tree.file("home/ann/texts/notes.txt");
  tree.set_mode("home/ann/texts/notes.txt", 0444);
  tree.file("home/ann/texts/.old");
  EXPECT_EQ(browse("texts\\\r0\r"),
            (std::vector<std::string>{
                kExplanation, "? texts\\", "Directory using mask C:\\HOME\\ANN\\TEXTS\\*.*",
                ".d             ..d            LETTER.TXT     NOTES.TXTr     OLD~1h",
                std::string("   3 files, 2 directories") + kSpace, kExplanation, "? 0"}));
  // The row of entries ends with the blanks of its fifth column.
  EXPECT_EQ(console.screen().character_at(75, 4), ' ');
  // Columns count from 1, so column 75 is the last padding blank of the fifth entry. The check
  // shows the padding is actually written, with attribute 0x0E.
  EXPECT_EQ(console.screen().attribute_at(75, 4), 0x0E);
}

TEST_F(BrowserTest, ExplanationRowHighlightsEnterZero) {
  browse("0\r");
  std::string attributes;
  // The 34-character lead-in "Enter a directory mask, e.g. *.* (" fills columns 1 to 34. The 8
  // characters "Enter 0 " therefore take columns 35 to 42, which are the eight H's in the pattern.
  for (int column = 33; column <= 44; ++column)
    attributes += console.screen().attribute_at(column, 1) == 0x20 ? 'H' : 'n';
  // "*.* (Enter 0 to": the words "Enter 0 " stand out.
  EXPECT_EQ(attributes, "nnHHHHHHHHnn");
  // After "Enter 0 " the normal colours are set again, so the console ends on the same attribute
  // as the padding checked in the layout test.
  EXPECT_EQ(console.attribute(), 0x0E);
}

// A hidden, read-only directory gets all three marks, still in the order d, h, r, and counts only
// as a directory.
TEST_F(BrowserTest, MarksInTheOrderDHR) {
  tree.directory("home/ann/box/.cache");
  tree.set_mode("home/ann/box/.cache", 0555);
  std::vector<std::string> shown = browse("box\\\r0\r");
  EXPECT_EQ(shown[3], ".d             ..d            CACHE~1dhr");
  EXPECT_EQ(shown[4], std::string("   0 files, 3 directories") + kSpace);
}

// The entries are placed straight on the drive. The label entry is neither listed nor counted, and
// a directory with the system bit still counts as a directory, which gives 2 files and 1 directory
// with no dot entries.
TEST_F(BrowserTest, LabelsAreSkippedAndSystemAndArchiveGiveNoMark) {
  using namespace platform;
  auto entry = [](const char* name, int attributes) {
    DosDirEntry found;
    found.name = name;
    found.attributes = static_cast<uint8_t>(attributes);
    return found;
  };
  drive.entries = std::vector<DosDirEntry>{
      entry("DISK", kAttrVolumeLabel),
      entry("IO.SYS", kAttrSystem | kAttrHidden | kAttrReadOnly),
      entry("COMMAND.COM", kAttrArchive),
      entry("DOS", kAttrDirectory | kAttrSystem),
  };
  std::vector<std::string> shown = browse("\r0\r");
  EXPECT_EQ(shown[3], "IO.SYShr       COMMAND.COM    DOSd");
  EXPECT_EQ(shown[4], std::string("   2 files, 1 directories") + kSpace);
}

// Each case adds the two dot entries to its files. 3 files make 5 entries in one row, 8 make 10 in
// two rows, and 77 make 79 in 16 rows with no stop. 78 make exactly 80, so the stop comes after
// the last entry, and its dropped answer "xyz" stays echoed on the stop row.
TEST_F(BrowserTest, RowAndPageBoundaries) {
  struct Case {
    int files;  // plus "." and ".."
    int entry_rows;
    bool asks_to_continue;
  } cases[] = {{3, 1, false}, {8, 2, false}, {77, 16, false}, {78, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    console.set_text_mode(3);
    std::string folder = "n" + std::to_string(c.files);
    files(folder, c.files);
    std::vector<std::string> shown =
        browse(folder + "\\\r" + (c.asks_to_continue ? "xyz\r" : "") + "0\r");
    // The counts row follows the explanation, the echoed mask, the mask row and the entry rows,
    // which puts it at index 3 plus the number of entry rows.
    size_t counts_row = 3 + static_cast<size_t>(c.entry_rows);
    if (c.asks_to_continue) {
      EXPECT_EQ(shown[counts_row], "Return to continue xyz");
      ++counts_row;
    }
    char counts[64];
    std::snprintf(counts, sizeof counts, "%4d files, 2 directories", c.files);
    ASSERT_GT(shown.size(), counts_row);
    EXPECT_EQ(shown[counts_row], counts + std::string(kSpace));
    size_t last_entry_row = 2 + static_cast<size_t>(c.entry_rows);
    // With several rows, the last row holds only numbered files. A single row starts with the "."
    // entry.
    EXPECT_EQ(shown[last_entry_row].substr(0, 2), c.entry_rows == 1 ? ".d" : "F0");
    EXPECT_EQ(shown[counts_row + 1], kExplanation);
  }
}

// A page is shown as its entries are looked at, not after the whole
// folder was: at the first stop only the first page's entries are taken.
TEST_F(BrowserTest, FirstPageShowsBeforeTheRestIsLookedAt) {
  // The script ends after the folder name, so the key read at the stop throws ScriptEnded.
  // entries_taken counts the entries the drive handed to the search before that point.
  files("many", 500);
  keys("many\\\r");
  EXPECT_THROW(browse_directory(session), platform::ScriptEnded);
  EXPECT_EQ(rows().back(), "Return to continue");
  EXPECT_EQ(drive.entries_taken, 80);
}

// An unmatched mask prints no entry rows and no blank line, only the counts. Drive A has no space
// figures, so its counts row ends there. A directory that does not exist still gives zero counts
// along with drive C's space.
TEST_F(BrowserTest, NothingToList) {
  tree.file("home/ann/a.txt");
  EXPECT_EQ(browse("*.doc\r0\r"),
            (std::vector<std::string>{
                kExplanation, "? *.doc", "Directory using mask C:\\HOME\\ANN\\*.DOC",
                std::string("   0 files, 0 directories") + kSpace, kExplanation, "? 0"}));
  console.set_text_mode(3);
  EXPECT_EQ(browse("a:\r0\r"),
            (std::vector<std::string>{kExplanation, "? a:", "Directory using mask A:\\*.*",
                                      "   0 files, 0 directories", kExplanation, "? 0"}));
  console.set_text_mode(3);
  EXPECT_EQ(browse("nowhere\\\r0\r")[3], std::string("   0 files, 0 directories") + kSpace);
}

// The spread-out " * . t x t " lists as *.TXT. "sub" without a backslash lists the entry SUB
// itself, not its contents. "c:" alone means C's current directory, and ".." moves up to the
// parent.
TEST_F(BrowserTest, MasksAndTheirDirectories) {
  tree.file("home/ann/a.txt");
  tree.file("home/ann/b.doc");
  tree.directory("home/ann/sub");
  struct Case {
    std::string answer;
    std::string mask_row;
    std::string first_entries;
  } cases[] = {
      {"", "Directory using mask C:\\HOME\\ANN\\*.*",
       ".d             ..d            A.TXT          B.DOC          SUBd"},
      {"*.txt", "Directory using mask C:\\HOME\\ANN\\*.TXT", "A.TXT"},
      {" * . t x t ", "Directory using mask C:\\HOME\\ANN\\*.TXT", "A.TXT"},
      {"sub", "Directory using mask C:\\HOME\\ANN\\SUB", "SUBd"},
      {"sub\\", "Directory using mask C:\\HOME\\ANN\\SUB\\*.*", ".d             ..d"},
      {"..", "Directory using mask C:\\HOME\\*.*", ".d             ..d            ANNd"},
      {"c:", "Directory using mask C:\\HOME\\ANN\\*.*",
       ".d             ..d            A.TXT          B.DOC          SUBd"},
      {"\\", "Directory using mask C:\\*.*", "HOMEd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    console.set_text_mode(3);
    std::vector<std::string> shown = browse(c.answer + "\r0\r");
    EXPECT_EQ(shown[2], c.mask_row);
    EXPECT_EQ(shown[3], c.first_entries);
  }
}

TEST_F(BrowserTest, RememberedMask) {
  // Up recalls the answer as typed, leading blank included, even though the listing used the
  // stripped mask.
  browse(" *.txt\r" + kUpKey + "\r0\r");
  EXPECT_EQ(row(6), "?  *.txt");  // Up brings the mask back as typed
  EXPECT_EQ(session.remembered_mask, " *.txt");

  // "0" ends without being remembered; " 0 " ends too but is remembered.
  console.set_text_mode(3);
  browse("0\r");
  EXPECT_EQ(session.remembered_mask, " *.txt");
  console.set_text_mode(3);
  // " 0 " ends at once, with only the explanation and the echo as rows, yet it is remembered with
  // its blanks.
  EXPECT_EQ(browse(" 0 \r").size(), 2u);
  EXPECT_EQ(session.remembered_mask, " 0 ");
}

TEST_F(BrowserTest, VolumeLabel) {
  drive.label = "PRINTERD.ISK";
  std::vector<std::string> shown = browse("\\\r0\r");
  EXPECT_EQ(shown[2], "Volume in drive C is PRINTERDISK  (d=directory, h=hidden, r=readonly)");
  EXPECT_EQ(shown[3], "Directory using mask C:\\*.*");
}

// These cases call split_mask outside the browser loop. "SUB" without a backslash stays a name in
// the current directory, while "SUB\" becomes the directory with "*.*".
TEST_F(BrowserTest, SplitMask) {
  struct Case {
    const char* mask;
    const char* directory;
    const char* name;
  } cases[] = {
      {"", "C:\\HOME\\ANN\\", "*.*"},        {"A:", "A:\\", "*.*"},
      {"*.TXT", "C:\\HOME\\ANN\\", "*.TXT"}, {"SUB\\", "C:\\HOME\\ANN\\SUB\\", "*.*"},
      {"SUB", "C:\\HOME\\ANN\\", "SUB"},     {"C:\\X\\Y.Z", "C:\\X\\", "Y.Z"},
  };
  for (const Case& c : cases) {
    MaskParts parts = split_mask(session, c.mask);
    EXPECT_EQ(parts.directory, c.directory) << c.mask;
    EXPECT_EQ(parts.name, c.name) << c.mask;
  }
}

}  // namespace
}  // namespace dialog
