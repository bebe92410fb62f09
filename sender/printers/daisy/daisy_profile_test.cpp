// SENDBUB's profile in whole runs: fonts with the double pass, the sample
// of fonts 1 to 4, the line spacing table, the short usage text.
#include "sender/printers/daisy/daisy_profile.h"

#include "sender/sample_text.h"
#include "sender/sender_test_support.h"

namespace sender {
namespace {

const std::string kOptions = kEnter + kEnter + kEnter;  // margin, width, delay
const std::string kNoMore = "n" + kEnter;
const std::string kNlq = "\x1b@\x1bI\x02";

using SendBubRun = SenderRun;

TEST_F(SendBubRun, DefaultFontIsNlq) {
  ASSERT_EQ(run_file(kSendBub, "AB\r\n", kEnter + kEnter + kEnter + kOptions + kEnter + kNoMore), 0)
      << screen();
  EXPECT_TRUE(on_screen("CHOOSE (default=3)?"));
  EXPECT_EQ(printed(), "\x1b@" + kNlq + "AB\r\n" + "\x1b@\r\n");
}

TEST_F(SendBubRun, FontSixPrintsEveryRowTwiceAndIsTheNextDefault) {
  tree.file("a.txt", " \r\nAB\r\n");
  // Delay 4: the pause comes before every character of both passes.
  std::string keys = kEnter + "6" + kEnter + kEnter + kEnter + kEnter + "4" + kEnter + kEnter +
                     "y" + kEnter + "A.TXT" + kEnter + kEnter + kEnter + kEnter + kOptions +
                     kEnter + kNoMore;
  ASSERT_EQ(run(kSendBub, {"C:\\A.TXT"}, keys), 0) << screen();
  EXPECT_TRUE(on_screen("CHOOSE (default=6)?"));
  std::string file = " \r \r\r\nAB\rAB\r\r\n";
  std::string out = printed();
  EXPECT_EQ(out, "\x1b@" + kNlq + file + "\x1b@\r\n" + "\x1b@" + kNlq + file + "\x1b@\r\n");
  // The echo is made once per row.
  EXPECT_TRUE(on_screen("\n\nAB\nEND OF FILE c:\\a.txt"));
  const auto& sent = fake.printer.sent;
  size_t a = std::string("\x1b@" + kNlq + " \r \r\r\n").size();  // the first "A"
  EXPECT_EQ(sent[a + 1].at_ns - sent[a].at_ns, 4'000'000);       // "B"
  EXPECT_EQ(sent[a + 2].at_ns, sent[a + 1].at_ns);               // 13, no pause
  EXPECT_EQ(sent[a + 3].at_ns - sent[a + 2].at_ns, 4'000'000);   // "A" again
}

TEST_F(SendBubRun, FontsAndSample) {
  struct Case {
    std::string choice;
    std::string bytes;
  };
  const Case cases[] = {{"1", "\x1b@\x0f"}, {"2", "\x1b@"}, {"4", "\x1b@\x1bI\x01\x0f\x1bW\x01"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    SenderHarness h;
    ASSERT_EQ(h.run_file(kSendBub, "", kEnter + c.choice + kEnter + kEnter + kOptions + kNoMore),
              0);
    EXPECT_EQ(h.printed(), "\x1b@" + c.bytes + "\x1b@\r\n");
  }
  // 5: the four samples, the menu again; 5 is never stored.
  SenderHarness h;
  ASSERT_EQ(
      h.run_file(kSendBub, "", kEnter + "5" + kEnter + "2" + kEnter + kEnter + kOptions + kNoMore),
      0)
      << h.screen();
  const std::string fonts[] = {"\x1b@\x0f", "\x1b@", kNlq, "\x1b@\x1bI\x01\x0f\x1bW\x01"};
  const int widths[] = {132, 80, 80, 66};
  std::string expected = "\x1b@";
  for (int i = 0; i < 4; ++i) {
    bool wide = i < 3;
    expected +=
        fonts[i] +
        (i == 0 ? "\x1b"
                  "0"
                : "\x1b"
                  "2") +
        sample_text(kDaisyTexts, SampleLayout{widths[i], wide, 18, '\xCD', wide ? 80 : 66}) +
        "\x1b@";
  }
  expected += "\x1b@\x1b@\r\n";
  EXPECT_EQ(h.printed(), expected);
  EXPECT_TRUE(h.on_screen("CHOOSE (default=3)? 5\nFONTS:\n"));
}

TEST_F(SendBubRun, SpacingTable) {
  struct Case {
    int value;
    std::string bytes;
  };
  const Case cases[] = {{75,
                         "\x1b"
                         "3\x1b"},
                        {80,
                         "\x1b"
                         "3\x1c"},
                        {90,
                         "\x1b"
                         "3\x20"},
                        {100,
                         "\x1b"
                         "2"},
                        {125,
                         "\x1b"
                         "3\x2d"},
                        {138,
                         "\x1b"
                         "3\x32"},
                        {150,
                         "\x1b"
                         "3\x36"},
                        {175,
                         "\x1b"
                         "3\x3f"},
                        {188,
                         "\x1b"
                         "3\x44"},
                        {200,
                         "\x1b"
                         "3\x48"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SenderHarness h;
    std::string keys = kEnter + kEnter + "n" + kEnter + "60" + kEnter + "110" + kEnter +
                       std::to_string(c.value) + kEnter + kOptions + kNoMore;
    ASSERT_EQ(h.run_file(kSendBub, "", keys), 0) << h.screen();
    EXPECT_EQ(h.printed(), "\x1b@" + kNlq + c.bytes + "\x1b@\r\n");
    EXPECT_EQ(h.fake.terminal.bells, 2);
  }
}

TEST_F(SendBubRun, PrinterFaultInTheSecondPass) {
  // Set-up: 2 + 5 writes; first pass "AB" 7, 8; CR 9; second pass "A" 10.
  fake.printer.fail_write(10, platform::kPrinterWriteFault);
  ASSERT_EQ(run_file(kSendBub, "AB\r\nCD\r\n",
                     kEnter + "6" + kEnter + kEnter + kOptions + kEnter + kEsc + kNoMore),
            0)
      << screen();
  EXPECT_EQ(printed(), "\x1b@" + kNlq + "AB\r");
  EXPECT_TRUE(on_screen("Error origin: program module kirjoita_daisy"));
  EXPECT_TRUE(on_screen("EXITED FILE c:\\a.txt"));
}

TEST_F(SendBubRun, UsageAndHelp) {
  EXPECT_EQ(run(kSendBub, {"?", "?"}), 0);
  EXPECT_EQ(fake.process.out, "\nUsage: SENDBUB [FileName]\n   or: SENDBUB ?\n");
  EXPECT_EQ(fake.printer.opens, 0);
  SenderHarness help;
  EXPECT_EQ(help.run(kSendBub, {"?"}), 0);
  EXPECT_EQ(help.fake.process.out.rfind("\nText sender for Daisy, the Platen project, (Ver. 1.2a) "
                                        "10-Jul-90\n",
                                        0),
            0u);
}

}  // namespace
}  // namespace sender
