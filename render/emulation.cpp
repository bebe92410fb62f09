#include "render/emulation.h"

#include <algorithm>
#include <utility>

#include "render/deskjet.h"
#include "render/epson.h"
#include "render/gabriele.h"

namespace render {

Emulation::Emulation(const Options& options, PageSink sink)
    : options_(options), sink_(std::move(sink)) {
  page_.width_pt = options.paper.width_pt;
  page_.height_pt = options.paper.height_pt;
}

void Emulation::feed(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    step(byte);
    ++offset_;
  }
}

void Emulation::feed(std::string_view bytes) {
  feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void Emulation::finish() {
  end_of_stream();
  if (!sheet_blank()) eject();
}

void Emulation::note(std::string sequence, uint64_t at) {
  for (const Unknown& u : unknowns_)
    if (u.sequence == sequence) return;
  if (unknowns_.size() >= kMaxUnknownKinds) {
    ++unknowns_not_listed_;
    return;
  }
  unknowns_.push_back(Unknown{std::move(sequence), at});
}

void Emulation::put(const Glyph& glyph) {
  if (page_.glyphs.size() < kMaxGlyphsPerSheet) {
    page_.glyphs.push_back(glyph);
    return;
  }
  if (!overstruck_) note("more characters on one sheet than the limit (overstruck line)", offset_);
  overstruck_ = true;
}

void Emulation::eject() {
  if (sink_) sink_(page_);
  ++sheets_;
  page_.glyphs.clear();
  // A sheet that was overfull gives its memory back; a normal one keeps it
  // for the next sheet.
  if (overstruck_) page_.glyphs.shrink_to_fit();
  overstruck_ = false;
}

std::unique_ptr<Emulation> make_emulation(Printer printer, const Options& options, PageSink sink) {
  switch (printer) {
    case Printer::kGabriele:
      return make_gabriele(options, std::move(sink));
    case Printer::kDiconix:
      return make_epson(EpsonDialect::kDiconix, options, std::move(sink));
    case Printer::kDaisy:
      return make_epson(EpsonDialect::kDaisy, options, std::move(sink));
    case Printer::kDeskJet:
      return make_deskjet(options, std::move(sink));
  }
  return nullptr;
}

namespace {
constexpr std::pair<Printer, std::string_view> kTitles[] = {
    {Printer::kGabriele, "Gabriele 8008"},
    {Printer::kDiconix, "Diconix 150"},
    {Printer::kDaisy, "Daisy bubble-jet"},
    {Printer::kDeskJet, "HP DeskJet 500"},
};
constexpr std::pair<Printer, std::string_view> kNames[] = {
    {Printer::kGabriele, "gabriele"},
    {Printer::kDiconix, "diconix"},
    {Printer::kDaisy, "daisy"},
    {Printer::kDeskJet, "deskjet"},
};
}  // namespace

std::optional<Printer> printer_from_name(std::string_view name) {
  for (const auto& [printer, text] : kNames)
    if (text == name) return printer;
  return std::nullopt;
}

std::string_view printer_name(Printer printer) {
  for (const auto& [p, text] : kNames)
    if (p == printer) return text;
  return "";
}

std::string_view printer_title(Printer printer) {
  for (const auto& [p, text] : kTitles)
    if (p == printer) return text;
  return "";
}

std::string describe_bytes(std::string_view bytes) {
  std::string out;
  bool in_quote = false;
  auto close_quote = [&] {
    if (in_quote) out += '"';
    in_quote = false;
  };
  for (char c : bytes) {
    const auto code = static_cast<uint8_t>(c);
    if (code > 32 && code < 127 && code != '"') {
      if (!in_quote) out += out.empty() ? "\"" : " \"";
      in_quote = true;
      out += c;
      continue;
    }
    close_quote();
    if (!out.empty()) out += ' ';
    out += code == 27 ? std::string("ESC") : std::to_string(code);
  }
  close_quote();
  if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) < 32 && bytes[0] != 27)
    out = "control " + out;
  return out;
}

}  // namespace render
