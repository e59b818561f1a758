// Drawing of text chunks: plain chunks let the shaper write glyphs straight
// into a text blob; chunks with per-glyph effects go through the shared span
// layout and carry their decoration data.
#include <memory>

#include "gfx/text_blob.h"
#include "scene/text/span_layout.h"
#include "scene/text/text_engine.h"

namespace svgscene {

namespace {

// Writes every run straight into a blob builder at a running pen.
class BaselineRunHandler final : public gfx::Shaper::RunHandler {
 public:
  // The pen starts where the previous span ended, which keeps the positions of every blob relative
  // to the chunk's origin.
  explicit BaselineRunHandler(gfx::Point pen) : pen_(pen) {}

  void beginLine() override {}
  void runInfo(const RunInfo&) override {}
  void commitRunInfo() override {}
  // The shaper fills the builder's own arrays, so no glyphs are copied afterwards. Plain drawing
  // has no use for offsets or clusters, hence the null pointers.
  Buffer runBuffer(const RunInfo& info) override {
    const gfx::TextBlobBuilder::RunBuffer rb = builder_.allocRunPos(info.fFont, info.glyphCount);
    Buffer b;
    b.glyphs = rb.glyphs;
    b.positions = rb.points;
    b.offsets = nullptr;
    b.clusters = nullptr;
    b.point = pen_;
    return b;
  }
  // The pen moves only after the run is written, since runBuffer hands out the run's start. Runs
  // with advances 10 and 5 from pen 0 start at 0 and 10 and leave the pen at 15.
  void commitRunBuffer(const RunInfo& info) override { pen_ += info.fAdvance; }
  void commitLine() override {}

  gfx::TextBlobPtr make() { return builder_.make(); }
  gfx::Point pen() const { return pen_; }

 private:
  gfx::TextBlobBuilder builder_;
  gfx::Point pen_;
};

// One span waiting to be drawn. Drawing has to wait because the anchor offset depends on the
// advance of the whole chunk.
struct DrawRecord {
  gfx::TextBlobPtr blob;
  bool has_fill = false;
  gfx::Paint fill;
  bool has_stroke = false;
  gfx::Paint stroke;
  // Decorated mode only.
  int decoration = 0;
  // Both ends are measured from the chunk's origin before anchoring; draw_chunks adds the anchor
  // position.
  double start_x = 0;
  double end_x = 0;
  double shift = 0;
  gfx::Color decoration_color = gfx::kColorBlack;
  DecorationMetrics metrics;
};

// One span with an effect moves the whole chunk to decorated mode, so a single layout function
// carries the pen through all its spans.
bool needs_decorated_mode(const TextChunk& chunk) {
  for (const TextSpan& s : chunk.spans) {
    if (s.decoration != 0 || s.textTransform != 0 || s.baselineShiftMode != 0 || s.letterSpacing != 0 ||
        s.wordSpacing != 0 || s.smallCaps) {
      return true;
    }
  }
  return false;
}

// Leaves the decoration fields at their defaults; layout_decorated fills them for decorated spans.
DrawRecord record_of(const TextSpan& span, gfx::TextBlobPtr blob) {
  DrawRecord r;
  r.blob = std::move(blob);
  r.has_fill = span.hasFill;
  r.fill = span.fill;
  r.has_stroke = span.hasStroke;
  r.stroke = span.stroke;
  return r;
}

// Plain mode: one blob per non-empty span, the pen running on.
double layout_plain(TextEngine& engine, const TextChunk& chunk, std::vector<DrawRecord>& records) {
  bool collapse = true;
  gfx::Point pen(0, 0);
  for (const TextSpan& span : chunk.spans) {
    const std::string text = span_display_text(span, span.preserveSpace, collapse);
    // The collapse flag has already been updated here, so even a skipped span affects the white
    // space of the next one.
    if (text.empty()) continue;
    const gfx::Font font = engine.make_font(span.font);
    BaselineRunHandler handler(pen);
    engine.shape_run(text.data(), text.size(), font, &handler, span.font.kern);
    pen = handler.pen();
    if (gfx::TextBlobPtr blob = handler.make()) records.push_back(record_of(span, std::move(blob)));
  }
  return pen.x;
}

// Decorated mode: the shared span layout, glyphs copied into a blob.
double layout_decorated(TextEngine& engine, const TextChunk& chunk, std::vector<DrawRecord>& records) {
  bool collapse = true;
  double start_x = 0;
  for (const TextSpan& span : chunk.spans) {
    std::optional<SpanLayout> layout = layout_span(engine, span, start_x, collapse);
    if (!layout) continue;
    // Advanced before the blob test, so a span that yields no blob still takes up its width.
    start_x = layout->end_x;
    gfx::TextBlobBuilder builder;
    for (const SpanGlyphRun& run : layout->runs) {
      // Each run is allocated with its own font, because small caps mix two sizes within a span.
      // The positions already hold spacing and baseline shift, so neither is added again when the
      // blob is drawn.
      const gfx::TextBlobBuilder::RunBuffer rb = builder.allocRunPos(run.font, run.glyphs.size());
      std::copy(run.glyphs.begin(), run.glyphs.end(), rb.glyphs);
      std::copy(run.positions.begin(), run.positions.end(), rb.points);
    }
    gfx::TextBlobPtr blob = builder.make();
    if (!blob) continue;
    DrawRecord r = record_of(span, std::move(blob));
    if (span.decoration != 0) {
      r.decoration = span.decoration;
      r.start_x = layout->start_x;
      r.end_x = layout->end_x;
      r.shift = layout->baseline_shift;
      // Decorations are filled shapes of one colour: the fill's if there is one, else the
      // stroke's, else black.
      r.decoration_color = span.hasFill     ? span.fill.getColor()
                           : span.hasStroke ? span.stroke.getColor()
                                            : gfx::kColorBlack;
      r.metrics = decoration_metrics(layout->font, span.font.size);
    }
    records.push_back(std::move(r));
  }
  return start_x;
}

}  // namespace

// Returns the number of span records drawn, not of chunks.
int TextEngine::draw_chunks(gfx::Canvas* canvas, const std::vector<TextChunk>& chunks) {
  if (!canvas || !font_manager_ || !shaper_) return 0;
  int drawn = 0;
  std::vector<DrawRecord> records;
  for (const TextChunk& chunk : chunks) {
    if (chunk.spans.empty()) continue;
    const bool decorated = needs_decorated_mode(chunk);
    // Taken before the optional save, so the restore at the end undoes the scale when there is one
    // and changes nothing otherwise.
    const int save_count = canvas->getSaveCount();
    if (const std::optional<gfx::Matrix> m = chunk_scale_matrix(chunk)) {
      canvas->save();
      canvas->concat(*m);
    }

    records.clear();
    const double advance = decorated ? layout_decorated(*this, chunk, records) : layout_plain(*this, chunk, records);
    // The advance is unscaled, because the canvas matrix scales offset and glyphs together about
    // chunk.x. With advance 100, middle anchor and scale 2, the text starts at x - 50, which is
    // drawn at x - 100, and its 200 units stay centred.
    const double anchor_x = chunk.x + chunk_anchor_offset(chunk.anchor, advance);

    for (const DrawRecord& r : records) {
      if (r.has_fill) gfx::draw_text_blob(*canvas, *r.blob, anchor_x, chunk.y, r.fill);
      if (r.has_stroke) gfx::draw_text_blob(*canvas, *r.blob, anchor_x, chunk.y, r.stroke);
      if (decorated && r.decoration != 0) {
        gfx::Paint paint(r.decoration_color);
        paint.setAntiAlias(true);
        paint.setStyle(gfx::Paint::Style::kFill);
        // Canvas y grows downwards while a positive shift raises the text, hence the subtraction:
        // y 100 with shift 4 puts the baseline at 96.
        for (const gfx::Rect& rect :
             decoration_rects(r.decoration, anchor_x + r.start_x, anchor_x + r.end_x, chunk.y - r.shift, r.metrics)) {
          canvas->drawRect(rect, paint);
        }
      }
      ++drawn;
    }
    canvas->restoreToCount(save_count);
  }
  return drawn;
}

}  // namespace svgscene
