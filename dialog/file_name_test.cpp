/*
 * Tests the name checks directly and enter_file_name with scripted keys over a fake file tree.
 * Each check case must print exactly its message on row 1, move the cursor to row 2 only when
 * refused, and never beep. The enter cases cover names that are found, refused names asked again,
 * a command-line name, a missing file with the DIRECTORY question, and Ctrl-C at the prompt.
 */
#include "dialog/file_name.h"

#include "dialog/dialog_test_support.h"

namespace dialog {
namespace {

using FileNameTest = DialogTest;

TEST_F(FileNameTest, CheckFileNameMessages) {
  struct Case {
    std::string name;
    std::string message;  // empty: accepted
  } cases[] = {
      {"", "NO FILENAME"},
      {"a:", "NO FILENAME"},
      {"texts\\", "NO FILENAME"},
      {"my file.txt", "CHARACTER   NOT ALLOWED IN FILENAME my file.txt"},
      {"*.txt", "CHARACTER * NOT ALLOWED IN FILENAME *.txt"},
      {"a?b*.txt", "CHARACTER ? NOT ALLOWED IN FILENAME a?b*.txt"},
      {"a/b", "CHARACTER / NOT ALLOWED IN FILENAME a/b"},
      {"a+b", "CHARACTER + NOT ALLOWED IN FILENAME a+b"},
      {"a\x7f", "CHARACTER \x7f NOT ALLOWED IN FILENAME a\x7f"},
      {"letter.text", "EXTENSION MUST NOT EXCEED THREE CHARACTERS"},
      {"abcdefghi.txt", "FILENAME abcdefghi.txt TOO LONG"},
      {"abcdefghi", "FILENAME abcdefghi TOO LONG"},
      {"abcd.efgh.txt", "FILENAME abcd.efgh.txt TOO LONG"},
      {".", "FILENAME . ILLEGAL"},
      {"..", "FILENAME .. ILLEGAL"},
      {"CloCk$", "FILENAME CloCk$ ILLEGAL"},
      // Where several tests fail, the first in order speaks.
      {"a*\\", "NO FILENAME"},
      {"my file.text", "CHARACTER   NOT ALLOWED IN FILENAME my file.text"},
      {"abcdefghi*", "CHARACTER * NOT ALLOWED IN FILENAME abcdefghi*"},
      {"abcdefghi.text", "EXTENSION MUST NOT EXCEED THREE CHARACTERS"},
      {"clock$.text", "EXTENSION MUST NOT EXCEED THREE CHARACTERS"},
      // Accepted: only the last part is measured; earlier dots belong to the base.
      {"a.b.c", ""},
      {"12345678.123", ""},
      {"longdirectoryname.text\\a.txt", ""},
      {"c:\\texts\\letter.txt", ""},
      {"\x84iti.txt", ""},
      {"con", ""},
      {"sub\\..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.set_text_mode(3);
    EXPECT_EQ(check_file_name(console, c.name), c.message.empty());
    EXPECT_EQ(row(1), c.message);
    // An accepted name writes nothing, so the cursor stays on row 1. A refusal's line end moves it
    // to row 2.
    EXPECT_EQ(console.where_y(), c.message.empty() ? 1 : 2);
    EXPECT_EQ(fake.terminal.bells, 0);
  }
}

// Tries all 256 codes and compares the refused set with the expected one, sorted as unsigned
// bytes, so that "\x7f\xff" comes after the printable signs whether or not char is signed.
TEST_F(FileNameTest, AllowedCharacters) {
  std::string refused;
  for (int code = 0; code < 256; ++code)
    if (!is_file_name_character(static_cast<uint8_t>(code))) refused.push_back(char(code));
  std::string expected;
  for (int code = 0; code <= 32; ++code) expected.push_back(char(code));
  expected += "\"*+,/;<=>?[]^|\x7f\xff";
  std::sort(expected.begin(), expected.end(),
            [](char a, char b) { return uint8_t(a) < uint8_t(b); });
  EXPECT_EQ(refused, expected);
}

TEST_F(FileNameTest, DeviceNamesAndLowerCase) {
  for (const char* name : {"con", "Lpt1", "aux", "PRN", "nul", "COM4", "clock$"})
    EXPECT_TRUE(is_device_name(name)) << name;
  for (const char* name : {"A:CON", "CON.TXT", "LPT5", "", "CONX"})
    EXPECT_FALSE(is_device_name(name)) << name;
  // Only ASCII letters are lowered; 0x8E passes through unchanged.
  EXPECT_EQ(lower_case("C:\\TEXTS\\A\x8E.TXT"), "c:\\texts\\a\x8E.txt");
}

// locked.txt is read-only and still found, texts is a directory, and readme has no extension.
struct EnterFileNameTest : DialogTest {
  EnterFileNameTest() {
    tree.file("home/ann/letter.txt");
    tree.file("home/ann/my-report-2024.txt");
    tree.file("home/ann/locked.txt");
    tree.set_mode("home/ann/locked.txt", 0444);
    tree.directory("home/ann/texts");
    tree.file("home/ann/readme");
  }
  struct Outcome {
    bool found = false;
    std::string name;
  };
  // `given` is taken by value and handed to enter_file_name, so the outcome carries the name left
  // in it.
  Outcome enter(std::string given = "") {
    bool found = enter_file_name(session, given);
    return Outcome{found, given};
  }
};

// "my-rep~1.txt" reaches the long-named report through its short name. The remembered name is
// always the text as typed.
TEST_F(EnterFileNameTest, NamesThatAreFound) {
  struct Case {
    std::string typed;
    std::string path;
  } cases[] = {
      {"letter.txt", "c:\\home\\ann\\letter.txt"},
      {"LETTER.TXT", "c:\\home\\ann\\letter.txt"},
      {"my-rep~1.txt", "c:\\home\\ann\\my-rep~1.txt"},
      {"locked.txt", "c:\\home\\ann\\locked.txt"},
      {"texts\\..\\letter.txt", "c:\\home\\ann\\letter.txt"},
      {"c:\\home\\ann\\letter.txt", "c:\\home\\ann\\letter.txt"},
      {"readme.", "c:\\home\\ann\\readme"},  // an empty extension is none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    console.set_text_mode(3);
    keys(c.typed + "\r");
    Outcome outcome = enter();
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.name, c.path);
    EXPECT_EQ(rows(), std::vector<std::string>{"INPUT FILE NAME? " + c.typed});
    EXPECT_EQ(session.remembered_file_name, c.typed);
  }
}

// Each refusal beeps once: the empty name, the device "con", and the too-long name twice, which
// makes 4 bells.
TEST_F(EnterFileNameTest, RefusedNamesAskAgain) {
  keys("\rcon\rtoolongname.txt\r" + kUpKey + "\rletter.txt\r");
  Outcome outcome = enter();
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "INPUT FILE NAME?",
                        "NO FILENAME",
                        "INPUT FILE NAME? con",
                        "FILE con NOT ACCEPTEABLE FOR INPUT",
                        "INPUT FILE NAME? toolongname.txt",
                        "FILENAME toolongname.txt TOO LONG",
                        "INPUT FILE NAME? toolongname.txt",  // brought back with Up
                        "FILENAME toolongname.txt TOO LONG",
                        "INPUT FILE NAME? letter.txt",
                    }));
  EXPECT_EQ(fake.terminal.bells, 4);
}

TEST_F(EnterFileNameTest, CommandLineName) {
  Outcome outcome = enter("letter.txt");
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(rows(), std::vector<std::string>{"INPUT FILE NAME? letter.txt"});
  EXPECT_EQ(session.remembered_file_name, "letter.txt");

  // A refused one is checked like a typed one, then a name is typed.
  console.set_text_mode(3);
  // Up recalls the refused command-line name "bad*name", because a non-empty given name is also
  // remembered. The ten Backspaces clear its 8 characters before letter.txt is typed.
  keys(kUpKey + "\b\b\b\b\b\b\b\b\b\bletter.txt\r");
  outcome = enter("bad*name");
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(rows(), (std::vector<std::string>{"INPUT FILE NAME? bad*name",
                                              "CHARACTER * NOT ALLOWED IN FILENAME bad*name",
                                              "INPUT FILE NAME? letter.txt"}));
}

// Each script has two Enters. The first ends the name and the second takes the default N at the
// DIRECTORY question.
TEST_F(EnterFileNameTest, MissingFileOffersTheDirectory) {
  struct Case {
    std::string typed;
    std::string message;
  } cases[] = {
      {"missing.txt", "FILE c:\\home\\ann\\missing.txt NOT FOUND"},
      {"texts", "FILE c:\\home\\ann\\texts NOT FOUND"},  // a directory is no file
      {"a:letter.txt", "FILE a:\\letter.txt NOT FOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    console.set_text_mode(3);
    keys(c.typed + "\r\r");
    Outcome outcome = enter();
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.name, "");
    EXPECT_EQ(rows(), (std::vector<std::string>{"INPUT FILE NAME? " + c.typed, c.message,
                                                "DIRECTORY (N,y)?"}));
  }
  // Yes opens the browser; "0" leaves it.
  console.set_text_mode(3);
  // After the name, the NOT FOUND row and the question, the browser's explanation lands on row 4.
  keys("missing.txt\ry\r0\r");
  EXPECT_FALSE(enter().found);
  EXPECT_EQ(row(4), "Enter a directory mask, e.g. *.* (Enter 0 to exit directory)");
  EXPECT_EQ(row(5), "? 0");
}

// Ctrl-C in the middle of typing is answered with x at the confirmation, and the name is then read
// afresh.
TEST_F(EnterFileNameTest, AbortAtTheFileNamePrompt) {
  keys("let" + kCtrlCKey + "x" + "letter.txt\r");
  EXPECT_TRUE(enter().found);
  EXPECT_EQ(row(4), "INPUT FILE NAME? letter.txt");

  console.set_text_mode(3);
  // With Esc at the confirmation, the run halts with code 0 after the status row, and the timeouts
  // must be restored.
  keys(kCtrlCKey + kEscKey);
  EXPECT_EQ(platform::run_to_halt([&] { enter(); }), 0);
  EXPECT_EQ(row(4), " DATE: Sat-12-December-2026 12:00:00   ELAPSED: 00:00:00.00");
  EXPECT_TRUE(timeouts_restored());
}

}  // namespace
}  // namespace dialog
