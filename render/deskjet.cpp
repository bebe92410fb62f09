#include "render/deskjet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace render {
namespace {

constexpr double kInch = 72;
// PCL's logical page is 8 inches wide on Letter and 7.79 on A4, centred
// on the sheet; margins count columns from its left edge.
constexpr double kLetterLogicalWidthPt = 8 * kInch;
constexpr double kA4LogicalWidthPt = 2338.0 / 300 * kInch;
constexpr double kDefaultTopMarginPt = 0.5 * kInch;
constexpr double kBottomMarginPt = 0.5 * kInch;
constexpr int kTextScaleLines = 66;
constexpr std::size_t kMaxSequence = 40;  // bytes kept for the list of skipped ones
constexpr int kMaxDigits = 9;
// Raster data kept of one row as received: more than any compressed row
// of the widest raster needs; the rest of a longer row is read and dropped.
constexpr std::size_t kMaxRowData = 8192;
constexpr int kDefaultRasterDpi = 75;

constexpr uint8_t kEsc = 27;

struct Font {
  bool proportional = false;
  double pitch_cpi = 10;
  double height_pt = 12;
  bool italic = false;
  int stroke = 0;    // -7 (thin) .. 7 (bold)
  int typeface = 3;  // 3 Courier, 6 Letter Gothic, 4101 CG Times
};

// A parameter value as PCL writes it: optional sign, digits, a fraction.
struct Value {
  bool any = false;
  bool negative = false;
  double number = 0;
  double fraction_scale = 0;  // > 0 once the point is seen
  int digits = 0;
  std::string text;  // as received, for the list of skipped sequences

  void add(uint8_t byte) {
    if (text.size() < kMaxSequence) text.push_back(static_cast<char>(byte));
    if (byte == '-' || byte == '+') {
      negative = byte == '-';
      return;
    }
    if (byte == '.') {
      fraction_scale = 1;
      return;
    }
    any = true;
    if (++digits > kMaxDigits) return;  // more digits than any command uses
    if (fraction_scale > 0) {
      fraction_scale /= 10;
      number += (byte - '0') * fraction_scale;
    } else {
      number = number * 10 + (byte - '0');
    }
  }
  double get() const { return negative ? -number : number; }
  int whole() const { return static_cast<int>(get()); }
};

bool value_byte(uint8_t b) { return (b >= '0' && b <= '9') || b == '.' || b == '+' || b == '-'; }

class DeskJet final : public Emulation {
 public:
  DeskJet(const Options& options, PageSink sink) : Emulation(options, std::move(sink)) {
    const double width = options.paper.width_pt < 600 ? kA4LogicalWidthPt : kLetterLogicalWidthPt;
    page_left_pt_ = (options.paper.width_pt - width) / 2;
    logical_width_pt_ = width;
    reset();
  }

 private:
  enum class State : uint8_t { kText, kEscape, kGroup, kValue, kData };
  // What the data of a command with a byte count is for.
  enum class DataUse : uint8_t { kDrop, kRasterRow, kTransparent };

  void step(uint8_t byte) override {
    switch (state_) {
      case State::kText:
        return text(byte);
      case State::kEscape:
        return escape(byte);
      case State::kGroup:
        return group(byte);
      case State::kValue:
        return value(byte);
      case State::kData:
        return data(byte);
    }
  }

  void end_of_stream() override {
    if (state_ == State::kText) return;
    note(describe_bytes(sequence_) + " cut short at the end", sequence_start_);
    state_ = State::kText;
  }

  void reset() {
    raster_ = Raster{};
    font_ = Font{};
    quality_draft_ = false;
    pc8_ = false;
    vmi_pt_ = kInch / 6;
    page_length_pt_ = options().paper.height_pt;
    top_margin_pt_ = kDefaultTopMarginPt;
    text_length_pt_ = page_length_pt_ - top_margin_pt_ - kBottomMarginPt;
    perforation_skip_ = true;
    wrap_ = false;
    line_termination_ = 0;
    left_pt_ = 0;
    right_pt_ = logical_width_pt_;
    x_pt_ = 0;
    y_pt_ = first_baseline();
  }

  double first_baseline() const { return top_margin_pt_ + 0.75 * vmi_pt_; }

  void top_of_form() override {
    raster_.on = false;
    x_pt_ = left_pt_;
    y_pt_ = first_baseline();
  }

  // --- characters and control codes

  void text(uint8_t byte) {
    // Text, and any control code but ESC, ends a raster graphic first.
    if (raster_.on && byte != kEsc && byte != 0) end_raster();
    if (byte >= 32 && byte < 127) return print(byte);
    if (byte >= 128) return print(high_character(byte));
    switch (byte) {
      case 13:
        x_pt_ = left_pt_;
        if (line_termination_ == 1 || line_termination_ == 3) line_feed();
        return;
      case 10:
        if (line_termination_ >= 2) x_pt_ = left_pt_;
        return line_feed();
      case 12:
        if (line_termination_ >= 2) x_pt_ = left_pt_;
        return form_feed();
      case 8:
        x_pt_ = std::max(left_pt_, x_pt_ - cell_pt(' '));
        return;
      case 9:
        return tab();
      case kEsc:
        sequence_start_ = offset();
        sequence_.assign(1, static_cast<char>(kEsc));
        state_ = State::kEscape;
        return;
      case 0:
      case 127:
        return;
      default:
        note(describe_bytes(std::string(1, static_cast<char>(byte))), offset());
    }
  }

  // PC-8 (10U) is code page 437; the other sets are drawn as Latin-1.
  char32_t high_character(uint8_t byte) const {
    return pc8_ ? pc::cp437_to_unicode(byte) : static_cast<char32_t>(byte);
  }

  double cell_pt(char32_t character) const {
    if (font_.proportional) return times_width(character) * font_.height_pt / 1000;
    return kInch / font_.pitch_cpi;
  }

  Weight weight() const {
    if (font_.stroke > 0) return Weight::kBold;
    return quality_draft_ || font_.stroke < 0 ? Weight::kDraft : Weight::kNormal;
  }

  void print(char32_t character) {
    const double advance = cell_pt(character);
    if (x_pt_ + advance > right_pt_ + 0.01) {
      if (!wrap_) return;  // past the right margin: clipped
      x_pt_ = left_pt_;
      line_feed();
    }
    if (character != U' ') {
      Glyph g;
      g.character = character;
      g.x_pt = static_cast<float>(page_left_pt_ + x_pt_);
      g.y_pt = static_cast<float>(y_pt_);
      g.advance_pt = static_cast<float>(advance);
      g.size_pt = static_cast<float>(font_.height_pt);
      g.scale_x = font_.proportional ? 1 : static_cast<float>(advance / (0.6 * font_.height_pt));
      g.weight = weight();
      g.italic = font_.italic;
      g.proportional = font_.proportional;
      put(g);
    }
    x_pt_ += advance;
  }

  void tab() {
    const double cell = kInch / font_.pitch_cpi;
    const double column = std::floor((x_pt_ - left_pt_) / cell + 1e-6);
    const double next = left_pt_ + (std::floor(column / 8) + 1) * 8 * cell;
    x_pt_ = std::min(next, right_pt_);
  }

  void line_feed() {
    y_pt_ += vmi_pt_;
    if (y_pt_ > bottom_pt() + 0.01) new_page();
  }

  // The lowest point the printer puts anything on this sheet.
  double bottom_pt() const {
    const double bottom = perforation_skip_ ? top_margin_pt_ + text_length_pt_ : page_length_pt_;
    return std::min(bottom, options().paper.height_pt);
  }

  void form_feed() { new_page(); }

  void new_page() {
    eject();
    y_pt_ = first_baseline();
  }

  // --- escape sequences: ESC X, or ESC p [g] value (param value)* Term

  void remember(uint8_t byte) {
    if (sequence_.size() < kMaxSequence) sequence_.push_back(static_cast<char>(byte));
  }

  void malformed() {
    note(describe_bytes(sequence_), sequence_start_);
    state_ = State::kText;
  }

  void escape(uint8_t byte) {
    remember(byte);
    if (byte >= 33 && byte <= 47) {
      parameterised_ = byte;
      group_ = 0;
      state_ = State::kGroup;
      return;
    }
    state_ = State::kText;
    if (byte == 'E') {
      // Reset: a page with anything on it is printed first.
      if (!sheet_blank()) new_page();
      reset();
      y_pt_ = first_baseline();
      return;
    }
    if (byte == '9') {
      left_pt_ = 0;
      right_pt_ = logical_width_pt_;
      return;
    }
    malformed();
  }

  void group(uint8_t byte) {
    if (byte >= 96 && byte <= 126) {
      remember(byte);
      group_ = byte;
      value_ = Value{};
      state_ = State::kValue;
      return;
    }
    value_ = Value{};
    state_ = State::kValue;
    value(byte);  // no group character: ESC ( 10U
  }

  void value(uint8_t byte) {
    if (byte == kEsc) {  // a new sequence before this one ended
      malformed();
      return text(byte);
    }
    remember(byte);
    if (value_byte(byte)) return value_.add(byte);
    const bool last = byte >= 64 && byte <= 94;
    const bool more = byte >= 96 && byte <= 126;
    if (!last && !more) return malformed();
    const auto terminator = static_cast<uint8_t>(last ? byte : byte - 32);
    const bool counted = takes_data(terminator);
    if (counted) {
      begin_data(terminator);
    } else if (!command(terminator)) {
      note(describe_bytes(command_text(terminator)), sequence_start_);
    }
    value_ = Value{};
    state_ = last ? State::kText : State::kValue;
    if (!counted) return;
    data_return_ = state_;
    if (data_left_ > 0) {
      state_ = State::kData;
    } else {
      end_data();
    }
  }

  // --- commands with a byte count: ESC * b # W, ESC ( s # W, ESC & p # X
  // and every other W command but text scale; the data that follows is
  // never read as text or commands.

  bool takes_data(uint8_t terminator) const {
    if (parameterised_ == '&' && group_ == 'p') return terminator == 'X';
    return terminator == 'W' && !(parameterised_ == '&' && group_ == 'k');
  }

  void begin_data(uint8_t terminator) {
    data_left_ = value_.negative ? 0 : static_cast<uint64_t>(value_.number);
    data_.clear();
    data_use_ = DataUse::kDrop;
    if (parameterised_ == '*' && group_ == 'b') {
      data_use_ = DataUse::kRasterRow;
    } else if (parameterised_ == '&' && group_ == 'p') {
      data_use_ = DataUse::kTransparent;
    } else {
      // Downloaded fonts and characters, patterns: read whole, not drawn.
      note(describe_bytes(command_text(terminator)), sequence_start_);
    }
  }

  void data(uint8_t byte) {
    if (data_use_ == DataUse::kTransparent) transparent(byte);
    if (data_use_ == DataUse::kRasterRow && data_.size() < kMaxRowData) data_.push_back(byte);
    if (--data_left_ > 0) return;
    state_ = data_return_;
    end_data();
  }

  void end_data() {
    if (data_use_ == DataUse::kRasterRow) raster_row();
    data_.clear();
  }

  // Transparent print data: every byte is a character, none a command.
  void transparent(uint8_t byte) {
    if (byte >= 32 && byte < 127) return print(byte);
    if (byte >= 128) return print(high_character(byte));
    if (pc8_ && byte != 0) print(pc::cp437_to_unicode(byte));
  }

  // --- raster graphics

  struct Raster {
    bool on = false;
    int dpi = kDefaultRasterDpi;        // ESC * t # R, taken at the start
    int compression = 0;                // ESC * b # M: 0, 1 or 2
    uint32_t width_dots = 0;            // ESC * r # S; 0: to the page's edge
    int dpi_in_use = kDefaultRasterDpi;
    double left_pt = 0;                 // from the logical page's left edge
    double y_pt = 0;                    // top of the next row on the sheet
    uint32_t row_dots = 0;              // the most dots a row prints
  };

  double dot_pt() const { return kInch / raster_.dpi_in_use; }

  // ESC * r # A: at the logical page's left edge (0) or at the cursor (1);
  // the first row's top is the top of the line the cursor stands on, as a
  // sheet's first line stands 3/4 of a line below the top margin.
  void start_raster(int at_cursor) {
    if (raster_.on) return;
    raster_.on = true;
    raster_.dpi_in_use = raster_.dpi;
    raster_.left_pt = at_cursor == 1 ? x_pt_ : 0;
    raster_.y_pt = std::max(0.0, y_pt_ - 0.75 * vmi_pt_);
    const double room = std::max(0.0, logical_width_pt_ - raster_.left_pt) / dot_pt();
    raster_.row_dots = static_cast<uint32_t>(std::floor(room + 1e-6));
    if (raster_.width_dots > 0) raster_.row_dots = std::min(raster_.row_dots, raster_.width_dots);
  }

  // The cursor goes back to the graphic's left edge, on the line whose top
  // is the graphic's bottom, so text after it prints below it.
  void end_raster() {
    if (!raster_.on) return;
    raster_.on = false;
    x_pt_ = raster_.left_pt;
    y_pt_ = raster_.y_pt + 0.75 * vmi_pt_;
    if (y_pt_ > bottom_pt() + 0.01) new_page();
  }

  // A row that would reach below the bottom goes to the top of the next
  // sheet, the graphic with it.
  void next_row_room() {
    if (raster_.y_pt + dot_pt() <= bottom_pt() + 0.01) return;
    new_page();
    raster_.y_pt = top_margin_pt_;
  }

  void raster_row() {
    start_raster(0);  // a row without a start begins at the left edge
    next_row_room();
    const std::size_t bytes = decode_row();
    const auto width = std::min(raster_.row_dots, static_cast<uint32_t>(bytes * 8));
    put_dot_row(page_left_pt_ + raster_.left_pt, raster_.y_pt, dot_pt(), dot_pt(), row_, width);
    raster_.y_pt += dot_pt();
  }

  // ESC * b # Y: blank rows; past the bottom, the rest of them are lost
  // with the sheet.
  void blank_rows(double rows) {
    start_raster(0);
    raster_.y_pt += rows * dot_pt();
    if (raster_.y_pt > bottom_pt() + 0.01) {
      new_page();
      raster_.y_pt = top_margin_pt_;
    }
  }

  // The row in data_ unpacked into row_, cut to the row's dots; its length.
  std::size_t decode_row() {
    const std::size_t most = (raster_.row_dots + 7) / 8;
    row_.assign(most, 0);
    std::size_t out = 0;
    auto emit = [&](uint8_t b, std::size_t times) {
      for (; times > 0 && out < most; --times) row_[out++] = b;
    };
    if (raster_.compression == 0) {
      for (uint8_t b : data_) emit(b, 1);
    } else if (raster_.compression == 1) {  // run-length: count - 1, byte
      for (std::size_t i = 0; i + 1 < data_.size(); i += 2) emit(data_[i + 1], data_[i] + 1u);
    } else {  // TIFF PackBits
      for (std::size_t i = 0; i < data_.size();) {
        const auto control = static_cast<int8_t>(data_[i++]);
        if (control >= 0) {
          for (int n = 0; n <= control && i < data_.size(); ++n) emit(data_[i++], 1);
        } else if (control != -128 && i < data_.size()) {
          emit(data_[i++], static_cast<std::size_t>(1 - control));
        }
      }
    }
    return out;
  }

  bool raster_command(uint8_t terminator) {
    const double n = value_.get();
    if (group_ == 't') {
      if (terminator != 'R' || (n != 75 && n != 100 && n != 150 && n != 300)) return false;
      raster_.dpi = value_.whole();
      return true;
    }
    if (group_ == 'r') {
      switch (terminator) {
        case 'A':
          if (n != 0 && n != 1) return false;
          start_raster(value_.whole());
          return true;
        case 'B':
          end_raster();
          return true;
        case 'C':
          end_raster();
          raster_.compression = 0;
          return true;
        case 'S':
          if (n < 0 || raster_.on) return false;
          raster_.width_dots = static_cast<uint32_t>(n);
          return true;
        default:
          return false;
      }
    }
    if (group_ != 'b' || !value_.any) return false;
    if (terminator == 'M') {
      if (n != 0 && n != 1 && n != 2) return false;
      raster_.compression = value_.whole();
      return true;
    }
    if (terminator == 'Y' && n >= 0) {
      blank_rows(n);
      return true;
    }
    return false;
  }

  // This command alone, as it would be written on its own.
  std::string command_text(uint8_t terminator) const {
    std::string text{static_cast<char>(kEsc), static_cast<char>(parameterised_)};
    if (group_) text.push_back(static_cast<char>(group_));
    return text + value_.text + static_cast<char>(terminator);
  }

  // False when the printer has no such command or refuses its value.
  bool command(uint8_t terminator) {
    // ESC * r B and ESC * r C take no value.
    if (parameterised_ == '*') return raster_command(terminator);
    if (!value_.any) return false;
    if (parameterised_ == '(' && group_ == 0) return symbol_set(terminator);
    if (parameterised_ == '&' && group_ == 'l') return page_command(terminator);
    if (parameterised_ == '&' && group_ == 'a') return margin_command(terminator);
    if (parameterised_ == '&' && group_ == 's') return wrap_command(terminator);
    if (parameterised_ == '&' && group_ == 'k') return k_command(terminator);
    if (parameterised_ == '(' && group_ == 's') return font_command(terminator);
    return false;
  }

  // ESC ( id: 10U (PC-8) gives the PC's characters above 127; the
  // printer takes any other set id and keeps its Latin-1 letters for it.
  bool symbol_set(uint8_t terminator) {
    pc8_ = terminator == 'U' && value_.whole() == 10;
    return true;
  }

  bool page_command(uint8_t terminator) {
    const double n = value_.get();
    switch (terminator) {
      case 'O':  // orientation: the printer here prints portrait only
        return n == 0;
      case 'D':
        if (n <= 0 || n > 48) return false;
        vmi_pt_ = kInch / n;
        return true;
      case 'P':
        return set_page_length(n);
      case 'L':
        if (n != 0 && n != 1) return false;
        perforation_skip_ = n == 1;
        return true;
      case 'E':
        return set_top_margin(n);
      case 'F':
        if (n < 1 || n * vmi_pt_ > page_length_pt_ - top_margin_pt_) return false;
        text_length_pt_ = n * vmi_pt_;
        return true;
      case 'H':  // 0 ejects the page; a paper source ejects it as well
        if (n < 0) return false;
        if (!sheet_blank()) new_page();
        return true;
      default:
        return false;
    }
  }

  // The page length in lines of the current spacing; the top margin and
  // the text length go back to their defaults. The sheet itself keeps the
  // paper's size: a longer page goes on to the next sheet.
  bool set_page_length(double lines) {
    if (lines < 1) return false;
    page_length_pt_ = std::min(lines * vmi_pt_, options().paper.height_pt);
    top_margin_pt_ = std::min(kDefaultTopMarginPt, page_length_pt_ / 2);
    text_length_pt_ = std::max(vmi_pt_, page_length_pt_ - top_margin_pt_ - kBottomMarginPt);
    return true;
  }

  bool set_top_margin(double lines) {
    const double top = lines * vmi_pt_;
    if (lines < 0 || top >= page_length_pt_) return false;
    top_margin_pt_ = top;
    text_length_pt_ = std::max(vmi_pt_, page_length_pt_ - top_margin_pt_ - kBottomMarginPt);
    if (sheet_blank()) y_pt_ = first_baseline();
    return true;
  }

  // Margins count columns of the current pitch from the logical page's
  // left edge; the right margin is the right edge of its column. A margin
  // that would cross the other is ignored, as the printer ignores it.
  bool margin_command(uint8_t terminator) {
    const double n = value_.get();
    const double column = kInch / font_.pitch_cpi;
    if (n < 0) return false;
    if (terminator == 'L') {
      const double at = n * column;
      if (at >= right_pt_) return true;
      left_pt_ = at;
      x_pt_ = std::max(x_pt_, left_pt_);
      return true;
    }
    if (terminator == 'M') {
      const double at = std::min((n + 1) * column, logical_width_pt_);
      if (at <= left_pt_) return true;
      right_pt_ = at;
      return true;
    }
    return false;
  }

  bool wrap_command(uint8_t terminator) {
    const int n = value_.whole();
    if (terminator != 'C' || (n != 0 && n != 1)) return false;
    wrap_ = n == 0;
    return true;
  }

  bool k_command(uint8_t terminator) {
    const int n = value_.whole();
    if (terminator == 'G') {
      if (n < 0 || n > 3) return false;
      line_termination_ = n;
      return true;
    }
    if (terminator == 'W' && (n == 5 || n == 6)) {
      set_text_scale(n == 6);
      return true;
    }
    return false;
  }

  // Text scale on: 66 lines fill the page below its top edge and above
  // the half inch the printer cannot reach; off: 6 lines per inch and the
  // default top margin again.
  void set_text_scale(bool on) {
    if (on) {
      top_margin_pt_ = 0;
      text_length_pt_ = page_length_pt_ - kBottomMarginPt;
      vmi_pt_ = text_length_pt_ / kTextScaleLines;
    } else {
      vmi_pt_ = kInch / 6;
      top_margin_pt_ = kDefaultTopMarginPt;
      text_length_pt_ = page_length_pt_ - top_margin_pt_ - kBottomMarginPt;
    }
    if (sheet_blank()) y_pt_ = first_baseline();
  }

  bool font_command(uint8_t terminator) {
    const double n = value_.get();
    switch (terminator) {
      case 'P':
        if (n != 0 && n != 1) return false;
        font_.proportional = n == 1;
        return true;
      case 'H':
        if (n <= 0 || n > 576) return false;
        font_.pitch_cpi = n;
        return true;
      case 'V':
        if (n <= 0 || n > 999) return false;
        font_.height_pt = n;
        return true;
      case 'S':
        if (n < 0) return false;
        font_.italic = value_.whole() & 1;
        return true;
      case 'B':
        if (n < -7 || n > 7) return false;
        font_.stroke = value_.whole();
        return true;
      case 'T':
        if (n < 0) return false;
        font_.typeface = value_.whole();
        return true;
      case 'Q':
        if (n < 0 || n > 2) return false;
        quality_draft_ = value_.whole() == 1;
        return true;
      default:
        return false;
    }
  }

  State state_ = State::kText;
  std::string sequence_;
  uint64_t sequence_start_ = 0;
  uint8_t parameterised_ = 0;
  uint8_t group_ = 0;
  Value value_;
  uint64_t data_left_ = 0;
  DataUse data_use_ = DataUse::kDrop;
  State data_return_ = State::kText;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> row_;
  Raster raster_;

  double page_left_pt_ = 18;
  double logical_width_pt_ = kLetterLogicalWidthPt;
  Font font_;
  bool quality_draft_ = false;
  bool pc8_ = false;
  double vmi_pt_ = kInch / 6;
  double page_length_pt_ = 792;
  double top_margin_pt_ = kDefaultTopMarginPt;
  double text_length_pt_ = 0;
  bool perforation_skip_ = true;
  bool wrap_ = false;
  int line_termination_ = 0;
  double left_pt_ = 0;
  double right_pt_ = kLetterLogicalWidthPt;
  double x_pt_ = 0;
  double y_pt_ = 0;
};

// Times-Roman advances of the printable ASCII characters (32..126), in
// thousandths of the type size.
constexpr int kTimesWidths[95] = {
    250, 333, 408, 500, 500, 833, 778, 333, 333, 333, 500, 564, 250, 333, 250, 278,  // space../
    500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444,  // 0..?
    921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,  // @..O
    556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500,  // P.._
    333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500,  // `..o
    500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541,       // p..~
};

}  // namespace

int times_width(char32_t character) {
  if (character >= 32 && character <= 126) return kTimesWidths[character - 32];
  return 500;
}

std::unique_ptr<Emulation> make_deskjet(const Options& options, PageSink sink) {
  return std::make_unique<DeskJet>(options, std::move(sink));
}

}  // namespace render
