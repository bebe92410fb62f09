// Test support: what poppler reads back from a PDF (pdftotext -bbox), page
// by page, each word with its box in points from the page's top left.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace render::testing {

// Coordinates are in points as pdftotext reports them, with y growing downward from the page's
// top. `text` is the raw span between the tags, so HTML entities in it are not decoded.
struct Word {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::string text;
};
using PdfPages = std::vector<std::vector<Word>>;

// Runs the tool's version query with all output discarded. A zero exit status is taken to mean
// pdftotext is installed, so tests can skip when it is not.
inline bool have_pdftotext() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

// Returns the text from just after `name="` up to the next quote in the tag, or an empty string
// when the tag has no such attribute.
inline std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return "";
  const std::size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

// The pages of `pdf`; empty when pdftotext fails.
inline PdfPages pdf_words(const std::filesystem::path& pdf) {
  // The HTML is written beside the PDF and removed once read, so the PDF's folder must be
  // writable.
  const std::filesystem::path html = pdf.string() + ".bbox.html";
  const std::string command =
      "pdftotext -bbox '" + pdf.string() + "' '" + html.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(html);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::filesystem::remove(html);
  PdfPages pages;
  // Visits each '<' in turn. A page tag opens a new word list, and a word tag seen before any page
  // is ignored. A word whose '>' or closing tag is missing ends the scan, and the pages found so
  // far are kept.
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    if (text.compare(at, 6, "<page ") == 0) {
      pages.emplace_back();
    } else if (text.compare(at, 6, "<word ") == 0 && !pages.empty()) {
      const std::size_t close = text.find('>', at);
      const std::size_t end = text.find("</word>", close);
      if (close == std::string::npos || end == std::string::npos) break;
      const std::string_view tag(text.data() + at, close - at);
      pages.back().push_back(
          Word{std::stod(attribute(tag, "xMin")), std::stod(attribute(tag, "yMin")),
               std::stod(attribute(tag, "xMax")), std::stod(attribute(tag, "yMax")),
               text.substr(close + 1, end - close - 1)});
    }
  }
  return pages;
}

}  // namespace render::testing
