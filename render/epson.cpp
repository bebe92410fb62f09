#include "render/epson.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/cp437.h"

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
// A bit image's top dot row lies where a capital letter's top lies on the
// nine-pin head: 7/72 inch above the baseline.
constexpr double kHeadTopAboveBaselinePt = 7;
// Columns kept of one bit image: a line of 8 inches at 360 dots per inch.
// Columns past the right margin are read and dropped.
constexpr std::size_t kMaxImageColumns = 8 * 360;
// The most bytes a stop list takes (ESC B: 16 stops, ESC D: 32), then NUL.
constexpr std::size_t kMaxStops = 32;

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

// The parameter bytes each command takes before any data; -1 for a
// command the printer does not have. The FX commands this emulation does
// not draw are read whole all the same (and listed), so their parameters
// never print as text.
int parameter_count(EpsonDialect dialect, uint8_t command) {
  switch (command) {
    case '@':
    case '0':
    case '1':
    case '2':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '<':
    case '=':
    case '>':
    case '#':
    case 'G':
    case 'H':
    case 'E':
    case 'F':
    case 'M':
    case 'O':
    case 'P':
    case 'T':
    case 15:
    case 14:
    case 'B':  // followed by a list of stops ended by NUL
    case 'D':
      return 0;
    case '!':
    case '3':
    case 'A':
    case 'J':
    case 'l':
    case 'Q':
    case '-':
    case 'W':
    case 'C':  // a second one when the first is 0: ESC C NUL n
    case 'N':
    case 'R':
    case 'S':
    case 'U':
    case 'i':
    case 'j':
    case 'k':
    case 'p':
    case 's':
    case 't':
    case '%':
    case '/':
    case ' ':
    case 'b':  // then a list ended by NUL
      return 1;
    case '$':
    case '\\':
    case '?':
    case 'K':  // column count, then the columns
    case 'L':
    case 'Y':
    case 'Z':
      return 2;
    case '*':  // mode and column count, then the columns
    case '^':
    case '&':  // NUL, first and last code, then the characters
    case ':':
      return 3;
    case 'x':
      return dialect == EpsonDialect::kDiconix ? 1 : -1;
    case 'I':
      return dialect == EpsonDialect::kDaisy ? 1 : -1;
    default:
      return -1;
  }
}

// One bit image mode: dots per inch along the line, dots and bytes in a
// column, the step between dot rows.
struct ImageMode {
  int dpi = 60;
  int dots = 8;
  int bytes = 1;
  double row_pt = 1;
};

// ESC * m: the 8-dot modes of the FX printers, and the 24-dot modes
// (bytes 3, rows 1/180 inch) that only the Daisy draws.
std::optional<ImageMode> image_mode(EpsonDialect dialect, uint8_t m) {
  constexpr int kEightDotDpi[] = {60, 120, 120, 240, 80, 72, 90, 144};
  if (m < 8) return ImageMode{kEightDotDpi[m], 8, 1, 1};
  if (dialect != EpsonDialect::kDaisy) return std::nullopt;
  switch (m) {
    case 32:
      return ImageMode{60, 24, 3, 72.0 / 180};
    case 33:
      return ImageMode{120, 24, 3, 72.0 / 180};
    case 38:
      return ImageMode{90, 24, 3, 72.0 / 180};
    case 39:
      return ImageMode{180, 24, 3, 72.0 / 180};
    case 40:
      return ImageMode{360, 24, 3, 72.0 / 180};
    default:
      return std::nullopt;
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
  enum class State : uint8_t { kText, kEscape, kParameters, kData, kStops };

  void step(uint8_t byte) override {
    switch (state_) {
      case State::kText:
        return text(byte);
      case State::kEscape:
        return escape(byte);
      case State::kParameters:
        return parameter(byte);
      case State::kData:
        return data(byte);
      case State::kStops:
        return stop(byte);
    }
  }

  void end_of_stream() override {
    if (state_ == State::kText) return;
    note(describe_bytes(sequence_) + " cut short at the end", sequence_start_);
    state_ = State::kText;
  }

  void reset() {
    image_modes_ = {0, 1, 2, 3};
    modes_ = Modes{};
    line_spacing_pt_ = kInch / 6;
    left_margin_pt_ = kLeftPt;
    right_margin_pt_ = kLeftPt + kLineWidthPt;
  }

  void top_of_form() override {
    x_pt_ = left_margin_pt_;
    y_pt_ = kTopBaselinePt;
  }

  // --- characters and control codes

  void text(uint8_t byte) {
    if (byte >= 32 && byte < 127) return print(byte);
    if (byte >= 128) return print(pc::cp437_to_unicode(byte));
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
        return print(pc::cp437_to_unicode(byte));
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

  bool feed(double distance_pt) {
    y_pt_ += distance_pt;
    if (y_pt_ > options().paper.height_pt - kBottomMarginPt) {
      eject();
      y_pt_ = kTopBaselinePt;
    }
    return true;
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
    parameters_.clear();
    if (count == 0) return parameters_done();
    state_ = State::kParameters;
  }

  void parameter(uint8_t n) {
    sequence_.push_back(static_cast<char>(n));
    parameters_.push_back(n);
    const int count = parameter_count(dialect_, command_);
    const bool second_for_c = command_ == 'C' && parameters_.size() == 1 && n == 0;
    if (static_cast<int>(parameters_.size()) < count || second_for_c) return;
    parameters_done();
  }

  void parameters_done() {
    state_ = State::kText;
    if (command_ == 'B' || command_ == 'D' || command_ == 'b') {
      stops_ = 0;
      state_ = State::kStops;
      return;
    }
    const uint64_t count = data_count();
    data_.clear();
    if (count > 0) {
      data_left_ = count;
      state_ = State::kData;
      return;
    }
    run_command();
  }

  // The data bytes that follow the parameters.
  uint64_t data_count() const {
    auto columns = [&](std::size_t at) {
      return parameters_[at] + 256u * parameters_[at + 1];
    };
    switch (command_) {
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':
        return columns(0);
      case '*': {
        const std::optional<ImageMode> mode = image_mode(dialect_, parameters_[0]);
        const int bytes = mode ? mode->bytes : parameters_[0] >= 32 ? 3 : 1;
        return static_cast<uint64_t>(bytes) * columns(1);
      }
      case '^':
        return 2u * columns(1);
      case '&':  // an attribute byte and 11 columns a character
        return parameters_[2] >= parameters_[1] ? 12u * (parameters_[2] - parameters_[1] + 1u) : 0;
      default:
        return 0;
    }
  }

  void data(uint8_t byte) {
    if (data_.size() < kMaxImageColumns * 3) data_.push_back(byte);
    if (--data_left_ > 0) return;
    state_ = State::kText;
    run_command();
  }

  // ESC B, ESC D and ESC b end their list with NUL, or when it is full.
  void stop(uint8_t byte) {
    sequence_.push_back(static_cast<char>(byte));
    if (byte != 0 && ++stops_ <= kMaxStops) return;
    state_ = State::kText;
    run_command();
  }

  void run_command() {
    bool known = true;
    if (parameters_.empty()) {
      // The commands without parameters that change what is drawn; the
      // others (tabs, the paper-end sensor, unidirectional printing...)
      // are listed.
      constexpr std::string_view kDrawn = "@02GHEF45MP\x0f\x0e";
      known = kDrawn.find(static_cast<char>(command_)) != std::string_view::npos;
      command0(command_);
    } else if (parameters_.size() == 1) {
      known = command1(command_, parameters_[0]);
    } else {
      known = command_with_data();
    }
    if (!known) note(describe_bytes(sequence_), sequence_start_);
  }

  // False when the printer refuses the command or it is not drawn here.
  bool command_with_data() {
    const uint8_t n = parameters_[0];
    switch (command_) {
      case 'K':
        return bit_image(image_modes_[0]);
      case 'L':
        return bit_image(image_modes_[1]);
      case 'Y':
        return bit_image(image_modes_[2]);
      case 'Z':
        return bit_image(image_modes_[3]);
      case '*':
        return bit_image(n);
      case '^':
        return nine_dot_image(n);
      case '?':
        return reassign_mode(n, parameters_[1]);
      case '$':  // absolute: 1/60 inch from the left margin
        x_pt_ = std::min(right_margin_pt_, left_margin_pt_ + (n + 256.0 * parameters_[1]) * kInch / 60);
        return true;
      case '\\': {  // relative: signed, in 1/120 inch
        const auto steps = static_cast<int16_t>(n + 256 * parameters_[1]);
        x_pt_ = std::clamp(x_pt_ + steps * kInch / 120, left_margin_pt_, right_margin_pt_);
        return true;
      }
      default:
        return false;
    }
  }

  // ESC ? c m: ESC K, L, Y or Z prints in mode m from now on.
  bool reassign_mode(uint8_t command, uint8_t m) {
    const std::string_view letters = "KLYZ";
    const std::size_t which = letters.find(static_cast<char>(command));
    if (which == std::string_view::npos || m > 7) return false;
    image_modes_[which] = m;
    return true;
  }

  bool bit_image(uint8_t m) {
    const std::optional<ImageMode> mode = image_mode(dialect_, m);
    if (!mode) return false;
    draw_columns(*mode);
    return true;
  }

  // ESC ^ m: nine dots a column, in two bytes (the ninth dot is the top
  // bit of the second); m 0 at 60 dots per inch, 1 at 120.
  bool nine_dot_image(uint8_t m) {
    if (m > 1) return false;
    draw_columns(ImageMode{m == 0 ? 60 : 120, 9, 2, 1});
    return true;
  }

  // The columns in data_ as rows of dots below the head's top; the head
  // moves on by the image's width. Columns past the right margin are lost.
  void draw_columns(const ImageMode& mode) {
    const double dot_width = kInch / mode.dpi;
    const std::size_t given = data_.size() / static_cast<std::size_t>(mode.bytes);
    const double room = std::max(0.0, right_margin_pt_ - x_pt_) / dot_width;
    const auto columns = static_cast<uint32_t>(
        std::min<double>(static_cast<double>(given), std::floor(room + 1e-6)));
    std::vector<uint8_t> row((columns + 7) / 8);
    const double top = y_pt_ - kHeadTopAboveBaselinePt;
    for (int dot = 0; dot < mode.dots; ++dot) {
      std::fill(row.begin(), row.end(), 0);
      const auto mask = static_cast<uint8_t>(0x80 >> (dot % 8));
      for (uint32_t c = 0; c < columns; ++c) {
        const uint8_t byte = data_[c * static_cast<std::size_t>(mode.bytes) + static_cast<std::size_t>(dot / 8)];
        if (byte & mask) row[c / 8] |= static_cast<uint8_t>(0x80 >> (c % 8));
      }
      put_dot_row(x_pt_, top + dot * mode.row_pt, dot_width, mode.row_pt, row, columns);
    }
    x_pt_ += columns * dot_width;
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
      case 'J':  // a feed of n steps of ESC 3, the head staying where it is
        return feed(n * kInch / step_units());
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
  std::vector<uint8_t> parameters_;
  std::vector<uint8_t> data_;
  uint64_t data_left_ = 0;
  std::size_t stops_ = 0;
  std::array<uint8_t, 4> image_modes_{0, 1, 2, 3};  // of ESC K, L, Y, Z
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
