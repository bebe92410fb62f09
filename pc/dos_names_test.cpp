/*
 * Checks the host-free DOS naming rules against tables of expected results. It covers 8.3 names
 * and ~N aliases from dos_names_of, the base shortening as alias numbers grow, uniqueness over a
 * large folder, names kept across a rename pass with dos_names_kept_into, mask matching, and
 * full-path expansion against a fixed set of current directories. Each table case is checked on
 * its own, with the case traced on failure.
 */
#include "pc/dos_names.h"

#include <gtest/gtest.h>

#include <set>

namespace pc {
namespace {

TEST(DosNames, ShortNamesAndAliases) {
  struct Case {
    std::vector<std::string> host;
    std::vector<std::string> dos;
  } cases[] = {
      {{"readme.txt", "Notes.Md", "A"}, {"README.TXT", "NOTES.MD", "A"}},
      {{"my-report-2024.txt"}, {"MY-REP~1.TXT"}},
      {{"my-report-2024.txt", "my-report-2025.txt", "my-rep.txt"},
       {"MY-REP~1.TXT", "MY-REP~2.TXT", "MY-REP.TXT"}},
      // Numbered by host name order, whatever the order given.
      {{"longname-b.txt", "longname-a.txt"}, {"LONGNA~2.TXT", "LONGNA~1.TXT"}},
      {{"a.b.c"}, {"AB~1.C"}},
      {{"my letter.text"}, {"MYLETT~1.TEX"}},
      {{".bashrc", ".ssh"}, {"BASHRC~1", "SSH~1"}},
      {{"trailing."}, {"TRAILI~1"}},
      {{"pl+us.txt"}, {"PL_US~1.TXT"}},
      {{"\xC3\xA4iti.txt"}, {"_ITI~1.TXT"}},
      // Case duplicates both get aliases; upper case sorts first.
      {{"readme.txt", "README.TXT"}, {"README~2.TXT", "README~1.TXT"}},
      // An alias never takes a name a real entry already has.
      {{"MY-REP~1.TXT", "my-report-2024.txt"}, {"MY-REP~1.TXT", "MY-REP~2.TXT"}},
      {{"toolongname"}, {"TOOLON~1"}},
  };
  for (const Case& c : cases) {
    // The first host name labels the case, so a failing row can be told apart.
    SCOPED_TRACE(c.host[0]);
    EXPECT_EQ(dos_names_of(c.host), c.dos);
  }
}

// The base keeps 7 minus the digits of the number: "~9" leaves LONGNA (6), while "~10" and "~11"
// leave LONGN (5), so every alias stays 8 characters.
TEST(DosNames, TenAndMoreCollisionsShortenTheBase) {
  std::vector<std::string> host;
  for (int i = 0; i < 11; ++i) host.push_back("longname-" + std::string(1, char('a' + i)) + ".txt");
  std::vector<std::string> dos = dos_names_of(host);
  EXPECT_EQ(dos[8], "LONGNA~9.TXT");
  EXPECT_EQ(dos[9], "LONGN~10.TXT");
  EXPECT_EQ(dos[10], "LONGN~11.TXT");
}

// The extension is cut to JPE, and entry 19999 gets number 20000, whose five digits leave only
// "IM" of the base. The set size shows that no two of the 20000 aliases are equal.
TEST(DosNames, ManySimilarNames) {
  std::vector<std::string> host;
  for (int i = 0; i < 20000; ++i) host.push_back("image-" + std::to_string(100000 + i) + ".jpeg");
  std::vector<std::string> dos = dos_names_of(host);
  EXPECT_EQ(dos[0], "IMAGE-~1.JPE");
  EXPECT_EQ(dos[19999], "IM~20000.JPE");
  EXPECT_EQ(std::set<std::string>(dos.begin(), dos.end()).size(), host.size());
}

// Builds a DosName from literal text, which callers keep within the 12 characters of
// DosName::text.
DosName dos_name_of(std::string_view text) {
  DosName name;
  name.size = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), name.text);
  return name;
}

// Entry a is unnamed and LONGNA~1 is kept by b, while ~2 is retired, so a gets ~3 and the renamed
// c gets the next free number, ~4. X.TXT is retired, so x.txt falls back to X~1.TXT, and y keeps
// Y.TXT.
TEST(DosNames, NamesKeptAndHeldBack) {
  std::vector<std::string> host = {"longname-a.txt", "longname-b.txt", "longname-c.txt", "x.txt",
                                   "y.txt"};
  // b and c both claim ~1: c, the later, is named afresh.
  std::vector<DosName> names = {
      {}, dos_name_of("LONGNA~1.TXT"), dos_name_of("LONGNA~1.TXT"), {}, dos_name_of("Y.TXT")};
  std::vector<DosName> retired = {dos_name_of("LONGNA~2.TXT"), dos_name_of("X.TXT")};
  dos_names_kept_into(
      host.size(), [&](size_t i) -> std::string_view { return host[i]; }, names, retired);
  std::vector<std::string> dos;
  for (const DosName& name : names) dos.emplace_back(name.view());
  EXPECT_EQ(dos, (std::vector<std::string>{"LONGNA~3.TXT", "LONGNA~1.TXT", "LONGNA~4.TXT",
                                           "X~1.TXT", "Y.TXT"}));
}

// "A?" matches "A" because "?" also matches the blank padding. "*" with no dot matches only names
// without an extension, and in "L*R.TXT" the star fills the name field, so the R is never
// compared.
TEST(DosNames, Masks) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"LETTER.TXT", "*.*", true},
      {"OLD", "*.*", true},
      {".", "*.*", true},
      {"..", "*.*", true},
      {"LETTER.TXT", "*.TXT", true},
      {"OLD", "*.TXT", false},
      {".", "*.TXT", false},
      {"LETTER.TXT", "*.txt", true},
      {"OLD", "*", true},
      {"LETTER.TXT", "*", false},
      {"AB", "A?", true},
      {"A", "A?", true},
      {"ABC", "A?", false},
      {"LETTER.TXT", "L*R.TXT", true},
      {"SUB", "SUB", true},
      {"SUBX", "SUB", false},
      {"NOTES.TXT", "NOTES.TX?", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_mask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

// Drive C's current directory is C:\HOME\ANN and every other drive sits at its root. Excess ".."
// stops at the root, and a trailing dot is dropped from each component ("sub.\x." becomes SUB\X).
TEST(DosNames, FullPathExpansion) {
  auto current = [](char drive) {
    return drive == 'C' ? std::string("C:\\HOME\\ANN") : std::string(1, drive) + ":\\";
  };
  struct Case {
    const char* name;
    const char* full;
  } cases[] = {
      {"letter.txt", "C:\\HOME\\ANN\\LETTER.TXT"},
      {"\\autoexec.bat", "C:\\AUTOEXEC.BAT"},
      {"c:letter.txt", "C:\\HOME\\ANN\\LETTER.TXT"},
      {"..\\bob\\x.txt", "C:\\HOME\\BOB\\X.TXT"},
      {".\\x.txt", "C:\\HOME\\ANN\\X.TXT"},
      {"..\\..\\..\\..\\x", "C:\\X"},
      {"sub/x.txt", "C:\\HOME\\ANN\\SUB\\X.TXT"},
      {"", "C:\\HOME\\ANN\\"},
      {"c:", "C:\\HOME\\ANN\\"},
      {"a:", "A:\\"},
      {"a:x.txt", "A:\\X.TXT"},
      {"sub\\", "C:\\HOME\\ANN\\SUB\\"},
      {"sub", "C:\\HOME\\ANN\\SUB"},
      {"..", "C:\\HOME\\"},
      {".", "C:\\HOME\\ANN\\"},
      {"\\", "C:\\"},
      {"c:\\..", "C:\\"},
      {"*.txt", "C:\\HOME\\ANN\\*.TXT"},
      {"sub\\\\x", "C:\\HOME\\ANN\\SUB\\X"},
      {"readme.", "C:\\HOME\\ANN\\README"},
      {"sub.\\x.", "C:\\HOME\\ANN\\SUB\\X"},
      {"*.", "C:\\HOME\\ANN\\*"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand_dos_path(c.name, 'C', current), c.full) << '"' << c.name << '"';
}

}  // namespace
}  // namespace pc
