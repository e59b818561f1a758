/*
 * Collects runs of positioned glyphs into a blob and turns the blob into paths. Outlining and
 * drawing share one walker, which gathers plain outlines into one path per stretch of a run and
 * hands over colour layers singly. Outlining merges both kinds into one path, while drawing picks
 * a paint for each.
 */
#include "gfx/text_blob.h"

#include "gfx/glyph_color.h"
#include "gfx/glyph_outline.h"

namespace gfx {

namespace {

// Walks the glyphs of a blob in order, handing plain outlines (batched) and
// colour-glyph layers to the callbacks, so drawing keeps the glyph order.
template <typename FlushPlain, typename Layer>
void walk_glyphs(const TextBlob& blob, Point origin, FlushPlain&& flush_plain, Layer&& on_layer) {
  Path glyph;
  for (const TextBlob::Run& run : blob.runs()) {
    const TypefacePtr& face = run.font.getTypeface();
    if (!face) continue;
    const bool colour_font = has_color_layers(*face);
    Path plain;
    const std::size_t n = std::min(run.glyphs.size(), run.positions.size());
    for (std::size_t i = 0; i < n; ++i) {
      const Point p = run.positions[i] + origin;
      // A plain outline wins even in a colour font; layers are looked up only for glyphs without
      // one.
      if (glyph_path(run.font, run.glyphs[i], &glyph) && !glyph.isEmpty()) {
        plain.addPath(glyph, Matrix::Translate(p.x, p.y));
        continue;
      }
      if (!colour_font) continue;
      const std::vector<ColorGlyphLayer> layers = color_glyph_layers(*face, run.glyphs[i]);
      if (layers.empty()) continue;
      // Plain glyphs gathered so far must be painted before these layers. For plain A, colour B,
      // plain C the calls are A, B's layers, then C in a new batch.
      if (!plain.isEmpty()) {
        flush_plain(run.font, plain);
        plain.reset();
      }
      for (const ColorGlyphLayer& layer : layers) {
        if (!glyph_path(run.font, layer.glyph, &glyph) || glyph.isEmpty()) continue;
        glyph.offset(p.x, p.y);
        on_layer(run.font, glyph, layer);
      }
    }
    if (!plain.isEmpty()) flush_plain(run.font, plain);
  }
}

}  // namespace

std::size_t TextBlob::glyphCount() const {
  std::size_t n = 0;
  for (const Run& r : runs_) n += r.glyphs.size();
  return n;
}

Path TextBlob::outline() const {
  Path out;
  walk_glyphs(
      *this, Point(0, 0), [&](const Font&, const Path& p) { out.addPath(p); },
      [&](const Font&, const Path& p, const ColorGlyphLayer&) { out.addPath(p); });
  return out;
}

TextBlobBuilder::RunBuffer TextBlobBuilder::allocRunPos(const Font& font, std::size_t count) {
  // The returned pointers lead into this run's own vectors, which the caller fills in place.
  TextBlob::Run& run = runs_.emplace_back();
  run.font = font;
  run.glyphs.assign(count, 0);
  run.positions.assign(count, Point());
  return {run.glyphs.data(), run.positions.data()};
}

TextBlobPtr TextBlobBuilder::make() {
  std::vector<TextBlob::Run> runs;
  // The swap empties the builder for reuse, even when null is returned below because each run had
  // a count of zero.
  runs.swap(runs_);
  std::erase_if(runs, [](const TextBlob::Run& r) { return r.glyphs.empty(); });
  if (runs.empty()) return nullptr;
  auto blob = std::make_shared<TextBlob>();
  blob->runs_ = std::move(runs);
  return blob;
}

void draw_text_blob(Canvas& canvas, const TextBlob& blob, double x, double y, const Paint& paint) {
  walk_glyphs(
      blob, Point(x, y),
      [&](const Font& font, const Path& p) {
        Paint pp = paint;
        pp.setAntiAlias(font.getEdging() != Font::Edging::kAlias);
        canvas.drawPath(p, pp);
      },
      [&](const Font& font, const Path& p, const ColorGlyphLayer& layer) {
        Paint pp = paint;
        pp.setAntiAlias(font.getEdging() != Font::Edging::kAlias);
        if (!layer.use_foreground) {
          // A shader would take the place of the palette colour, so it is removed from the copy.
          pp.setShader(nullptr);
          // Both alphas multiply: a half-transparent layer (128) under a half-transparent paint
          // (128) ends near 64.
          pp.setColor(ColorSetA(layer.color, MulDiv255(ColorGetA(layer.color), paint.getAlpha())));
        }
        canvas.drawPath(p, pp);
      });
}

}  // namespace gfx
