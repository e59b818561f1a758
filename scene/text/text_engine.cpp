/*
 * Turns font requests into typefaces and fonts, and shapes UTF-8 text into glyph positions and
 * per-grapheme boxes. A request is normalised, made into a cache key and resolved through a
 * least-recently-used list, and make_font then wraps the typeface in an unhinted font. shape_run
 * sends text through the shape cache, which can call back into shape_uncached, and a
 * MeasuringRunHandler collects glyph x positions, clusters and the pen. measure() combines those
 * with grapheme bounds through ClusterX, then applies letter spacing, word spacing and scaling in
 * that order. Without a font manager there is no shaper, and the methods return empty or zero
 * results.
 */
#include "scene/text/text_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "scene/core/number_text.h"

namespace svgscene {

namespace {

constexpr char kUnitSeparator = '\x1F';

// Both the cache key and the platform style are built from this, so requests that differ only in
// out-of-range values share one cache entry.
struct NormalisedStyle {
  int weight = 400;
  int width = 5;
  int slant = 0;
};

NormalisedStyle normalise(const TextFont& f) {
  NormalisedStyle s;
  // An unset or negative weight becomes the regular 400 rather than the nearest legal value, while
  // width is simply clamped: weight 0 gives 400, weight 1200 gives 1000, width 0 gives 1 and width
  // 12 gives 9. A slant other than 1 or 2 counts as upright.
  s.weight = f.cssWeight < 1 ? 400 : std::min(f.cssWeight, 1000);
  s.width = std::clamp(f.width, 1, 9);
  s.slant = (f.slant == 1 || f.slant == 2) ? f.slant : 0;
  return s;
}

gfx::FontStyle to_font_style(const NormalisedStyle& s) {
  gfx::FontStyle style;
  style.weight = s.weight;
  style.width = s.width;
  style.slant = s.slant == 1   ? gfx::FontStyle::Slant::kItalic
                : s.slant == 2 ? gfx::FontStyle::Slant::kOblique
                               : gfx::FontStyle::Slant::kUpright;
  return style;
}

// "%.9g" without the locale.
void append_g9(std::string& out, double v) {
  // Nine significant digits are enough to tell any two distinct floats apart, so different axis
  // values get different keys.
  out += general_text(v, 9);
}

constexpr std::uint32_t kWdth = gfx::FourByteTag('w', 'd', 't', 'h');

// ---------------------------------------------------------------------------
// Measuring run handler: the x and cluster of every glyph, and the pen.
// ---------------------------------------------------------------------------
class MeasuringRunHandler final : public gfx::Shaper::RunHandler {
 public:
  struct GlyphMeasure {
    double x = 0;
    std::uint32_t cluster = 0;
  };

  explicit MeasuringRunHandler(gfx::Point pen) : pen_(pen) {}

  void beginLine() override {}
  void runInfo(const RunInfo&) override {}
  void commitRunInfo() override {}
  // The three vectors are scratch space reused by each run, so their contents must be copied out
  // in commitRunBuffer before the next run asks for a buffer.
  Buffer runBuffer(const RunInfo& info) override {
    return SizedBuffer(info.glyphCount, pen_, glyphs_, positions_, nullptr, &clusters_);
  }
  void commitRunBuffer(const RunInfo& info) override {
    for (std::size_t i = 0; i < info.glyphCount; ++i) measures_.push_back({positions_[i].x, clusters_[i]});
    // The pen moves only after the run's glyphs are stored, so the next runBuffer call starts
    // where this run ended.
    pen_ += info.fAdvance;
    // With fallback this can be a different font from the one requested; measure() takes its
    // ascent and descent from it.
    last_font_ = info.fFont;
    committed_ = true;
  }
  void commitLine() override {}

  const std::vector<GlyphMeasure>& measures() const { return measures_; }
  gfx::Point pen() const { return pen_; }
  bool committed() const { return committed_; }
  const gfx::Font& last_font() const { return last_font_; }

 private:
  std::vector<GlyphMeasure> measures_;
  std::vector<std::uint16_t> glyphs_;
  std::vector<gfx::Point> positions_;
  std::vector<std::uint32_t> clusters_;
  gfx::Point pen_;
  gfx::Font last_font_;
  // Tells "nothing was shaped" apart from a run with zero advance, so last_font_ is read only once
  // it has been set.
  bool committed_ = false;
};

// Grapheme boundaries by UTF-8 lead bytes, for when ICU cannot segment.
std::vector<std::size_t> lead_byte_boundaries(std::string_view text) {
  std::vector<std::size_t> out{0};
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Stray continuation bytes and invalid lead bytes advance by one, so the loop always moves
    // forward. Each code point becomes its own grapheme here, combining marks included.
    std::size_t step = 1;
    if ((c & 0xE0) == 0xC0) step = 2;
    else if ((c & 0xF0) == 0xE0) step = 3;
    else if ((c & 0xF8) == 0xF0) step = 4;
    // A sequence cut off at the end must not step past the text: with size 3 and a three-byte lead
    // at offset 1, the step to 4 is held at 3.
    i = std::min(i + step, text.size());
    out.push_back(i);
  }
  return out;
}

// The x at a byte offset, from the glyph measures (see measure()).
class ClusterX {
 public:
  ClusterX(const std::vector<MeasuringRunHandler::GlyphMeasure>& m, std::size_t length, double advance)
      : length_(length), advance_(advance) {
    // First measure (in glyph order) of each cluster, sorted by cluster.
    firsts_.reserve(m.size());
    for (const auto& g : m) firsts_.push_back({g.cluster, g.x});
    // Right-to-left runs can deliver clusters in descending order, hence the sort. It must be
    // stable: std::unique keeps the first entry of each equal group, and that has to be the first
    // glyph of the cluster.
    std::stable_sort(firsts_.begin(), firsts_.end(),
                     [](const Entry& a, const Entry& b) { return a.cluster < b.cluster; });
    firsts_.erase(std::unique(firsts_.begin(), firsts_.end(),
                              [](const Entry& a, const Entry& b) { return a.cluster == b.cluster; }),
                  firsts_.end());
  }

  // Offsets 0 and length_ are pinned to 0 and the full advance whatever the glyphs say. For a
  // ligature covering bytes 0 to 3 at x 0, with the next cluster at byte 3 and x 15, at(1) gives 0
  // + 15 * 1 / 3 = 5.
  double at(std::size_t g) const {
    if (g == 0) return 0;
    if (g >= length_) return advance_;
    auto it = std::lower_bound(firsts_.begin(), firsts_.end(), g,
                               [](const Entry& e, std::size_t v) { return e.cluster < v; });
    if (it != firsts_.end() && it->cluster == g) return it->x;
    // Inside a cluster: interpolate between the cluster below and the next one.
    if (it == firsts_.begin()) return 0;
    const Entry& prev = *(it - 1);
    // Past the last cluster, the end of the text and the total advance serve as the next point.
    // The divisor cannot be zero, because prev.cluster < g < next holds here.
    const double next = it != firsts_.end() ? double(it->cluster) : double(length_);
    const double xn = it != firsts_.end() ? it->x : advance_;
    return prev.x + (xn - prev.x) * (double(g) - double(prev.cluster)) / (next - double(prev.cluster));
  }

 private:
  struct Entry {
    std::uint32_t cluster;
    double x;
  };
  // Sorted by cluster with no duplicates, as the binary search in at() requires.
  std::vector<Entry> firsts_;
  std::size_t length_;
  double advance_;
};

}  // namespace

// Size, kerning, spacing and scaling are left out because they do not affect which typeface is
// chosen. Axes are written in request order, so the same axes in another order make a separate
// entry. Family "Serif" with weight 0, width 5, slant 0 and stretch 100 gives "Serif", the
// separator, then "400,5,0,100".
std::string typeface_cache_key(const TextFont& font) {
  const NormalisedStyle s = normalise(font);
  std::string key = font.familyList;
  key.push_back(kUnitSeparator);
  key += std::to_string(s.weight);
  key.push_back(',');
  key += std::to_string(s.width);
  key.push_back(',');
  key += std::to_string(s.slant);
  key.push_back(',');
  append_g9(key, font.stretchPct);
  for (const auto& a : font.axes) {
    key.push_back(kUnitSeparator);
    key += font_tag_to_text(a.tag);
    key.push_back('=');
    append_g9(key, double(a.value));
  }
  return key;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TextEngine::TextEngine() : TextEngine(gfx::FontManager::RefDefault()) {}

TextEngine::TextEngine(gfx::FontManagerPtr manager)
    : font_manager_(std::move(manager)),
      cache_(std::make_unique<TypefaceCache>()),
      shape_cache_(std::make_unique<ShapeCache>()) {
  // Tests the member because the parameter has already been moved from. A null shaper_ is what the
  // shaping methods check before doing any work.
  if (font_manager_) shaper_ = gfx::Shaper::MakeShaperDrivenWrapper(font_manager_);
}

TextEngine::~TextEngine() {
  // The caches go first, so the typefaces they hold are released while the engine still holds its
  // shaper and font manager.
  shape_cache_.reset();
  cache_.reset();
  shaper_.reset();
  font_manager_.reset();
}

// ---------------------------------------------------------------------------
// Typefaces and fonts
// ---------------------------------------------------------------------------

gfx::TypefacePtr TextEngine::resolve_typeface(const TextFont& font) {
  if (!font_manager_) return nullptr;
  const NormalisedStyle ns = normalise(font);
  std::string key = typeface_cache_key(font);
  {
    // The lock covers only the lookup and is dropped before the font manager is asked for a face,
    // so slow font matching does not block other users of the cache.
    std::lock_guard lock(cache_->mutex);
    if (auto it = cache_->index.find(key); it != cache_->index.end()) {
      // splice relinks the node without invalidating list iterators, so the one stored in the
      // index stays valid.
      cache_->entries.splice(cache_->entries.begin(), cache_->entries, it->second);
      ++cache_->hits;
      return it->second->second;
    }
    ++cache_->misses;
  }

  const gfx::FontStyle style = to_font_style(ns);
  gfx::TypefacePtr face = font_manager_->legacyMakeTypeface(std::string_view(font.familyList), style);
  // No family matched, so the request is repeated without a family name, keeping the style.
  if (!face) face = font_manager_->legacyMakeTypeface(std::nullopt, style);

  std::vector<gfx::VariationCoordinate> coords;
  for (const auto& a : font.axes) coords.push_back({a.tag, a.value});
  // An explicit width axis in the request takes precedence over the stretch percentage.
  const bool has_wdth = std::any_of(font.axes.begin(), font.axes.end(), [](const FontVarAxis& a) { return a.tag == kWdth; });
  if (face && font.stretchPct > 0 && font.stretchPct != 100 && !has_wdth) {
    for (const auto& axis : face->variationDesignParameters()) {
      // The percentage is passed on unchanged, so it is applied only to an axis whose maximum
      // reaches at least 50. Stretch 75 on an axis running from 50 to 200 adds the coordinate 75;
      // an axis with maximum 2 is left alone.
      if (axis.tag == kWdth && axis.max >= 50) {
        coords.push_back({kWdth, float(font.stretchPct)});
        break;
      }
    }
  }
  if (face && !coords.empty()) {
    // If the variation cannot be made, the unvaried face is kept rather than returning null.
    if (auto clone = face->makeClone(coords)) face = std::move(clone);
  }

  std::lock_guard lock(cache_->mutex);
  // The lock was released in between, so another call may have inserted the same key. Replacing
  // that entry's face avoids a second list node that the index would not point to.
  if (auto it = cache_->index.find(key); it != cache_->index.end()) {
    it->second->second = face;
    cache_->entries.splice(cache_->entries.begin(), cache_->entries, it->second);
    return face;
  }
  // A null face is stored too, so a failed lookup is not repeated. The key is copied here and
  // moved only afterwards, and the index needs the iterator of the node just placed at the front.
  cache_->entries.emplace_front(key, face);
  cache_->index.emplace(std::move(key), cache_->entries.begin());
  ++cache_->count;
  while (cache_->count > kTypefaceCacheCapacity) {
    // The index entry goes first because its key is read from the list node that pop_back
    // destroys. The 129th entry pushes out the least recently used one.
    cache_->index.erase(cache_->entries.back().first);
    cache_->entries.pop_back();
    --cache_->count;
  }
  return face;
}

gfx::Font TextEngine::make_font(const TextFont& font) {
  // A negative size becomes 0. Hinting and baseline snapping are off and metrics are linear, so
  // advances scale with the size instead of being rounded to whole pixels.
  gfx::Font f(resolve_typeface(font), float(font.size < 0 ? 0 : font.size));
  f.setHinting(gfx::Font::Hinting::kNone);
  f.setSubpixel(true);
  f.setLinearMetrics(true);
  f.setBaselineSnap(false);
  // Read at this point, so set_edging affects only fonts made after it.
  f.setEdging(edging_);
  return f;
}

std::vector<FontAxisInfo> TextEngine::variation_axes(std::string_view family_list, int css_weight, int slant) {
  std::vector<FontAxisInfo> out;
  // An empty family list yields no axes instead of those of a default font. Other requests go
  // through resolve_typeface, so they also fill the cache and count in its statistics.
  if (!font_manager_ || family_list.empty()) return out;
  TextFont request;
  request.familyList = std::string(family_list);
  request.cssWeight = css_weight;
  request.slant = slant;
  gfx::TypefacePtr face = resolve_typeface(request);
  if (!face) return out;
  for (const auto& a : face->variationDesignParameters()) {
    out.push_back({a.tag, double(a.min), double(a.def), double(a.max), a.hidden});
  }
  return out;
}

TypefaceCacheStats TextEngine::cache_stats() const {
  std::lock_guard lock(cache_->mutex);
  return {cache_->hits, cache_->misses, std::uint64_t(cache_->count)};
}

// ---------------------------------------------------------------------------
// Shaping and measuring
// ---------------------------------------------------------------------------

void TextEngine::shape_run(const char* utf8, std::size_t bytes, const gfx::Font& font,
                           gfx::Shaper::RunHandler* handler, bool kern) {
  // The handler is left untouched here, so a measuring handler keeps its starting pen and reports
  // nothing committed.
  if (!shaper_ || !handler) return;
  // The callback takes its handler as a parameter instead of capturing the caller's, so the cache
  // decides which handler receives freshly shaped runs.
  shape_cache_->shape(std::string_view(utf8, bytes), font, kern, handler,
                      [&](gfx::Shaper::RunHandler* h) { shape_uncached(utf8, bytes, font, h, kern); });
}

void TextEngine::shape_uncached(const char* utf8, std::size_t bytes, const gfx::Font& font,
                                gfx::Shaper::RunHandler* handler, bool kern) {
  auto font_runs = gfx::Shaper::MakeFontMgrRunIterator(utf8, bytes, font, font_manager_);
  if (!font_runs) return;
  std::unique_ptr<gfx::Shaper::BiDiRunIterator> bidi = gfx::Shaper::MakeBiDiRunIterator(utf8, bytes, 0);
  std::unique_ptr<gfx::Shaper::LanguageRunIterator> language =
      gfx::Shaper::MakeStdLanguageRunIterator(utf8, bytes);
  std::unique_ptr<gfx::Shaper::ScriptRunIterator> script = gfx::Shaper::MakeScriptRunIterator(utf8, bytes);
  // If one iterator is missing, all three are replaced by trivial ones spanning the whole text, at
  // level 0 and with no language.
  if (!bidi || !language || !script) {
    bidi = gfx::Shaper::MakeTrivialBiDiRunIterator(0, bytes);
    script = gfx::Shaper::MakeTrivialScriptRunIterator(0, bytes);
    language = gfx::Shaper::MakeTrivialLanguageRunIterator(std::string(), bytes);
  }
  // Value 0 switches kerning off over the whole byte range. It is passed only when kern is false;
  // otherwise the feature list is empty.
  gfx::Shaper::Feature no_kern{gfx::FourByteTag('k', 'e', 'r', 'n'), 0, 0, bytes};
  // The largest float as line width keeps the shaper from wrapping the text.
  shaper_->shape(utf8, bytes, *font_runs, *bidi, *script, *language, kern ? nullptr : &no_kern, kern ? 0 : 1,
                 std::numeric_limits<float>::max(), handler);
}

void TextEngine::shape_styled(const char* utf8, std::size_t bytes, gfx::Shaper::FontRunIterator& fonts,
                              std::uint8_t level, const std::vector<gfx::Shaper::Feature>& features,
                              gfx::Shaper::RunHandler* handler, bool override_level) {
  if (!shaper_ || !utf8 || bytes == 0) return;
  std::unique_ptr<gfx::Shaper::BiDiRunIterator> bidi =
      override_level ? gfx::Shaper::MakeTrivialBiDiRunIterator(level, bytes)
                     : gfx::Shaper::MakeBiDiRunIterator(utf8, bytes, level);
  std::unique_ptr<gfx::Shaper::LanguageRunIterator> language =
      gfx::Shaper::MakeStdLanguageRunIterator(utf8, bytes);
  std::unique_ptr<gfx::Shaper::ScriptRunIterator> script = gfx::Shaper::MakeScriptRunIterator(utf8, bytes);
  // Same replacement as in shape_uncached, except that the caller's paragraph level is kept so the
  // direction survives.
  if (!bidi || !language || !script) {
    bidi = gfx::Shaper::MakeTrivialBiDiRunIterator(level, bytes);
    script = gfx::Shaper::MakeTrivialScriptRunIterator(0, bytes);
    language = gfx::Shaper::MakeTrivialLanguageRunIterator(std::string(), bytes);
  }
  shaper_->shape(utf8, bytes, fonts, *bidi, *script, *language, features.data(), features.size(),
                 std::numeric_limits<float>::max(), handler);
}

MeasuredText TextEngine::measure(std::string_view text, const TextFont& request) {
  MeasuredText out;
  if (!font_manager_ || !shaper_) return out;
  const gfx::Font font = make_font(request);
  gfx::FontMetrics metrics = font.getMetrics();
  // These metrics stand when no run is committed, as with empty text; otherwise those of the last
  // run's font replace them below.
  out.ascent = metrics.ascent;
  out.descent = metrics.descent;

  MeasuringRunHandler handler(gfx::Point(0, 0));
  if (!text.empty()) shape_run(text.data(), text.size(), font, &handler, request.kern);
  out.advance = handler.pen().x;
  if (handler.committed()) {
    metrics = handler.last_font().getMetrics();
    out.ascent = metrics.ascent;
    out.descent = metrics.descent;
  }

  std::vector<std::size_t> bounds;
  // Bounds are byte offsets from 0 up to the text size, and each neighbouring pair becomes one
  // box.
  if (auto starts = gfx::grapheme_starts_utf8(text)) {
    bounds.reserve(starts->size() + 2);
    bounds.push_back(0);
    bounds.insert(bounds.end(), starts->begin(), starts->end());
    if (!text.empty()) bounds.push_back(text.size());
  } else {
    bounds = lead_byte_boundaries(text);
  }

  const ClusterX xs(handler.measures(), text.size(), out.advance);
  out.graphemes.reserve(bounds.size());
  // Written as i + 1 < size so that the unsigned arithmetic cannot wrap. Neighbouring boxes share
  // an edge, since both take it from the same at() value.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    out.graphemes.push_back({bounds[i], bounds[i + 1], xs.at(bounds[i]), xs.at(bounds[i + 1])});
  }

  // Each grapheme is widened by s on its trailing side, the last one included. Three boxes 10 wide
  // with s = 2 become 0–12, 12–24 and 24–36, and the advance becomes 36.
  if (const double s = request.letterSpacing; s != 0 && !out.graphemes.empty()) {
    for (std::size_t i = 0; i < out.graphemes.size(); ++i) {
      out.graphemes[i].x0 += s * double(i);
      out.graphemes[i].x1 += s * double(i + 1);
    }
    out.advance = out.graphemes.back().x1;
  }
  // Only a grapheme that is exactly one ASCII space is widened; later boxes shift by the running
  // offset. For "a b" with boxes 10 wide and w = 5 the boxes become 0–10, 10–25 and 25–35.
  if (const double w = request.wordSpacing; w != 0 && !out.graphemes.empty()) {
    double offset = 0;
    for (auto& box : out.graphemes) {
      box.x0 += offset;
      if (box.end - box.start == 1 && text[box.start] == ' ') offset += w;
      box.x1 += offset;
    }
    out.advance = out.graphemes.back().x1;
  }
  // Scaling comes after both spacings, so the added space is scaled with the glyphs: an advance of
  // 36 at hScale 0.5 becomes 18.
  if (request.hScale != 1) {
    for (auto& box : out.graphemes) {
      box.x0 *= request.hScale;
      box.x1 *= request.hScale;
    }
    out.advance *= request.hScale;
  }
  if (request.vScale != 1) {
    out.ascent *= request.vScale;
    out.descent *= request.vScale;
  }
  return out;
}

// Without spacing, the width is just the final pen x times hScale, so the boxes can be skipped.
// Any change to how measure() computes its advance must be matched here, or the two will disagree.
double TextEngine::advance(std::string_view text, const TextFont& request) {
  // Spacing counts graphemes and spaces, which the full measure finds.
  if (request.letterSpacing != 0 || request.wordSpacing != 0) return measure(text, request).advance;
  if (!font_manager_ || !shaper_ || text.empty()) return 0;
  const gfx::Font font = make_font(request);
  MeasuringRunHandler handler(gfx::Point(0, 0));
  shape_run(text.data(), text.size(), font, &handler, request.kern);
  double out = handler.pen().x;
  if (request.hScale != 1) out *= request.hScale;
  return out;
}

std::vector<double> TextEngine::line_glyph_x(const TextChunk& chunk) {
  std::vector<double> xs;
  if (!shaper_) return xs;
  bool collapse = true;
  gfx::Point pen(0, 0);
  for (const TextSpan& span : chunk.spans) {
    const std::string text = span_display_text(span, span.preserveSpace, collapse);
    if (text.empty()) continue;
    const gfx::Font font = make_font(span.font);
    // Starting at the previous span's end makes the positions run along the whole line: after a
    // span 30 wide, the next one starts at x 30. A span with no display text leaves the pen where
    // it was.
    MeasuringRunHandler handler(pen);
    shape_run(text.data(), text.size(), font, &handler, span.font.kern);
    for (const auto& m : handler.measures()) xs.push_back(m.x);
    pen = handler.pen();
  }
  if (!chunk.spans.empty()) {
    // The first span's scale applies to the glyphs of the whole chunk, and it is ignored unless
    // finite and positive. Letter and word spacing are not added to these positions.
    const double hs = chunk.spans.front().font.hScale;
    if (std::isfinite(hs) && hs > 0 && hs != 1) {
      for (double& x : xs) x *= hs;
    }
  }
  return xs;
}

ShapeCacheStats TextEngine::shape_cache_stats() const { return shape_cache_->stats(); }

// ---------------------------------------------------------------------------
// Measured text helpers
// ---------------------------------------------------------------------------

std::vector<double> measured_advances(const MeasuredText& m) {
  std::vector<double> out;
  out.reserve(m.graphemes.size());
  // Widths come from the finished boxes, so they already include spacing and horizontal scaling.
  for (const auto& g : m.graphemes) out.push_back(g.x1 - g.x0);
  return out;
}

std::vector<std::uint64_t> measured_boundaries(const MeasuredText& m) {
  // The result has one more entry than there are graphemes, and so is {0} for empty text. Boxes
  // covering bytes 0–1 and 1–4 give {0, 1, 4}.
  if (m.graphemes.empty()) return {0};
  std::vector<std::uint64_t> out{m.graphemes.front().start};
  for (const auto& g : m.graphemes) out.push_back(g.end);
  return out;
}

}  // namespace svgscene
