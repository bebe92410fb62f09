// Whole runs of each of the three text senders, from the command line to
// the exit code, over one table of programs: the stops of the print loop,
// a printer fault in a row, Ctrl-C, the screen-only run and the margin and
// width rules across cycles. Each program brings the answers its profile
// questions need, the bytes its set-up sends, its row conversion and its
// re-initialisation after the file; the printed stream and the key rows of
// the screen must come out the same way in all three.
#include "sender/printers/daisy/daisy_profile.h"
#include "sender/printers/diconix/diconix_profile.h"
#include "sender/printers/gabriele/gabriele_profile.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kNoMore = "n" + kEnter;
// Margin 0, width 80, delay 0.
const std::string kDefaultOptions = kEnter + kEnter + kEnter;
const std::string kRetryQuestion = "PRESS <\xc4\xc4\xd9 TO RETRY, ESC TO ABORT";
// Every profile's set-up waits 1000 ms for the printer status and 500 ms
// after the font or density command; the first row starts then.
constexpr int64_t kSetUpMs = 1500;

// SENDWHL's wheel has no "^" that stands alone: a blank follows it.
std::string wheel_row(std::string_view text) {
  std::string row;
  for (char c : text) {
    row.push_back(c);
    if (c == '^') row.push_back(' ');
  }
  return row + "\r\n";
}

std::string plain_row(std::string_view text) { return std::string(text) + "\r\n"; }

// SENDBUB's font 6: the row, a carriage return, the row again.
std::string double_pass_row(std::string_view text) {
  std::string row(text);
  return row + "\r" + row + "\r\r\n";
}

// One program as its whole runs show it.
struct Program {
  const char* name = "";
  const SenderProgram* program = nullptr;
  std::string profile_keys;  // the profile's questions after "TO PRINTER" yes
  std::string profile_text;  // a text of the profile's questions
  std::string setup;         // sent before the first row
  std::string (*row)(std::string_view text) = nullptr;  // a row as printed, line end included
  std::string end;           // the re-initialisation and the line end after the file
  std::string fault_origin;  // the line writer's fault dialog
  std::string fault_heading;

  std::string printed(const std::vector<std::string>& rows) const {
    std::string bytes;
    for (const std::string& text : rows) bytes += row(text);
    return bytes;
  }
};

const Program kWhl{"SENDWHL",
                   &kSendWhl,
                   kEnter,  // density 10
                   "DENSITY",
                   "\r\x0f\x1b\x1f\r"
                   "\x1b\x1f\r",
                   &wheel_row,
                   "\r\x0f\x1b\x1f\r\r\n",
                   "Error origin: program module kirjoita_gabriele",
                   "Error in communicating, program module printer_virhe"};
const Program kInk{"SENDINK",
                   &kSendInk,
                   kEnter + kEnter,  // font 5, default line spacing
                   "FONTS:",
                   "\x1b@\x1b!\x24\x1b"
                   "2",
                   &plain_row,
                   "\x1b@\r\n",
                   "Error origin: program module kirjoita_diconix",
                   "Error during printing, program module printer_virhe"};
const Program kBub{"SENDBUB",
                   &kSendBub,
                   kEnter + kEnter,  // font 3 (NLQ), default line spacing
                   "FONTS:",
                   "\x1b@\x1b@\x1bI\x02",
                   &plain_row,
                   "\x1b@\r\n",
                   "Error origin: program module kirjoita_daisy",
                   "Error during printing, program module printer_virhe"};
// SENDBUB with font 6: the set-up of font 3, every row printed twice.
const Program kBubDoublePass{
    "SENDBUB double pass", &kSendBub, "6" + kEnter + kEnter, "FONTS:",          kBub.setup,
    &double_pass_row,      kBub.end,  kBub.fault_origin,     kBub.fault_heading};

const Program* const kPrograms[] = {&kWhl, &kInk, &kBub};

// The file's rows, each echoed on a screen row of its own.
void expect_echoed(const SenderHarness& run, const std::vector<std::string>& rows) {
  for (const std::string& text : rows)
    EXPECT_TRUE(run.on_screen("\n" + text + "\n")) << text << "\n" << run.screen();
}

struct RowColour {
  std::string start;  // the first row starting with this text
  uint8_t attribute = 0;
};

// The budget question, page breaks and Ctrl-Y: the rows printed before
// the stop, then the profile's re-initialisation and the line end (also
// after -1 and Ctrl-Y).
TEST(SenderPrograms, BudgetPageBreakAndCtrlYStops) {
  std::string a(10, 'a'), b(10, 'b'), c10(10, 'c'), d(10, 'd');
  struct Case {
    const char* what;
    std::string file;
    std::string keys;  // from the margin question on
    std::vector<std::string> rows;
    bool exited = false;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    std::vector<RowColour> colours;
    int64_t ctrl_y_after_set_up_ms = -1;  // -1: none
  };
  const Case cases[] = {
      // Width 10: every line is two rows. Budget 5: the question comes
      // again after the third line (counter 6); -1 ends the file.
      {"budget between batches, -1 exits",
       a + a + "\r\n" + b + b + "\r\n" + c10 + c10 + "\r\n" + d + d + "\r\n",
       kEnter + "10" + kEnter + kEnter + "5" + kEnter + "-1" + kEnter,
       {a, a, b, b, c10, c10},
       true,
       {"MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=5)? -1\nEXITED FILE c:\\a.txt"},
       {"\n" + d + "\n"},
       {}},
      {"budget 0 refused, above the limit confirmed",
       "x\r\n",
       kDefaultOptions + "0" + kEnter + "61" + kEnter + "n" + kEnter + "61" + kEnter + kEnter,
       {"x"},
       false,
       {"(default=60)? 0\nMAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=60)? 61\n"
        "MORE THAN 60 ROWS, CONFIRM (n,Y)? n\n",
        "MORE THAN 60 ROWS, CONFIRM (n,Y)?\nx\n"},
       {},
       // The budget question in colour 11, the confirmation in the
       // normal colours.
       {{"MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=60)? 61", 0x0B},
        {"MORE THAN 60 ROWS, CONFIRM (n,Y)? n", 0x0E}}},
      {"form feed and .page lines stop and are not printed",
       "one\r\nbefore\x0c"
       "after\r\nsee the .page here\r\ntwo\r\n",
       kDefaultOptions + kEnter + kEnter + kEnter,
       {"one", "two"},
       false,
       {"Encountered .page break or formfeed\nMAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) "
        "(default=60)?\nEncountered .page break or formfeed\n"},
       {"before", "after", "see the"},
       {{"Encountered .page break or formfeed", 0x0B}}},
      {"page break answered -1",
       "one\r\n.PAGE\r\ntwo\r\n",
       kDefaultOptions + kEnter + "-1" + kEnter,
       {"one"},
       true,
       {"Encountered .page break or formfeed\nMAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) "
        "(default=60)? -1\nEXITED FILE c:\\a.txt"},
       {"\ntwo\n"},
       {}},
      // Delay 10 ms: Ctrl-Y is typed while the second line prints and
      // found before the third.
      {"Ctrl-Y between lines",
       "ab\r\ncd\r\nef\r\ngh\r\n",
       kEnter + kEnter + "10" + kEnter + kEnter,
       {"ab", "cd"},
       true,
       {"\ncd\nCONTROLLED USER ABORT: CTRL Y PRESSED\nEXITED FILE c:\\a.txt"},
       {"\nef\n"},
       {},
       30},
  };
  for (const Program* program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program->name) + ": " + c.what);
      SenderHarness run;
      // One queue of keys: Ctrl-Y goes after the budget answer.
      run.fake.terminal.type(kEnter + program->profile_keys + c.keys);
      if (c.ctrl_y_after_set_up_ms >= 0)
        run.fake.terminal.type_at(kSetUpMs + c.ctrl_y_after_set_up_ms, "\x19");
      ASSERT_EQ(run.run_file(*program->program, c.file, kNoMore), 0) << run.screen();
      EXPECT_EQ(run.printed(), program->setup + program->printed(c.rows) + program->end);
      expect_echoed(run, c.rows);
      EXPECT_GT(run.row_starting(c.exited ? "EXITED FILE c:\\a.txt" : "END OF FILE c:\\a.txt"), 0)
          << run.screen();
      for (const std::string& text : c.shown) EXPECT_TRUE(run.on_screen(text)) << run.screen();
      for (const std::string& text : c.not_shown)
        EXPECT_FALSE(run.on_screen(text)) << text << "\n" << run.screen();
      for (const RowColour& colour : c.colours) {
        int row = run.row_starting(colour.start);
        ASSERT_GT(row, 0) << colour.start << "\n" << run.screen();
        EXPECT_EQ(run.fake.terminal.screen().attribute_at(1, row), colour.attribute)
            << colour.start;
      }
    }
  }
}

// A character refused in a row: the fault dialog with the program's own
// texts. Enter goes on with the next character (the refused one is not
// sent again); ESC abandons the file: no rest of the row, no line end, no
// re-initialisation.
TEST(SenderPrograms, PrinterFaultInARowRetriedOrAbandoned) {
  struct Case {
    std::string what;
    const Program* program = nullptr;
    int64_t failing_write = 0;  // counted from the first row
    std::string key;
    std::string rows;  // printed after the set-up
    bool abandoned = false;
  };
  std::vector<Case> cases;
  for (const Program* program : kPrograms) {
    // The "b".
    cases.push_back({"retry", program, 1, kEnter, program->printed({"ac", "def"}), false});
    cases.push_back({"ESC", program, 1, kEsc, "a", true});
  }
  // The "b" of the second pass.
  cases.push_back({"retry in the second pass", &kBubDoublePass, 5, kEnter,
                   "abc\rac\r\r\n" + kBubDoublePass.row("def"), false});
  cases.push_back({"ESC in the second pass", &kBubDoublePass, 5, kEsc, "abc\ra", true});
  for (const Case& c : cases) {
    const Program& program = *c.program;
    SCOPED_TRACE(std::string(program.name) + ": " + c.what);
    SenderHarness run;
    run.fake.printer.fail_write(static_cast<int64_t>(program.setup.size()) + c.failing_write,
                                platform::kPrinterWriteFault);
    // Ready at the set-up; selected, I/O error and busy at the fault.
    run.fake.printer.statuses = {0x90, 0x18};
    std::string keys = kEnter + program.profile_keys + kDefaultOptions + kEnter + c.key + kNoMore;
    ASSERT_EQ(run.run_file(*program.program, "abc\r\ndef\r\n", keys), 0) << run.screen();
    EXPECT_EQ(run.printed(), program.setup + c.rows + (c.abandoned ? "" : program.end));
    EXPECT_TRUE(run.on_screen("\nabc\n" + program.fault_origin + "\n" + program.fault_heading +
                              "\nPrinter is not ready, Error number 24\n"
                              "Error decoding: Selected/IO error/\n" +
                              kRetryQuestion))
        << run.screen();
    if (c.abandoned) {
      EXPECT_TRUE(run.on_screen(kRetryQuestion + "\nEXITED FILE c:\\a.txt")) << run.screen();
      EXPECT_FALSE(run.on_screen("\ndef\n"));
    } else {
      EXPECT_TRUE(run.on_screen(kRetryQuestion + "\ndef\nEND OF FILE c:\\a.txt")) << run.screen();
    }
  }
}

// The printer said at the end of the file that the last bytes went astray
// (a network printer that hung up after taking them): the fault dialog, not
// "END OF FILE" at once. Enter ends the file as usual; ESC abandons it
// without the re-initialisation.
TEST(SenderPrograms, PrinterThatLostTheEndOfTheFileIsAFault) {
  for (const Program* program : kPrograms) {
    for (bool abandoned : {false, true}) {
      SCOPED_TRACE(std::string(program->name) + (abandoned ? ": ESC" : ": retry"));
      SenderHarness run;
      run.fake.printer.settle_results = {platform::kPrinterWriteFault};
      run.fake.printer.statuses = {0x90, 0x08};
      std::string keys = kEnter + program->profile_keys + kDefaultOptions + kEnter +
                         (abandoned ? kEsc : kEnter) + kNoMore;
      ASSERT_EQ(run.run_file(*program->program, "abc\r\n", keys), 0) << run.screen();
      EXPECT_EQ(run.fake.printer.settles, 1);
      EXPECT_EQ(run.printed(),
                program->setup + program->printed({"abc"}) + (abandoned ? "" : program->end));
      EXPECT_TRUE(run.on_screen("\nabc\n" + program->fault_origin + "\n" +
                                program->fault_heading +
                                "\nPrinter is not ready, Error number 8\n"
                                "Error decoding: IO error/\n" +
                                kRetryQuestion))
          << run.screen();
      EXPECT_TRUE(run.on_screen(kRetryQuestion + (abandoned ? "\nEXITED FILE c:\\a.txt"
                                                            : "\nEND OF FILE c:\\a.txt")))
          << run.screen();
    }
  }
}

// Ctrl-C at a question: any key but ESC cancels and the question is asked
// again; ESC ends the run with the report and the time-out bytes written
// back, also in the middle of a file, where nothing more is printed and the
// printer is not initialised again.
TEST(SenderPrograms, CtrlCCancelledAndConfirmed) {
  struct Case {
    const char* what;
    std::string keys;  // from the margin question on
    std::vector<std::string> rows;
    std::string shown;
  };
  const Case cases[] = {
      {"cancelled at the margin, confirmed at the delay",
       kCtrlC + "x" + kEnter + kEnter + kCtrlC + kEsc,
       {},
       "You requested program abort\nPress ESC to confirm, any other key to cancel\n"
       "LEFT MARGIN (default=0)?"},
      {"confirmed at the budget question between batches",
       kDefaultOptions + "1" + kEnter + kCtrlC + kEsc,
       {"one"},
       "\none\nMAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=1)?\n"
       "You requested program abort\n"},
  };
  for (const Program* program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program->name) + ": " + c.what);
      SenderHarness run;
      run.fake.bios.printer_timeout = {20, 30, 40, 50};
      ASSERT_EQ(run.run_file(*program->program, "one\r\ntwo\r\n",
                             kEnter + program->profile_keys + c.keys),
                0)
          << run.screen();
      EXPECT_EQ(run.printed(), program->setup + program->printed(c.rows));
      EXPECT_TRUE(run.on_screen(c.shown)) << run.screen();
      int last = run.row_starting(" DATE: ");
      ASSERT_GT(last, 0) << run.screen();
      EXPECT_EQ(run.fake.terminal.row_text(last - 1),
                "Press ESC to confirm, any other key to cancel");
      EXPECT_EQ(run.fake.bios.printer_timeout, (std::array<uint8_t, 4>{20, 30, 40, 50}));
    }
  }
}

// No to "TO PRINTER": no profile question, nothing sent, the rows echoed
// unconverted; the budget default is 20 and more must be confirmed.
TEST(SenderPrograms, ScreenOnlySendsNothingAndOffersTwenty) {
  for (const Program* program : kPrograms) {
    SCOPED_TRACE(program->name);
    SenderHarness run;
    std::string keys = "n" + kEnter + kDefaultOptions + "21" + kEnter + kEnter + kNoMore;
    ASSERT_EQ(run.run_file(*program->program, "x^\x84\r\n", keys), 0) << run.screen();
    EXPECT_EQ(run.printed(), "");
    EXPECT_EQ(run.fake.printer.status_queries, 0);
    EXPECT_TRUE(
        run.on_screen("TO PRINTER (n,Y)? n\nLEFT MARGIN (default=0)?\n"
                      "MAXIMUM WIDTH OF TEXT BEFORE WRAPPING (default=80)?\n"
                      "DELAY BETWEEN CHARACTERS IN MILLISECONDS (default=0)?\n"
                      "MAXIMUM NUMBER OF ROWS PER PAGE (-1 EXITS) (default=20)? 21\n"
                      "MORE THAN 20 ROWS, CONFIRM (n,Y)?\nx^\x84\nEND OF FILE c:\\a.txt\n"))
        << run.screen();
    EXPECT_FALSE(run.on_screen(program->profile_text));
    EXPECT_FALSE(run.on_screen("printer, it must be attached")) << "the profile's advice";
  }
}

// Three cycles on one file. Margin 2, width 10: rows of 8 behind two
// blanks. Margin 20 raises the smallest width to 21 for the rest of the
// run (the width 10 kept from the first cycle is refused): one character
// per row. Margin 3 later: width 20 still refused. The width counts the
// characters of the file, not the bytes the conversion makes of them.
TEST(SenderPrograms, MarginAndWidthAcrossCycles) {
  const std::string file = "abc^efghijklmnopqrst";
  const std::string again = "y" + kEnter + "A.TXT" + kEnter;
  std::vector<std::string> rows_20;
  for (char c : file) rows_20.push_back(std::string(20, ' ') + c);
  const std::vector<std::string> cycles[] = {
      {"  abc^efgh", "  ijklmnop", "  qrst"},
      rows_20,
      {"   abc^efghijklmnopqr", "   st"},
  };
  for (const Program* program : {&kWhl, &kInk, &kBub, &kBubDoublePass}) {
    SCOPED_TRACE(program->name);
    SenderHarness run;
    run.tree.file("a.txt", file + "\r\n");
    const std::string to_printer = kEnter + program->profile_keys;
    std::string keys = to_printer + "2" + kEnter + "10" + kEnter + kEnter + kEnter + again;
    keys += to_printer + "20" + kEnter + kEnter + "21" + kEnter + kEnter + kEnter + again;
    keys += to_printer + "3" + kEnter + "20" + kEnter + kEnter + kEnter + kEnter + kNoMore;
    ASSERT_EQ(run.run(*program->program, {"C:\\A.TXT"}, keys), 0) << run.screen();
    std::string expected;
    for (const std::vector<std::string>& rows : cycles)
      expected += program->setup + program->printed(rows) + program->end;
    EXPECT_EQ(run.printed(), expected);
    // The last cycle, on the cleared window.
    EXPECT_TRUE(
        run.on_screen("LEFT MARGIN (default=20)? 3\n"
                      "MAXIMUM WIDTH OF TEXT BEFORE WRAPPING (default=21)? 20\n"
                      "MINIMUM 21 MAXIMUM 132\n"
                      "MAXIMUM WIDTH OF TEXT BEFORE WRAPPING (default=21)?\n"))
        << run.screen();
    expect_echoed(run, cycles[2]);
  }
}

}  // namespace
}  // namespace sender
