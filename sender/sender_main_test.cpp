// Whole runs of a text sender, from the command line to the exit code: the
// driver's cycles and the print loop, shown with SENDINK, whose printer
// conversion is the plainest. What every program must do alike (the stops,
// a printer fault, Ctrl-C, the screen-only run, margin and width across
// cycles) is run over all three in sender_programs_test.cpp; the profiles'
// own questions and bytes are tested beside each profile.
#include "sender/sender_main.h"

#include "sender/printers/daisy/daisy_profile.h"
#include "sender/printers/diconix/diconix_profile.h"
#include "sender/printers/gabriele/gabriele_profile.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

// SENDINK: "TO PRINTER" yes, font 5, default line spacing.
const std::string kToPrinter = kEnter + kEnter + kEnter;
// Margin 0, width 80, delay 0.
const std::string kDefaultOptions = kEnter + kEnter + kEnter;
const std::string kNoMore = "n" + kEnter;
// What SENDINK sends before the file (reset, font 5) and after it (reset,
// line end).
const std::string kInkStart =
    "\x1b@\x1b!\x24\x1b"
    "2";
const std::string kInkEnd = "\x1b@\r\n";

struct SendInkRun : SenderRun {
  // Runs SENDINK on C:\A.TXT holding `bytes`.
  int run_file(std::string_view bytes, std::string_view keys) {
    return SenderHarness::run_file(kSendInk, bytes, keys);
  }
};

TEST_F(SendInkRun, NormalRunPrintsEveryRowAndEndsWithTheReport) {
  ASSERT_EQ(run_file("one\r\ntwo\r\n", kToPrinter + kDefaultOptions + kEnter + kNoMore), 0)
      << screen();
  EXPECT_EQ(printed(), kInkStart + "one\r\ntwo\r\n" + kInkEnd);
  EXPECT_EQ(fake.terminal.row_text(1), "Text sender for Diconix, Ver 1.2a, the Platen project");
  EXPECT_TRUE(on_screen("\nUSE DEFAULT LINE SPACING (n,Y)?\n"));
  EXPECT_TRUE(on_screen("MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=60)?"));
  int end = row_starting("END OF FILE c:\\a.txt");
  ASSERT_GT(end, 0) << screen();
  EXPECT_EQ(fake.terminal.row_text(end - 2), "one");
  EXPECT_EQ(fake.terminal.row_text(end - 1), "two");
  // The budget question in colour 11, the rows in the normal colours, the
  // closing line with the name highlighted.
  const platform::ScreenState& cells = fake.terminal.screen();
  EXPECT_EQ(cells.attribute_at(1, end - 3), 0x0B);
  EXPECT_EQ(cells.attribute_at(1, end - 2), 0x0E);
  EXPECT_EQ(cells.attribute_at(1, end), 0x20);
  EXPECT_EQ(cells.attribute_at(20, end), 0x20) << "the last letter of the name";
  EXPECT_EQ(fake.terminal.row_text(end + 1), "AGAIN (from file selection) (n,y)? n");
  EXPECT_EQ(fake.terminal.row_text(end + 2).rfind(" DATE: Sat-12-December-2026 12:00:", 0), 0u)
      << screen();
  EXPECT_NE(fake.terminal.row_text(end + 2).find("   ELAPSED: 00:00:0"), std::string::npos);
  // The time-out bytes were 3 while printing and are back at the end.
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 20, 20, 20}));
  EXPECT_TRUE(fake.printer.raw);
}

// Every program starts on the same screen: the banner in the normal
// colours, the rest of the screen as the mode set left it (SENDBUB sets the
// screen up twice, with no visible change), the first question on row 4.
TEST(SenderStart, BannerAndScreenOfEachProgram) {
  struct Case {
    const SenderProgram* program;
    const char* title;
  } cases[] = {
      {&kSendWhl, "Text sender for Gabriele 8008, Ver 1.2a, the Platen project"},
      {&kSendInk, "Text sender for Diconix, Ver 1.2a, the Platen project"},
      {&kSendBub, "Text sender for Daisy, Ver 1.2a, the Platen project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SenderHarness run;
    // Stopped by the script at the first question.
    EXPECT_THROW(run.run(*c.program, {}), platform::ScriptEnded);
    const platform::ScreenState& screen = run.fake.terminal.screen();
    EXPECT_EQ(run.fake.terminal.row_text(1), c.title);
    EXPECT_EQ(run.fake.terminal.row_text(2),
              "Questions and reports: see README.md         10-Jul-90");
    EXPECT_EQ(run.fake.terminal.row_text(3), std::string(80, '\xCD'));
    EXPECT_EQ(run.fake.terminal.row_text(4), "INPUT FILE NAME?");
    EXPECT_EQ(screen.attribute_at(1, 1), 0x0E);
    EXPECT_EQ(screen.attribute_at(80, 3), 0x0E);
    EXPECT_EQ(screen.attribute_at(80, 24), platform::kDefaultAttribute);
    EXPECT_EQ(screen.attribute_at(1, 25), platform::kDefaultAttribute);
  }
}

TEST_F(SendInkRun, TimeOutBytesAreThreeWhileRunning) {
  tree.file("a.txt", "x\r\n");
  fake.bios.printer_timeout = {20, 30, 40, 50};
  // Stopped by the script at the first question: the bytes are as set then.
  EXPECT_THROW(run(kSendInk, {"C:\\A.TXT"}), platform::ScriptEnded);
  EXPECT_EQ(fake.bios.printer_timeout, (std::array<uint8_t, 4>{3, 3, 3, 3}));
  fake.terminal.type("n" + kEnter + kDefaultOptions + kEnter + kNoMore);
  EXPECT_EQ(run(kSendInk, {"C:\\A.TXT"}), 0);
}

// Line ends and odd contents, as SENDINK prints them at width 10.
TEST_F(SendInkRun, FileContents) {
  struct Case {
    const char* name;
    std::string file;
    std::string rows;  // what reaches the printer between set-up and end
  };
  const Case cases[] = {
      {"CR LF", "ab\r\ncd\r\n", "ab\r\ncd\r\n"},
      {"LF only", "ab\ncd\n", "ab\r\ncd\r\n"},
      {"CR only", "ab\rcd\r", "ab\r\ncd\r\n"},
      {"no line end at the end", "ab\r\ncd", "ab\r\ncd\r\n"},
      {"empty line prints a blank", "ab\r\n\r\ncd\r\n", "ab\r\n \r\ncd\r\n"},
      {"character 26 ends the file",
       "ab\r\ncd\x1a"
       "ef\r\n",
       "ab\r\ncd\r\n"},
      {"UTF-8 decoded to code page 437", "\xc3\xa4\xc3\xb6\xc3\xa5\xc3\xa9\n",
       "\x84\x94\x86\x82\r\n"},
      {"UTF-8 the code page lacks as ?", "\xc3\xa4 \xe2\x82\xac\n", "\x84 ?\r\n"},
      {"invalid UTF-8 taken byte for byte", "\xc3\xa4\xe4\n", "\xc3\xa4\xe4\r\n"},
      {"binary: NUL and control codes as #, 0xFF as it is", "a\0b\xff\x07\n"s, "a#b\xff#\r\n"},
      {"tab as #", "a\tb\n", "a#b\r\n"},
      {"wrapped at the width", "0123456789ABCDE\n", "0123456789\r\nABCDE\r\n"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SenderHarness fresh;
    std::string keys = kToPrinter + kEnter + "10" + kEnter + kEnter;
    if (!c.rows.empty()) keys += kEnter;  // the budget (never asked for an empty file)
    ASSERT_EQ(fresh.run_file(kSendInk, c.file, keys + kNoMore), 0) << fresh.screen();
    EXPECT_EQ(fresh.printed(), kInkStart + c.rows + kInkEnd);
    EXPECT_TRUE(fresh.on_screen("END OF FILE c:\\a.txt"));
  }
}

TEST_F(SendInkRun, LongLineIsCutAt255Characters) {
  std::string line;
  for (int i = 0; i < 300; ++i) line.push_back(static_cast<char>('a' + i % 26));
  ASSERT_EQ(run_file(line + "\r\nnext\r\n", kToPrinter + kDefaultOptions + kEnter + kNoMore), 0);
  std::string rows = line.substr(0, 80) + "\r\n" + line.substr(80, 80) + "\r\n" +
                     line.substr(160, 80) + "\r\n" + line.substr(240, 15) + "\r\nnext\r\n";
  EXPECT_EQ(printed(), kInkStart + rows + kInkEnd);
}

TEST_F(SendInkRun, NoFileChosenAsksAgainWithYesAsDefault) {
  tree.file("a.txt", "x\r\n");
  // A missing file, no directory; Enter at "AGAIN" means yes; then the real
  // file; at the final "AGAIN" Enter alone is refused.
  std::string keys = "MISSING.TXT" + kEnter + kEnter + kEnter + "A.TXT" + kEnter + "n" + kEnter +
                     kDefaultOptions + kEnter + kEnter + kNoMore;
  ASSERT_EQ(run(kSendInk, {}, keys), 0) << screen();
  EXPECT_TRUE(on_screen("FILE c:\\missing.txt NOT FOUND"));
  EXPECT_TRUE(on_screen("AGAIN (from file selection) (n,Y)?"));
  EXPECT_EQ(fake.terminal.bells, 2);  // the missing file, the Enter at the end
  EXPECT_TRUE(
      on_screen("AGAIN (from file selection) (n,y)?\nAGAIN (from file selection) (n,y)? n"));
}

TEST_F(SendInkRun, SecondCycleClearsTheWindowAndKeepsTheAnswers) {
  tree.file("a.txt", "x\r\n");
  std::string keys = "n" + kEnter + "3" + kEnter + "40" + kEnter + "7" + kEnter + kEnter + "y" +
                     kEnter + "A.TXT" + kEnter + kEnter + kEnter + kEnter + kEnter + kEnter +
                     kNoMore;
  ASSERT_EQ(run(kSendInk, {"C:\\A.TXT"}, keys), 0) << screen();
  EXPECT_EQ(fake.terminal.row_text(4), "INPUT FILE NAME? A.TXT");
  EXPECT_EQ(fake.terminal.row_text(5), "TO PRINTER (N,y)?");
  EXPECT_EQ(fake.terminal.row_text(6), "LEFT MARGIN (default=3)?");
  EXPECT_EQ(fake.terminal.row_text(7), "MAXIMUM WIDTH OF TEXT BEFORE WRAPPING (default=40)?");
  EXPECT_EQ(fake.terminal.row_text(8), "DELAY BETWEEN CHARACTERS IN MILLISECONDS (default=7)?");
  // The banner stayed.
  EXPECT_EQ(fake.terminal.row_text(3), std::string(80, '\xCD'));
}

TEST_F(SendInkRun, DelayPacesEveryCharacter) {
  ASSERT_EQ(run_file("abc\r\n", kToPrinter + kEnter + kEnter + "5" + kEnter + kEnter + kNoMore), 0);
  const auto& sent = fake.printer.sent;
  ASSERT_EQ(printed(), kInkStart + "abc\r\n" + kInkEnd);
  // "a", "b", "c" 5 ms apart; the line end follows "c" at once.
  size_t a = kInkStart.size();
  EXPECT_EQ(sent[a + 1].at_ns - sent[a].at_ns, 5'000'000);
  EXPECT_EQ(sent[a + 2].at_ns - sent[a + 1].at_ns, 5'000'000);
  EXPECT_EQ(sent[a + 3].at_ns, sent[a + 2].at_ns);
}

TEST_F(SendInkRun, PacingStartsAfreshAfterTheBudgetQuestion) {
  // Delay 10, one row per batch. Printing starts after the set-up's 1000 ms
  // status wait and 500 ms font pause: "a" at 1510. The second budget
  // question is answered at 1800: "b" gets a full pause after it instead
  // of going out at once to make up the time of the question.
  tree.file("a.txt", "a\r\nb\r\n");
  fake.terminal.type(kToPrinter + kEnter + kEnter + "10" + kEnter + "1" + kEnter);
  fake.terminal.type_at(1800, kEnter);
  fake.terminal.type(kNoMore);
  ASSERT_EQ(platform::run_to_halt([&] { sender_main(console, kSendInk, {"C:\\A.TXT"}); }), 0)
      << screen();
  ASSERT_EQ(printed(), kInkStart + "a\r\nb\r\n" + kInkEnd);
  const auto& sent = fake.printer.sent;
  size_t a = kInkStart.size();
  EXPECT_EQ(sent[a].at_ns / 1'000'000, 1510);
  EXPECT_EQ(sent[a + 3].at_ns / 1'000'000, 1810);
}

// The help of each program, whole, as it reaches standard output.
const std::string kDescription =
    "\n"
    "The program can handle discontinuous paper. Before printing, you are asked for\n"
    "the number of lines you want to print at one go. Then there is a pause (which\n"
    "you can use for changing paper). A pause is also caused by a formfeed character\n"
    "<FF> or the text .PAGE on any line.\n"
    "The line with .PAGE or linefeed on it, is not\n"
    "printed out.  -  Printing can be aborted by pressing CTRL Y.\n"
    "\n"
    "The text sent to the printer will be echoed on the screen.\n"
    "\n"
    "The program has its own error handler to cover the most common printer offline\n"
    "situations. If the offline condition arises while the printing is taking place,\n"
    "it takes awhile (up to one minute) before the handler can take over.\n";
const std::string kDepartmentAndContact =
    "Platen: old office printers on a modern terminal\n"
    "Questions and reports: see README.md\n";

TEST(SenderCommandLine, HelpAndUsageOfEachProgram) {
  struct Case {
    const SenderProgram* program;
    std::string help;
    std::string usage;
    bool usage_on_screen;
  } cases[] = {
      {&kSendWhl,
       "\nText sender for Gabriele 8008, the Platen project (Ver. 1.2a) 10-Jul-90\n" +
           kDepartmentAndContact +
           "\nPrints text files to Gabriele 8008 serial daisy-wheel printer.\n" + kDescription +
           "\n"
           "Before using a serial printer you must first have configured your system. See\n"
           "your MS-DOS and/or Owner's manual for details. (Zenith laptop owners should\n"
           "look at mode and configur commands.)\n",
       "\nText sender for Gabriele 8008 (Ver 1.2a)\n\nUsage: SENDWHL [FileName]\n or\nSENDWHL ?\n",
       false},
      {&kSendInk,
       "Text sender for Diconix, the Platen project, (Ver. 1.2a) 10-Jul-90\n" +
           kDepartmentAndContact + "\nUsage: SENDINK [FileName]\n or\nSENDINK ?\n\n" +
           "Prints text files to Diconix parallel inkjet printer.\n" + kDescription,
       "Text sender for Diconix, the Platen project, (Ver. 1.2a) 10-Jul-90\n" +
           kDepartmentAndContact + "\nUsage: SENDINK [FileName]\n or\nSENDINK ?\n",
       true},
      {&kSendBub,
       "\nText sender for Daisy, the Platen project, (Ver. 1.2a) 10-Jul-90\n" +
           kDepartmentAndContact + "\nUsage: SENDBUB [FileName]\n   or: SENDBUB ?\n\n" +
           "Prints text files to Daisy Bubble parallel Jet Printer.\n" + kDescription,
       "\nUsage: SENDBUB [FileName]\n   or: SENDBUB ?\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program->texts.program_name);
    SenderHarness help;
    help.fake.bios.printer_timeout = {20, 30, 40, 50};
    EXPECT_EQ(help.run(*c.program, {"?"}), 0);
    EXPECT_EQ(help.fake.process.out, c.help);

    // Two or more arguments, even when the first is "?".
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"?", "x"}, std::vector<std::string>{"a", "b", "c"}}) {
      SenderHarness usage;
      usage.fake.bios.printer_timeout = {20, 30, 40, 50};
      EXPECT_EQ(usage.run(*c.program, arguments), 0);
      if (c.usage_on_screen) {
        // SENDINK writes its usage text on the cleared screen.
        EXPECT_EQ(usage.fake.process.out, "");
        EXPECT_EQ(usage.fake.terminal.dump().rfind(c.usage, 0), 0u) << usage.screen();
      } else {
        EXPECT_EQ(usage.fake.process.out, c.usage);
      }
      // Neither touches the printer nor its time-out bytes.
      EXPECT_EQ(usage.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 30, 40, 50}));
      EXPECT_EQ(usage.fake.printer.opens, 0);
    }
    EXPECT_EQ(help.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 30, 40, 50}));
    EXPECT_EQ(help.fake.printer.opens, 0);
  }
}

TEST_F(SendInkRun, SlashQuestionMarkIsAFileName) {
  ASSERT_EQ(run(kSendInk, {"/?"}, kEsc + kCtrlC + kEsc), 0) << screen();
  EXPECT_TRUE(on_screen("INPUT FILE NAME? /?"));
}

}  // namespace
}  // namespace sender
