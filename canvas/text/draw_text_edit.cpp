// The text-editing chrome: the selection in the accent colour at half
// opacity, the caret, the overflow marker of area text, and the input
// method's composition with its underline and caret.
#include <algorithm>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/view_tool_states.h"
#include "canvas/text/text_fonts.h"
#include "canvas/text/text_units.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/text_engine.h"

namespace canvas {

using svgscene::Mat3;

namespace {

// Colours here are packed as alpha, red, green, blue, so this is opaque black.
constexpr std::uint32_t kCaretColor = 0xFF000000;

// A character that is not a hex digit counts as 0, so a malformed colour still yields a value
// instead of an error.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The corners must come in order around the outline. Each one is mapped by itself, so under a
// rotated or skewed matrix the shape stays a true parallelogram and does not grow into an upright
// box.
void fill_quad(gfx::Canvas* c, const Mat3& M, svgscene::Point a, svgscene::Point b, svgscene::Point d,
               svgscene::Point e, const gfx::Paint& paint) {
  gfx::Path p;
  p.moveTo(map_dev(M, a.x, a.y));
  p.lineTo(map_dev(M, b.x, b.y));
  p.lineTo(map_dev(M, d.x, d.y));
  p.lineTo(map_dev(M, e.x, e.y));
  p.close();
  c->drawPath(p, paint);
}

void fill_local_rect(gfx::Canvas* c, const Mat3& M, double x, double y, double w, double h, const gfx::Paint& paint) {
  fill_quad(c, M, {x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, paint);
}

}  // namespace

// An accent of 0 means none is set and gives half-opaque blue. Otherwise the accent's own alpha is
// replaced by 0x80: 0xFF3366CC becomes 0x803366CC.
std::uint32_t NorvSkiaView::textSelectionColor() const {
  if (textAccentColor_ == 0) return 0x800000FF;
  return 0x80000000u | (textAccentColor_ & 0x00FFFFFFu);
}

// Colour for drawing the composition, always opaque. Only hex notation is read; a missing node or
// a value in another form gives black.
std::uint32_t NorvSkiaView::teResolvedFillColor() const {
  const svgscene::Node* n = scene_ ? svgscene::find_node(scene_->root(), te_.node) : nullptr;
  if (!n) return 0xFF000000;
  const std::string v = norv_style_property(*n, "fill");
  std::uint32_t r = 0, g = 0, b = 0;
  // Short form: each digit is doubled by multiplying by 17, so "#f80" gives 255, 136, 0.
  if (v.size() == 4 && v[0] == '#') {
    r = hex_digit(v[1]) * 17;
    g = hex_digit(v[2]) * 17;
    b = hex_digit(v[3]) * 17;
  } else if (v.size() >= 7 && v[0] == '#') {
    r = hex_digit(v[1]) * 16 + hex_digit(v[2]);
    g = hex_digit(v[3]) * 16 + hex_digit(v[4]);
    b = hex_digit(v[5]) * 16 + hex_digit(v[6]);
  }
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Picks one of five ways to draw: composition, type on a path, area text, a single line, or
// several lines. Apart from the composition, each shows either the selection or the caret, and the
// caret only while caretVisible is set.
void NorvSkiaView::drawTextEdit(gfx::Canvas* c) {
  if (!textEdit_ || !te_.editor || !scene_) return;
  const double s = backingScale();
  const Mat3 camera = cameraMatrix();
  // Takes the edited text's local coordinates through the node's own matrix and then the camera,
  // so the boxes below can stay in local units.
  const Mat3 M = svgscene::mat_mul(camera, te_.abs);
  // While composing, the ordinary selection and caret are left out; drawMarkedText draws its own
  // caret.
  if (hasMarkedText()) {
    drawMarkedText(c, camera);
    return;
  }
  const gfx::Paint sel = fill_paint(textSelectionColor(), true);
  // The end points are mapped before drawing, so the stroke width is in device pixels and the
  // caret keeps its thickness at any zoom.
  gfx::Paint caret = stroke_paint(kCaretColor, 2 * s, true);
  caret.setStrokeCap(gfx::Paint::Cap::kButt);
  const svgscene::TextEditor& ed = *te_.editor;
  const bool hasSel = ed.caret_.anchor != ed.caret_.focus;
  auto caretLine = [&](double x, double top, double h) {
    c->drawLine(map_dev(M, x, top), map_dev(M, x, top + h), caret);
  };
  if (te_.textPath) {
    if (te_.tpCaret.empty()) return;
    // The editor's indices are clamped to the last caret stop, which also keeps i + 1 inside the
    // table in the loop below.
    const std::size_t last = te_.tpCaret.size() - 1;
    if (hasSel) {
      const std::size_t lo = std::min<std::size_t>(std::min(ed.caret_.anchor, ed.caret_.focus), last);
      const std::size_t hi = std::min<std::size_t>(std::max(ed.caret_.anchor, ed.caret_.focus), last);
      for (std::size_t i = lo; i < hi; ++i) {
        const textedit::TPCaret& a = te_.tpCaret[i];
        const textedit::TPCaret& b = te_.tpCaret[i + 1];
        // Each selected step is a slanted quad: the top and bottom of stop i, and the same two
        // points moved by the baseline step. With a step of (10, 2), a top at (0, -8) is joined to
        // (10, -6).
        const double dx = b.baseX - a.baseX, dy = b.baseY - a.baseY;
        fill_quad(c, M, {a.topX, a.topY}, {a.topX + dx, a.topY + dy}, {a.botX + dx, a.botY + dy}, {a.botX, a.botY},
                  sel);
      }
    } else if (te_.caretVisible) {
      const textedit::TPCaret& a = te_.tpCaret[std::min<std::size_t>(ed.caret_.anchor, last)];
      c->drawLine(map_dev(M, a.topX, a.topY), map_dev(M, a.botX, a.botY), caret);
    }
    return;
  }
  if (te_.area) {
    drawAreaOverflowMarker(c);
    if (hasSel) {
      for (const svgscene::SelectionBox& b : ed.selectionBoxesArea()) fill_local_rect(c, M, b.x, b.top, b.width, b.height, sel);
    } else if (te_.caretVisible) {
      // The caret box is kept until the metrics generation or the focus changes, so redraws that
      // change neither skip the layout query. A missing box is asked for again on each such draw.
      if (te_.areaCaretGeneration != te_.metricsGeneration || te_.areaCaretFocus != ed.caret_.focus ||
          !te_.areaCaretBox) {
        // The stored layout serves only while it was made from exactly the current content;
        // otherwise its positions could belong to older text.
        te_.areaCaretBox = te_.areaLayout && te_.areaLayoutContent == ed.content_
                               ? svgscene::areaCaretIn(ed, *te_.areaLayout)
                               : svgscene::areaCaret(ed);
        te_.areaCaretGeneration = te_.metricsGeneration;
        te_.areaCaretFocus = ed.caret_.focus;
      }
      if (te_.areaCaretBox) caretLine(te_.areaCaretBox->x, te_.areaCaretBox->top, te_.areaCaretBox->height);
    }
    return;
  }
  if (!te_.multi || te_.ml.lines.empty()) {
    // A box returned here means there is a selection to fill, and it takes the place of the caret.
    if (auto b = ed.selectionBox(te_.metrics)) {
      fill_local_rect(c, M, b->x, b->top, b->width, b->height, sel);
    } else if (te_.caretVisible) {
      const svgscene::CaretBox box = ed.caretBox(te_.metrics);
      caretLine(box.x, box.top, box.height);
    }
    return;
  }
  if (hasSel) {
    for (const svgscene::SelectionBox& b : ed.selectionBoxesMultiLine(te_.ml))
      fill_local_rect(c, M, b.x, b.top, b.width, b.height, sel);
  } else if (te_.caretVisible) {
    const svgscene::CaretBox box = ed.caretBoxMultiLine(te_.ml);
    caretLine(box.x, box.top, box.height);
  }
}

// Draws the composition at the caret without putting it into the editor's content. It needs an
// engine with both fonts and a shaper; without them nothing is drawn.
void NorvSkiaView::drawMarkedText(gfx::Canvas* c, const Mat3& camera) {
  if (!hasMarkedText()) return;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine || !engine->font_manager() || !engine->has_shaper()) return;
  const double s = backingScale();
  const Mat3 M = svgscene::mat_mul(camera, te_.abs);
  double x = teFocusCaretLocalX();
  const double baseline = teFocusLineBaselineY();
  double top = 0, height = 0;
  if (te_.area) {
    // In area text the layout's caret box overrides x as well as the height, since the caret's
    // place depends on how the lines wrapped.
    if (auto box = svgscene::areaCaret(*te_.editor)) {
      x = box->x;
      top = box->top;
      height = box->height;
    }
  } else if (const svgscene::TextMetrics* m = teFocusLineMetrics()) {
    top = m->top;
    height = m->height;
  }
  // For area text the baseline is estimated at 80 percent of the caret box: top 100 and height 20
  // put it at 116.
  const double base = te_.area ? top + height * 0.8 : baseline;
  const std::uint32_t color = teResolvedFillColor();
  c->save();
  // The text is drawn in local units under this matrix. The canvas is restored before the
  // underline and caret, whose points go through map_dev and would otherwise be transformed twice.
  c->concat(to_gfx(M));
  svgscene::TextChunk chunk;
  chunk.x = x;
  chunk.y = base;
  svgscene::TextSpan span;
  span.text = te_.marked;
  span.font = te_.font;
  span.hasFill = true;
  span.fill = fill_paint(color, true);
  span.preserveSpace = true;
  chunk.spans.push_back(std::move(span));
  engine->draw_chunks(c, {chunk});
  c->restore();
  const double width = engine->measure(te_.marked, te_.font).advance;
  // The underline runs along the bottom of the line box for the measured width of the composition.
  c->drawLine(map_dev(M, x, top + height), map_dev(M, x + width, top + height), stroke_paint(color, s, true));
  double cx = x;
  if (te_.markedSelLoc > 0) {
    // The input method counts in UTF-16 units while the string is UTF-8. In "éa" an offset of 1 is
    // 2 bytes, so the caret is moved by the width of "é".
    const std::size_t bytes =
        utf8_bytes_of_utf16_prefix(te_.marked, static_cast<std::int64_t>(te_.markedSelLoc));
    cx += engine->measure(std::string_view(te_.marked).substr(0, bytes), te_.font).advance;
  }
  gfx::Paint caret = stroke_paint(kCaretColor, 2 * s, true);
  caret.setStrokeCap(gfx::Paint::Cap::kButt);
  c->drawLine(map_dev(M, cx, top), map_dev(M, cx, top + height), caret);
}

}  // namespace canvas
