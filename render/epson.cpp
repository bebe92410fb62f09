#include "render/epson.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/cp437.h"

namespace render {
namespace {

constexpr double kInch = 72;
// The first column lies a quarter inch from the paper's left edge and a
// line holds 8 inches (80 columns at 10 per inch); a sheet takes lines from
// half an inch below its top to half an inch above its bottom.
constexpr double kLeftPt = 0.25 * kInch;
constexpr double kLineWidthPt = 8 * kInch;
constexpr double kTopBaselinePt = 0.5 * kInch;
constexpr double kBottomMarginPt = 0.5 * kInch;
constexpr double kTypeSizePt = 12;  // a 10 cpi cell is 0.6 of it
constexpr int kTabColumns = 8;

constexpr uint8_t kEsc = 27;

// The print modes of ESC ! and of the single commands.
struct Modes {
  bool elite = false;
  bool condensed = false;
  bool double_width = false;
  bool line_double_width = false;  // SO: until the line ends
  bool emphasized = false;
  bool double_strike = false;
  bool italic = false;
  bool underline = false;
  bool quality = false;  // NLQ / letter quality; draft otherwise
};

// The parameter bytes each command takes, 0..2; -1 for a command the
// printer does not have.
int parameter_count(EpsonDialect dialect, uint8_t command) {
  switch (command) {
    case '@':
    case '0':
    case '2':
    case 'G':
    case 'H':
    case 'E':
    case 'F':
    case '4':
    case '5':
    case 'M':
    case 'P':
    case 15:
    case 14:
      return 0;
    case '!':
    case '3':
    case 'A':
    case 'l':
    case 'Q':
    case '-':
    case 'W':
      return 1;
    case 'x':
      return dialect == EpsonDialect::kDiconix ? 1 : -1;
    case 'I':
      return dialect == EpsonDialect::kDaisy ? 1 : -1;
    default:
      return -1;
  }
}

// A switch parameter: 0 or "0" off, 1 or "1" on; -1 for anything else.
int switch_value(uint8_t n) {
  if (n == 0 || n == '0') return 0;
  if (n == 1 || n == '1') return 1;
  return -1;
}

class Epson final : public Emulation {
 public:
  Epson(EpsonDialect dialect, const Options& options, PageSink sink)
      : Emulation(options, std::move(sink)), dialect_(dialect) {
    reset();
  }

 private:
  enum class State : uint8_t { kText, kEscape, kParameters };

  void step(uint8_t byte) override {
    switch (state_) {
      case State::kText:
        return text(byte);
      case State::kEscape:
        return escape(byte);
      case State::kParameters:
        return parameter(byte);
    }
  }

  void end_of_stream() override {
    if (state_ == State::kText) return;
    note(describe_bytes(sequence_) + " cut short at the end", sequence_start_);
    state_ = State::kText;
  }

  void reset() {
    modes_ = Modes{};
    line_spacing_pt_ = kInch / 6;
    left_margin_pt_ = kLeftPt;
    right_margin_pt_ = kLeftPt + kLineWidthPt;
  }

  // --- characters and control codes

  void text(uint8_t byte) {
    if (byte >= 32 && byte < 127) return print(byte);
    if (byte >= 128) return print(platform::cp437_to_unicode(byte));
    switch (byte) {
      case 13:
        x_pt_ = left_margin_pt_;
        return;
      case 10:
      case 11:  // VT with no vertical tabs set
        return line_feed();
      case 12:
        return form_feed();
      case 8:
        x_pt_ = std::max(left_margin_pt_, x_pt_ - advance_pt());
        return;
      case 9:
        return tab();
      case 15:
        modes_.condensed = true;
        return;
      case 18:
        modes_.condensed = false;
        return;
      case 14:
        modes_.line_double_width = true;
        return;
      case 20:
        modes_.line_double_width = false;
        return;
      // The PC's card suits and section sign are in the printer's
      // character set; the senders let these codes through for them.
      case 3:
      case 4:
      case 5:
      case 6:
      case 21:
        return print(platform::cp437_to_unicode(byte));
      case kEsc:
        sequence_start_ = offset();
        sequence_.assign(1, static_cast<char>(kEsc));
        state_ = State::kEscape;
        return;
      case 0:
      case 7:    // the bell sounds; nothing prints
      case 127:  // padding
        return;
      default:
        note(describe_bytes(std::string(1, static_cast<char>(byte))), offset());
    }
  }

  double advance_pt() const {
    double cpi = modes_.elite ? 12 : 10;
    if (modes_.condensed) cpi = modes_.elite ? 20 : 120.0 / 7;
    double advance = kInch / cpi;
    if (modes_.double_width || modes_.line_double_width) advance *= 2;
    return advance;
  }

  Weight weight() const {
    if (modes_.emphasized && modes_.double_strike) return Weight::kExtraBold;
    if (modes_.emphasized || modes_.double_strike) return Weight::kBold;
    return modes_.quality ? Weight::kNormal : Weight::kDraft;
  }

  // A character that does not fit before the right margin goes to the
  // start of the next line, as the printer's own line end does.
  void print(char32_t character) {
    const double advance = advance_pt();
    if (x_pt_ + advance > right_margin_pt_ + 0.01) {
      x_pt_ = left_margin_pt_;
      line_feed();
      if (x_pt_ + advance > right_margin_pt_ + 0.01) return;  // wider than the line
    }
    if (character != U' ' || modes_.underline) {
      Glyph g;
      g.character = character;
      g.x_pt = static_cast<float>(x_pt_);
      g.y_pt = static_cast<float>(y_pt_);
      g.advance_pt = static_cast<float>(advance);
      g.size_pt = static_cast<float>(kTypeSizePt);
      g.scale_x = static_cast<float>(advance / (0.6 * kTypeSizePt));
      g.weight = weight();
      g.italic = modes_.italic;
      g.underline = modes_.underline;
      put(g);
    }
    x_pt_ += advance;
  }

  void tab() {
    const double cell = advance_pt();
    const double column = std::floor((x_pt_ - left_margin_pt_) / cell + 1e-6);
    const double next =
        left_margin_pt_ + (column + kTabColumns - std::fmod(column, kTabColumns)) * cell;
    if (next <= right_margin_pt_ + 0.01) x_pt_ = next;
  }

  void line_feed() {
    modes_.line_double_width = false;
    y_pt_ += line_spacing_pt_;
    if (y_pt_ > options().paper.height_pt - kBottomMarginPt) {
      eject();
      y_pt_ = kTopBaselinePt;
    }
  }

  void form_feed() {
    modes_.line_double_width = false;
    eject();
    y_pt_ = kTopBaselinePt;
    x_pt_ = left_margin_pt_;
  }

  // --- escape sequences

  void escape(uint8_t command) {
    sequence_.push_back(static_cast<char>(command));
    const int count = parameter_count(dialect_, command);
    if (count < 0) {
      state_ = State::kText;
      note(describe_bytes(sequence_), sequence_start_);
      return;
    }
    command_ = command;
    if (count == 0) {
      state_ = State::kText;
      return command0(command);
    }
    state_ = State::kParameters;
  }

  void parameter(uint8_t n) {
    sequence_.push_back(static_cast<char>(n));
    state_ = State::kText;
    if (!command1(command_, n)) note(describe_bytes(sequence_), sequence_start_);
  }

  void command0(uint8_t command) {
    switch (command) {
      case '@':
        return reset();
      case '0':
        line_spacing_pt_ = kInch / 8;
        return;
      case '2':
        line_spacing_pt_ = kInch / 6;
        return;
      case 'G':
        modes_.double_strike = true;
        return;
      case 'H':
        modes_.double_strike = false;
        return;
      case 'E':
        modes_.emphasized = true;
        return;
      case 'F':
        modes_.emphasized = false;
        return;
      case '4':
        modes_.italic = true;
        return;
      case '5':
        modes_.italic = false;
        return;
      case 'M':
        modes_.elite = true;
        return;
      case 'P':
        modes_.elite = false;
        return;
      case 15:
        modes_.condensed = true;
        return;
      case 14:
        modes_.line_double_width = true;
        return;
      default:
        return;
    }
  }

  // False when the printer refuses the parameter.
  bool command1(uint8_t command, uint8_t n) {
    switch (command) {
      case '!':
        return master_select(n);
      case '3':
        line_spacing_pt_ = n * kInch / step_units();
        return true;
      case 'A':
        line_spacing_pt_ = n * kInch / 72;
        return true;
      case 'l':
        return set_left_margin(n);
      case 'Q':
        return set_right_margin(n);
      case '-':
        return set_switch(n, modes_.underline);
      case 'W':
        return set_switch(n, modes_.double_width);
      case 'x':
        return select_style(n);
      case 'I':
        return select_quality(n);
      default:
        return false;
    }
  }

  // ESC 3 n counts steps of 1/288 inch on the Diconix (48 make 1/6
  // inch) and of 1/216 inch on the Daisy (36 make 1/6 inch).
  double step_units() const { return dialect_ == EpsonDialect::kDiconix ? 288 : 216; }

  bool master_select(uint8_t n) {
    const bool quality = modes_.quality;
    modes_ = Modes{};
    modes_.quality = quality;
    modes_.elite = n & 1;
    // Bit 2 (proportional) has no effect on these printers: their
    // characters are all one width.
    modes_.condensed = n & 4;
    modes_.emphasized = n & 8;
    modes_.double_strike = n & 16;
    modes_.double_width = n & 32;
    modes_.italic = n & 64;
    modes_.underline = n & 128;
    return true;
  }

  bool set_switch(uint8_t n, bool& mode) {
    const int value = switch_value(n);
    if (value < 0) return false;
    mode = value == 1;
    return true;
  }

  // Margins count columns of the pitch in force when they are set. A
  // margin outside the line, or crossing the other one, is ignored, as
  // the printer ignores it.
  bool set_left_margin(uint8_t n) {
    const double at = kLeftPt + n * advance_pt();
    if (at >= right_margin_pt_) return true;
    left_margin_pt_ = at;
    x_pt_ = std::max(x_pt_, left_margin_pt_);
    return true;
  }

  bool set_right_margin(uint8_t n) {
    const double at = kLeftPt + n * advance_pt();
    if (at <= left_margin_pt_ || at > kLeftPt + kLineWidthPt + 0.01) return true;
    right_margin_pt_ = at;
    return true;
  }

  // ESC x: "0" draft, "1" letter quality, "2" the script face, drawn as
  // italic letter quality.
  bool select_style(uint8_t n) {
    const int value = n >= '0' ? n - '0' : n;
    if (value < 0 || value > 2) return false;
    modes_.quality = value >= 1;
    modes_.italic = value == 2;
    return true;
  }

  // ESC I: 1 draft, 2 NLQ.
  bool select_quality(uint8_t n) {
    const int value = n >= '0' ? n - '0' : n;
    if (value != 1 && value != 2) return false;
    modes_.quality = value == 2;
    return true;
  }

  EpsonDialect dialect_;
  State state_ = State::kText;
  uint8_t command_ = 0;
  std::string sequence_;
  uint64_t sequence_start_ = 0;
  Modes modes_;
  double line_spacing_pt_ = kInch / 6;
  double left_margin_pt_ = kLeftPt;
  double right_margin_pt_ = kLeftPt + kLineWidthPt;
  double x_pt_ = kLeftPt;
  double y_pt_ = kTopBaselinePt;
};

}  // namespace

std::unique_ptr<Emulation> make_epson(EpsonDialect dialect, const Options& options, PageSink sink) {
  return std::make_unique<Epson>(dialect, options, std::move(sink));
}

}  // namespace render
