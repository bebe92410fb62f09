/*
 * Builds the texts a sender shows about itself, selected by the layout in SenderTexts.
 * write_banner writes straight to the console; the other functions only return lists of lines, and
 * as_stdout_text joins such a list for standard output. help_lines reuses usage_lines, which
 * reuses maker_header and usage_tail, so a change to the header or tail also shows up in the help
 * screens of the layouts that include them. The description lines are shared by all three layouts;
 * the serial advice is added only for kGabriele.
 */
#include "sender/banners.h"

namespace sender {

namespace {

using Lines = std::vector<std::string>;

std::string text(std::string_view part) { return std::string(part); }

void append(Lines& lines, const Lines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// Title line and department line; SENDWHL puts an empty line before them,
// the other two a comma before the version.
Lines maker_header(const SenderTexts& texts) {
  Lines lines;
  bool gabriele = texts.layout == TextLayout::kGabriele;
  if (gabriele) lines.emplace_back();
  lines.push_back(text(texts.display_title) + text(kMakerNotice) +
                  (gabriele ? " (Ver. " : ", (Ver. ") + text(texts.version) + ") " +
                  text(texts.date));
  lines.push_back(text(kMakerDepartment));
  return lines;
}

Lines usage_tail(const SenderTexts& texts) {
  std::string name = text(texts.program_name);
  // The kDaisy layout puts the alternative call on one line ("   or: NAME ?"); the others split it
  // into " or" and the bare name.
  if (texts.layout == TextLayout::kDaisy)
    return {"Usage: " + name + " [FileName]", "   or: " + name + " ?"};
  return {"Usage: " + name + " [FileName]", " or", name + " ?"};
}

const char* const kDescription[] = {
    "",
    "The program can handle discontinuous paper. Before printing, you are asked for",
    "the number of lines you want to print at one go. Then there is a pause (which",
    "you can use for changing paper). A pause is also caused by a formfeed character",
    "<FF> or the text .PAGE on any line.",
    "The line with .PAGE or linefeed on it, is not",
    "printed out.  -  Printing can be aborted by pressing CTRL Y.",
    "",
    "The text sent to the printer will be echoed on the screen.",
    "",
    "The program has its own error handler to cover the most common printer offline",
    "situations. If the offline condition arises while the printing is taking place,",
    "it takes awhile (up to one minute) before the handler can take over.",
};

const char* const kSerialAdvice[] = {
    "",
    "Before using a serial printer you must first have configured your system. See",
    "your MS-DOS and/or Owner's manual for details. (Zenith laptop owners should",
    "look at mode and configur commands.)",
};

}  // namespace

void write_banner(device::Console& console, const SenderTexts& texts) {
  console.write_line(text(texts.display_title) + ", Ver " + text(texts.version) +
                     text(kMakerNotice));
  // Right-aligns the date in 18 columns: a 9-character date like "10-Jul-90" gets 9 spaces. A date
  // of 18 or more characters gets none, which keeps the unsigned subtraction from wrapping.
  size_t pad = texts.date.size() < 18 ? 18 - texts.date.size() : 0;
  console.write_line(text(kMakerContact) + std::string(pad, ' ') + text(texts.date));
  // write, not write_line, so the cursor stays after the rule with no line end.
  console.write(std::string(80, '\xCD'));
}

std::vector<std::string> usage_lines(const SenderTexts& texts) {
  Lines lines;
  switch (texts.layout) {
    case TextLayout::kGabriele:
      lines = {"", text(texts.display_title) + " (Ver " + text(texts.version) + ")", ""};
      break;
    case TextLayout::kDiconix:
      // kDiconix usage opens with the full maker header and contact line, then an empty line
      // before the tail.
      lines = maker_header(texts);
      lines.push_back(text(kMakerContact));
      lines.emplace_back();
      break;
    case TextLayout::kDaisy:
      lines = {""};
      break;
  }
  append(lines, usage_tail(texts));
  return lines;
}

std::vector<std::string> help_lines(const SenderTexts& texts) {
  Lines lines;
  switch (texts.layout) {
    case TextLayout::kGabriele:
      lines = maker_header(texts);
      lines.push_back(text(kMakerContact));
      break;
    case TextLayout::kDiconix:
      // kDiconix help is its usage text, which already holds the header, followed by the
      // description.
      lines = usage_lines(texts);
      break;
    case TextLayout::kDaisy:
      lines = {""};
      append(lines, maker_header(texts));
      lines.push_back(text(kMakerContact));
      // For kDaisy this adds an empty line and the usage tail after the header and contact line.
      append(lines, usage_lines(texts));
      break;
  }
  lines.emplace_back();
  lines.push_back(text(texts.program_line));
  for (const char* line : kDescription) lines.emplace_back(line);
  if (texts.layout == TextLayout::kGabriele)
    for (const char* line : kSerialAdvice) lines.emplace_back(line);
  return lines;
}

std::string as_stdout_text(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last included, ends with "\n"; an empty list gives an empty string.
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace sender
