#include "render/gabriele.h"

#include <algorithm>
#include <string>

namespace render {
namespace {

constexpr double kInch = 72;
// The paper's left edge lies a quarter inch left of the first column; the
// carriage prints 8 inches from there, and a sheet takes lines from half an
// inch below its top to half an inch above its bottom.
constexpr double kLeftPt = 0.25 * kInch;
constexpr double kLineWidthPt = 8 * kInch;
constexpr double kTopBaselinePt = 0.5 * kInch;
constexpr double kBottomMarginPt = 0.5 * kInch;
constexpr int kPowerOnHmi = 12;  // 1/120 inch: 10 characters per inch
constexpr double kLineSpacingPt = kInch / 6;

constexpr uint8_t kEsc = 27, kUs = 31;

class Gabriele final : public Emulation {
 public:
  Gabriele(const Options& options, PageSink sink) : Emulation(options, std::move(sink)) {}

 private:
  enum class State : uint8_t { kText, kEscape, kSpacing };

  void step(uint8_t byte) override {
    // The serial line carries seven data bits; the eighth never arrives.
    byte &= 0x7F;
    switch (state_) {
      case State::kText:
        return text(byte);
      case State::kEscape:
        return escape(byte);
      case State::kSpacing:
        return spacing(byte);
    }
  }

  void end_of_stream() override {
    if (state_ == State::kText) return;
    std::string open = "\x1b";
    if (state_ == State::kSpacing) open += static_cast<char>(kUs);
    note(describe_bytes(open) + " cut short at the end", sequence_start_);
    state_ = State::kText;
  }

  void text(uint8_t byte) {
    if (byte >= 32 && byte < 127) return print(byte);
    switch (byte) {
      case 13:
        x_pt_ = kLeftPt;
        return;
      case 10:
        return line_feed();
      case 12:
        return form_feed();
      case 8:
        x_pt_ = std::max(kLeftPt, x_pt_ - advance_pt());
        return;
      case kEsc:
        sequence_start_ = offset();
        state_ = State::kEscape;
        return;
      case 15:   // shift in: the wheel's normal characters, which it has anyway
      case 0:    // padding
      case 127:  // padding
        return;
      default:
        note(describe_bytes(std::string(1, static_cast<char>(byte))), offset());
    }
  }

  void escape(uint8_t byte) {
    if (byte == kUs) {
      state_ = State::kSpacing;
      return;
    }
    state_ = State::kText;
    note(describe_bytes(std::string{static_cast<char>(kEsc), static_cast<char>(byte)}),
         sequence_start_);
  }

  // ESC US n: n-1 units of 1/120 inch per character; 1 would stack every
  // character on the last, so the printer takes 2..126.
  void spacing(uint8_t byte) {
    state_ = State::kText;
    if (byte >= 2 && byte <= 126) {
      hmi_ = byte - 1;
      return;
    }
    note(describe_bytes(
             std::string{static_cast<char>(kEsc), static_cast<char>(kUs), static_cast<char>(byte)}),
         sequence_start_);
  }

  double advance_pt() const { return hmi_ * kInch / 120; }

  void print(uint8_t code) {
    const double advance = advance_pt();
    if (x_pt_ + advance > kLeftPt + kLineWidthPt + 0.01) return;  // past the carriage's end
    if (code != ' ') {
      Glyph g;
      g.character = gabriele_wheel_character(options().wheel, code);
      g.x_pt = static_cast<float>(x_pt_);
      g.y_pt = static_cast<float>(y_pt_);
      g.advance_pt = static_cast<float>(advance);
      // The wheel fitted matches the pitch: 12 point type at 10 characters
      // per inch, 10 point at 12, 8 point at 15.
      g.size_pt = static_cast<float>(advance / 0.6);
      g.scale_x = 1;
      put(g);
    }
    // The Scandinavian wheel's "^" is an accent that does not move the
    // carriage: the sender follows it with a blank.
    if (code == '^' && options().wheel == Wheel::kScandinavian) return;
    x_pt_ += advance;
  }

  void line_feed() {
    y_pt_ += kLineSpacingPt;
    if (y_pt_ > options().paper.height_pt - kBottomMarginPt) {
      eject();
      y_pt_ = kTopBaselinePt;
    }
  }

  void form_feed() {
    eject();
    y_pt_ = kTopBaselinePt;
    x_pt_ = kLeftPt;
  }

  State state_ = State::kText;
  uint64_t sequence_start_ = 0;
  int hmi_ = kPowerOnHmi;
  double x_pt_ = kLeftPt;
  double y_pt_ = kTopBaselinePt;
};

}  // namespace

char32_t gabriele_wheel_character(Wheel wheel, uint8_t code) {
  if (wheel == Wheel::kScandinavian) {
    switch (code) {
      case '{':
        return U'ä';
      case '|':
        return U'ö';
      case '}':
        return U'å';
      case '[':
        return U'Å';
      case '\\':
        return U'Ö';
      case ']':
        return U'Ä';
      case '~':
        return U'ü';
      default:
        break;
    }
  }
  return code;
}

std::unique_ptr<Emulation> make_gabriele(const Options& options, PageSink sink) {
  return std::make_unique<Gabriele>(options, std::move(sink));
}

}  // namespace render
