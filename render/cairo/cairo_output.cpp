/*
 * Turns sheets of positioned glyphs and dot blocks into cairo drawings: a PDF surface streamed
 * through a WholeFile, one RGB24 image per page written as PNG, or a grey byte buffer. Fonts maps
 * each glyph's style to a fontconfig face and caches, per style and character, the glyph index and
 * its advance at 1 point. draw_page draws the dot stencils first, then consecutive glyphs grouped
 * into runs, then the underlines. CairoOutput::open comes before add_page, and close or abandon
 * ends the output; the destructor calls abandon.
 */
#include "render/cairo/cairo_output.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/cairo/whole_file.h"

namespace render {
namespace {

// --- faces

// One face as fontconfig found it, measured lazily per character.
struct Face {
  cairo_font_face_t* face = nullptr;
  cairo_scaled_font_t* unit = nullptr;  // at 1 point, to read indices and advances
  // The sharing key, not a bare path: the file, its face index and the weight and slant bits, so
  // one file matched for different styles gets separate cairo faces.
  std::string file;
};

// A miss, with face -1 and the default 0.6 advance, is cached too, so a character no face has is
// searched for only once.
struct Slot {
  int face = -1;  // index into Fonts::faces_, -1 when no face has it
  unsigned long index = 0;
  double advance = 0.6;  // at 1 point
};

// The characters of one style (family, weight, slant), each with the face
// that has it.
struct Style {
  // This is the face matched for the style with no character required, set on the first slot call;
  // it stays -1 when fontconfig matched nothing.
  int primary = -1;
  std::unordered_map<char32_t, Slot> slots{};
};

class Fonts {
 public:
  ~Fonts() {
    for (Face& f : faces_) {
      cairo_scaled_font_destroy(f.unit);
      cairo_font_face_destroy(f.face);
    }
  }

  // The face and glyph of `character` in the style of `glyph`.
  const Slot& slot(const Glyph& glyph) {
    // Bit 4 is proportional, 2 is bold or heavier, 1 is italic. A bold italic fixed-pitch glyph
    // gives 0+2+1 = 3; a regular roman proportional one gives 4.
    const int key = (glyph.proportional ? 4 : 0) + (glyph.weight >= Weight::kBold ? 2 : 0) +
                    (glyph.italic ? 1 : 0);
    Style& style = styles_[static_cast<std::size_t>(key)];
    if (style.primary < 0) style.primary = find_face(key, 0);
    auto found = style.slots.find(glyph.character);
    if (found != style.slots.end()) return found->second;
    // The primary face is tried first. fontconfig is asked for a face that covers this particular
    // character only when the primary lacks it.
    Slot s = lookup(style.primary, glyph.character);
    if (s.face < 0) s = lookup(find_face(key, glyph.character), glyph.character);
    // References to unordered_map elements survive rehashing, so the returned reference stays
    // valid while later characters are added.
    return style.slots.emplace(glyph.character, s).first->second;
  }

  cairo_font_face_t* face(int index) { return faces_[static_cast<std::size_t>(index)].face; }

 private:
  // The face fontconfig gives for a style, and when `needed` is not 0 one
  // that has that character.
  int find_face(int key, char32_t needed) {
    FcPattern* pattern = FcPatternCreate();
    // Proportional styles use serif families. Fixed-pitch styles use mono families and also
    // require FC_MONO spacing.
    const bool serif = key & 4;
    // The families are added in order of preference, and fontconfig weighs earlier ones first.
    for (const char* family :
         serif ? std::array<const char*, 3>{"Liberation Serif", "FreeSerif", "serif"}
               : std::array<const char*, 3>{"Liberation Mono", "FreeMono", "monospace"})
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, key & 2 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, key & 1 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!serif) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    // With a character given, the pattern requires a charset holding just that character, so the
    // match must cover it; 0 asks for the style alone.
    if (needed != 0) {
      FcCharSet* set = FcCharSetCreate();
      FcCharSetAddChar(set, needed);
      FcPatternAddCharSet(pattern, FC_CHARSET, set);
      FcCharSetDestroy(set);
    }
    // Configuration and default substitutions must fill the pattern before FcFontMatch, or the
    // user's font settings and defaults would be ignored.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // -1 reaches lookup, which turns it into a miss.
    if (match == nullptr) return -1;
    FcChar8* file = nullptr;
    std::string path;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index_scratch_);
    // For file F at face index 0 in bold roman, the key is "F#0#2".
    path += "#" + std::to_string(index_scratch_) + "#" + std::to_string(key & 3);
    // A linear search over the faces loaded so far. On a hit the match is freed and the existing
    // index returned, so styles share faces.
    for (std::size_t i = 0; i < faces_.size(); ++i)
      if (faces_[i].file == path) {
        FcPatternDestroy(match);
        return static_cast<int>(i);
      }
    Face f;
    f.file = path;
    f.face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    // With hinting off, advances are the outline's own values at 1 point, which scale linearly
    // with the size used in draw_page's stretch.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Identity font and device matrices make this a 1-point font, so its extents are per point of
    // size.
    f.unit = cairo_scaled_font_create(f.face, &identity, &identity, options);
    cairo_font_options_destroy(options);
    // A face that fails here is not kept, so every entry in faces_ has a usable unit font.
    if (cairo_scaled_font_status(f.unit) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(f.unit);
      cairo_font_face_destroy(f.face);
      return -1;
    }
    faces_.push_back(f);
    return static_cast<int>(faces_.size() - 1);
  }

  Slot lookup(int face_index, char32_t character) {
    Slot s;
    if (face_index < 0) return s;
    Face& f = faces_[static_cast<std::size_t>(face_index)];
    // The FreeType face is locked only while the character index is read; a null lock gives a
    // miss.
    FT_Face ft = cairo_ft_scaled_font_lock_face(f.unit);
    if (ft == nullptr) return s;
    const FT_UInt index = FT_Get_Char_Index(ft, character);
    cairo_ft_scaled_font_unlock_face(f.unit);
    // Glyph index 0 means the face lacks the character, so the slot stays a miss.
    if (index == 0) return s;
    s.face = face_index;
    s.index = index;
    cairo_glyph_t g{index, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(f.unit, &g, 1, &extents);
    // A zero or negative advance keeps the 0.6 default, so the stretch divisor in draw_page never
    // becomes 0.
    if (extents.x_advance > 0) s.advance = extents.x_advance;
    return s;
  }

  std::vector<Face> faces_;
  // One entry for each style key, 0 to 7.
  std::array<Style, 8> styles_{};
  int index_scratch_ = 0;
};

// --- drawing a sheet

// A run of characters drawn with one face, size, stretch, ink and line.
struct Run {
  int face = -1;
  double size = 0;
  double stretch = 1;
  Weight weight = Weight::kNormal;
  // The glyph positions are absolute page points, not offsets within the run.
  std::vector<cairo_glyph_t> glyphs{};
};

void set_ink(cairo_t* cr, Weight weight) {
  // Draft prints a light, dotted stroke: a dark grey stands for it.
  const double grey = weight == Weight::kDraft ? 0.35 : 0;
  cairo_set_source_rgb(cr, grey, grey, grey);
}

void draw_run(cairo_t* cr, Fonts& fonts, const Run& run) {
  // The empty starting run in draw_page has face -1 and is skipped here.
  if (run.glyphs.empty() || run.face < 0) return;
  cairo_set_font_face(cr, fonts.face(run.face));
  cairo_matrix_t matrix;
  // Example: a 10 pt glyph with stretch 1.2 gets a 12 by 10 matrix, wider than tall.
  cairo_matrix_init_scale(&matrix, run.size * run.stretch, run.size);
  cairo_set_font_matrix(cr, &matrix);
  set_ink(cr, run.weight);
  cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
  if (run.weight == Weight::kExtraBold) {
    // Emphasised and double-struck: the second strike a little to the side.
    cairo_save(cr);
    // The offset is 3% of the size, so 0.3 pt at 10 pt. save and restore keep the shift from
    // reaching later runs.
    cairo_translate(cr, run.size * 0.03, 0);
    cairo_show_glyphs(cr, run.glyphs.data(), static_cast<int>(run.glyphs.size()));
    cairo_restore(cr);
  }
}

void draw_underlines(cairo_t* cr, const Page& page) {
  for (const Glyph& g : page.glyphs) {
    if (!g.underline) continue;
    set_ink(cr, g.weight);
    // The bar starts 0.12 of the size below the baseline, is 0.05 of the size thick and spans the
    // glyph's advance; at 12 pt that is 1.44 pt down and 0.6 pt thick. Adjacent underlined cells
    // join into one line.
    cairo_rectangle(cr, g.x_pt, g.y_pt + g.size_pt * 0.12, g.advance_pt, g.size_pt * 0.05);
    cairo_fill(cr);
  }
}

// The stencil of a block of dots: cairo's A1 rows hold the first pixel in
// the lowest bit of each byte on a little-endian host, the page model in
// the highest.
constexpr std::array<uint8_t, 256> kReversed = [] {
  // Bit n of b becomes bit 7-n, so 0x01 gives 0x80 and 0x03 gives 0xC0.
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned bit = 0; bit < 8; ++bit)
      if (b & (1u << bit)) table[b] = static_cast<uint8_t>(table[b] | (0x80u >> bit));
  return table;
}();

cairo_surface_t* dots_mask(const Dots& block) {
  const int width = static_cast<int>(block.width);
  const int height = static_cast<int>(block.rows);
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  // cairo needs a flush before its pixels are touched directly and mark_dirty afterwards.
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(mask));
  const std::size_t bytes = block.stride();
  for (std::size_t r = 0; r < block.rows; ++r) {
    unsigned char* out = data + r * stride;
    // The whole cairo row is zeroed first, because cairo's stride can exceed the block's bytes,
    // and padding left as it was could show as ink.
    std::fill(out, out + stride, 0);
    for (std::size_t i = 0; i < bytes; ++i) {
      uint8_t b = block.bits[r * bytes + i];
      if constexpr (std::endian::native == std::endian::little) b = kReversed[b];
      out[i] = b;
    }
  }
  cairo_surface_mark_dirty(mask);
  return mask;
}

// Each block of dots is one stencil at its dot size, in black ink: an
// image mask in a PDF, pixels in a PNG. A dot of a pixel or more is drawn
// sharp; dots smaller than a pixel are averaged to grey, as the eye sees
// them, instead of being sampled away.
void draw_dots(cairo_t* cr, const Dots& block) {
  if (block.width == 0 || block.rows == 0) return;
  cairo_surface_t* mask = dots_mask(block);
  if (mask == nullptr) return;
  cairo_save(cr);
  cairo_translate(cr, block.x_pt, block.y_pt);
  // After the translate and scale, one user unit is one dot, so each mask pixel covers exactly one
  // dot.
  cairo_scale(cr, block.dot_width_pt, block.dot_height_pt);
  double dot_x = 1, dot_y = 1;
  // This measures one dot in device pixels. 1 pt dots at 144 dpi are 2 by 2 pixels and stay sharp;
  // 0.24 pt dots at 150 dpi are 0.5 pixel and get averaged.
  cairo_user_to_device_distance(cr, &dot_x, &dot_y);
  // Any target other than an image surface, the PDF here, always uses nearest filtering.
  const bool vector = cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  // The 0.99 threshold leaves room for rounding in dpi/72 scales, so a dot of exactly one pixel
  // still counts as sharp.
  const bool sharp = vector || (std::abs(dot_x) >= 0.99 && std::abs(dot_y) >= 0.99);
  cairo_pattern_set_filter(pattern, sharp ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void draw_page(cairo_t* cr, Fonts& fonts, const Page& page) {
  // The dots go first, so the glyphs and underlines land on top of them.
  for (const Dots& block : page.dots) draw_dots(cr, block);
  Run run;
  double run_y = -1;
  for (const Glyph& g : page.glyphs) {
    const Slot& s = fonts.slot(g);
    // A glyph that no face has is left out, and the current run stays open.
    if (s.face < 0) continue;
    // The face is stretched so that its advance fills the cell; a
    // proportional face keeps its own shapes at the emulation's places.
    const double stretch =
        g.proportional ? 1.0 : std::max(0.05, g.advance_pt / (s.advance * g.size_pt));
    // A change in any of these, or 4096 glyphs in the run, closes the run, which bounds the size
    // of each cairo_show_glyphs call.
    if (s.face != run.face || g.size_pt != run.size || std::abs(stretch - run.stretch) > 1e-6 ||
        g.weight != run.weight || g.y_pt != run_y || run.glyphs.size() >= 4096) {
      draw_run(cr, fonts, run);
      run = Run{s.face, g.size_pt, stretch, g.weight, {}};
      run_y = g.y_pt;
    }
    // Each glyph goes at the emulation's x and baseline, so the pitch comes from the page, not
    // from the face.
    run.glyphs.push_back(cairo_glyph_t{s.index, g.x_pt, g.y_pt});
  }
  draw_run(cr, fonts, run);
  // The underlines are drawn after every run, so they lie over the glyphs.
  draw_underlines(cr, page);
}

// Only ASCII letters in `text` are folded, and `ending` must already be lower case, so "OUT.PDF"
// matches ".pdf".
bool ends_with_nocase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = text[text.size() - ending.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

// --- writing the files

// cairo's writer: every block goes through the file's checked writes.
cairo_status_t write_block(void* closure, const unsigned char* data, unsigned int length) {
  // The closure is the WholeFile given when the stream was set up.
  WholeFile* file = static_cast<WholeFile*>(closure);
  return file->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The file's own words (with the system's reason) when a write failed,
// cairo's otherwise.
std::string why_not_written(const WholeFile& file, cairo_status_t status) {
  const std::string error = file.error();
  if (!error.empty()) return error;
  return "cannot write " + file.path() + ": " + cairo_status_to_string(status);
}

bool write_png(cairo_surface_t* image, const std::string& name, const FileCalls* calls,
               std::string* error) {
  std::unique_ptr<WholeFile> file = WholeFile::create(name, error, calls);
  if (!file) return false;
  // When any write_block call fails, cairo reports a write error, and the file's own message is
  // preferred.
  const cairo_status_t status = cairo_surface_write_to_png_stream(image, write_block, file.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = why_not_written(*file, status);
    return false;  // the file abandons itself
  }
  return file->commit(error);
}

}  // namespace

// The Fonts cache serves every page of this output. `file` and `pdf` are set only for a PDF; PNG
// pages each use their own file.
struct CairoOutput::State {
  Fonts fonts;
  std::unique_ptr<WholeFile> file;  // the PDF's
  cairo_surface_t* pdf = nullptr;
};

std::optional<OutputFormat> output_format(std::string_view path) {
  if (ends_with_nocase(path, ".pdf")) return OutputFormat::kPdf;
  if (ends_with_nocase(path, ".png")) return OutputFormat::kPng;
  return std::nullopt;
}

bool valid_png_pattern(std::string_view pattern, std::string* error) {
  int numbers = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // "%%" consumes both characters, so its second % never starts a directive; a lone % at the end
    // is rejected.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
    } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd' && numbers == 0) {
      ++numbers;
      ++i;
    } else {
      *error = "only one %d (the page number) and %% may stand in a PNG name";
      return false;
    }
  }
  return true;
}

std::string png_page_name(std::string_view pattern, int page) {
  std::string out;
  bool numbered = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && !numbered) {
      out += std::to_string(page);
      numbered = true;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  if (numbered || page == 1) return out;
  // "-N" goes four characters before the end, before ".png", so "out.png" for page 2 becomes
  // "out-2.png". A name shorter than four characters gets it appended.
  const std::size_t dot = out.size() >= 4 ? out.size() - 4 : out.size();
  return out.substr(0, dot) + "-" + std::to_string(page) + out.substr(dot);
}

CairoOutput::CairoOutput(OutputFormat format, std::string path, const OutputOptions& options)
    : format_(format), path_(std::move(path)), options_(options), state_(new State) {}

CairoOutput::~CairoOutput() { abandon(); }

std::unique_ptr<CairoOutput> CairoOutput::open(const std::string& path,
                                               const OutputOptions& options, std::string* error) {
  const std::optional<OutputFormat> format = output_format(path);
  if (!format) {
    *error = "the output must end in .pdf or .png: " + path;
    return nullptr;
  }
  // A PNG output opens no file here; each page creates its own WholeFile in write_png.
  if (*format == OutputFormat::kPng && !valid_png_pattern(path, error)) return nullptr;
  std::unique_ptr<CairoOutput> out(new CairoOutput(*format, path, options));
  if (*format == OutputFormat::kPdf) {
    State& state = *out->state_;
    state.file = WholeFile::create(path, error, options.calls);
    if (!state.file) return nullptr;
    // The first PDF page takes the blank paper's size; add_page then sets each page's own size.
    const Paper p = options.blank_paper;
    state.pdf =
        cairo_pdf_surface_create_for_stream(write_block, state.file.get(), p.width_pt, p.height_pt);
    if (cairo_surface_status(state.pdf) != CAIRO_STATUS_SUCCESS) {
      *error = why_not_written(*state.file, cairo_surface_status(state.pdf));
      // Returning null destroys `out`, whose destructor abandons the file just created.
      return nullptr;  // abandons the file
    }
    if (!options.title.empty())
      cairo_pdf_surface_set_metadata(out->state_->pdf, CAIRO_PDF_METADATA_TITLE,
                                     options.title.c_str());
    cairo_pdf_surface_set_metadata(out->state_->pdf, CAIRO_PDF_METADATA_CREATOR,
                                   "Platen virtual printer");
  }
  return out;
}

bool CairoOutput::add_page(const Page& page, std::string* error) {
  // The count goes up before drawing, so the first PNG page is number 1, and a page that fails
  // still counts.
  ++pages_;
  if (format_ == OutputFormat::kPdf) {
    // The size has to be set before anything is drawn on this PDF page.
    cairo_pdf_surface_set_size(state_->pdf, page.width_pt, page.height_pt);
    cairo_t* cr = cairo_create(state_->pdf);
    draw_page(cr, state_->fonts, page);
    cairo_show_page(cr);
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Stream write errors show on the surface's status, so both statuses are checked.
    if (status == CAIRO_STATUS_SUCCESS && cairo_surface_status(state_->pdf) == CAIRO_STATUS_SUCCESS)
      return true;
    *error = state_->file->error().empty()
                 ? std::string("cannot draw a page: ") + cairo_status_to_string(status)
                 : state_->file->error();
    return false;
  }
  // Example: at 150 dpi the scale is about 2.083, so a 612 by 792 pt sheet becomes 1275 by 1650
  // pixels.
  const double scale = options_.dpi / 72.0;
  const int width = static_cast<int>(std::lround(page.width_pt * scale));
  const int height = static_cast<int>(std::lround(page.height_pt * scale));
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(image);
  // A new image surface starts out all zero, which is black, so it is painted white before scaling
  // to points.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  draw_page(cr, state_->fonts, page);
  cairo_destroy(cr);
  // Each page is committed before add_page returns, so earlier pages stay in place if a later one
  // fails.
  const bool written = write_png(image, png_page_name(path_, pages_), options_.calls, error);
  cairo_surface_destroy(image);
  return written;
}

bool CairoOutput::close(std::string* error) {
  // With no pages, one blank sheet of blank_paper is added so the output is never empty; if that
  // fails, the output is abandoned.
  if (pages_ == 0) {
    Page blank;
    blank.width_pt = options_.blank_paper.width_pt;
    blank.height_pt = options_.blank_paper.height_pt;
    if (!add_page(blank, error)) {
      abandon();
      return false;
    }
  }
  // PNG pages are already in place, so there is nothing to finish.
  if (format_ == OutputFormat::kPng) return true;
  // The trailer is written here: its failure is the one cairo's status
  // alone would miss.
  cairo_surface_finish(state_->pdf);
  const cairo_status_t status = cairo_surface_status(state_->pdf);
  cairo_surface_destroy(state_->pdf);
  // Nulled so that a later abandon does not finish the surface again.
  state_->pdf = nullptr;
  if (status != CAIRO_STATUS_SUCCESS || !state_->file->error().empty()) {
    *error = why_not_written(*state_->file, status);
    abandon();
    return false;
  }
  const bool committed = state_->file->commit(error);
  // The file is dropped after the commit, so the destructor's abandon finds nothing to remove.
  state_->file.reset();
  return committed;
}

void CairoOutput::abandon() {
  if (!state_) return;
  if (state_->pdf != nullptr) {
    // The surface is finished before the file is abandoned, so cairo writes nothing after the file
    // is gone.
    cairo_surface_finish(state_->pdf);
    cairo_surface_destroy(state_->pdf);
    state_->pdf = nullptr;
  }
  if (state_->file) state_->file->abandon();
  state_->file.reset();
}

// This is a font cache of its own, separate from any CairoOutput's.
struct GreyPageDrawer::State {
  render::Fonts fonts;
};

GreyPageDrawer::GreyPageDrawer() : state_(new State) {}
GreyPageDrawer::~GreyPageDrawer() = default;

bool GreyPageDrawer::draw(const Page& page, int dpi, int width, int height,
                          std::vector<unsigned char>* grey, std::string* error) {
  // `dpi` only sets the scale; anything drawn outside `width` by `height` pixels is cut off.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, dpi / 72.0, dpi / 72.0);
  draw_page(cr, state_->fonts, page);
  cairo_destroy(cr);
  // A flush is needed before the pixels are read straight from memory.
  cairo_surface_flush(image);
  const cairo_status_t status = cairo_surface_status(image);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot draw a page: ") + cairo_status_to_string(status);
    cairo_surface_destroy(image);
    return false;
  }
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // The grey rows are packed at `width` bytes each, unlike cairo's padded stride.
  grey->resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // RGB24 pixels are native-endian 32-bit words with red in bits 16–23, green in 8–15 and blue
    // in 0–7, so reading them as uint32_t fits on any host.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      // Luminance of the RGB24 pixel (ITU-R BT.601 weights).
      const uint32_t luma = (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
      (*grey)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<unsigned char>(luma);
    }
  }
  cairo_surface_destroy(image);
  return true;
}

void release_drawing_caches() {
  // cairo's static data goes first, then fontconfig's; call this only once no Fonts holds faces.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace render
