// Text laid along the outline of another element.
#include "scene/text/text_on_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gfx/contour_measure.h"
#include "gfx/glyph_outline.h"
#include "scene/core/geometry.h"
#include "scene/core/path_geometry.h"
#include "scene/core/gfx_bridge.h"
#include "scene/core/style_values.h"
#include "scene/text/span_layout.h"
#include "scene/text/text_engine.h"

namespace svgscene {

// Entries stand in path order, and only contours with a positive, finite length get in, so the
// starts rise from one entry to the next. The binary search in text_path_point_at depends on that
// order. Contours of length 30 and 50 get the starts 0 and 30 and a total of 80.
struct TextPathMeasures {
  struct Entry {
    std::shared_ptr<gfx::ContourMeasure> contour;
    double start = 0;  // sum of the lengths of the earlier contours
  };
  std::vector<Entry> entries;
};

namespace {

constexpr double kDefaultTolerance = 0.05;

bool usable_engine(const TextEngine& engine) { return engine.font_manager() && engine.has_shaper(); }

}  // namespace

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

TextPathGeom build_text_path_geom(const PathData& pd, double tolerance) {
  // Two ways of measuring fill the same result: contour measures leave the segments empty, the
  // polyline fallback leaves the measures null. Readers test the measures first.
  TextPathGeom geom;
  if (pd.segs.empty()) return geom;
  // Written as a negation so that NaN also falls back to the default.
  if (!(tolerance > 0)) tolerance = kDefaultTolerance;

  // Contours measured on the curves themselves, finely enough for glyphs on
  // tight bends.
  {
    gfx::ContourMeasureIter iter(to_sk_path(pd, 0), false, 64);
    auto measures = std::make_shared<TextPathMeasures>();
    double total = 0;
    while (std::shared_ptr<gfx::ContourMeasure> c = iter.next()) {
      const double len = c->length();
      // A contour without usable length is dropped before it can add to the total, so it shifts no
      // later start.
      if (!(len > 0) || !std::isfinite(len)) continue;
      // The length was read above because c is moved from here; total still holds the start of
      // this contour.
      measures->entries.push_back({std::move(c), total});
      total += len;
    }
    // Finite lengths can still add up to infinity, so the sum is tested as well before the
    // measures are accepted.
    if (!measures->entries.empty() && total > 0 && std::isfinite(total)) {
      geom.total_length = total;
      geom.measures = std::move(measures);
      return geom;
    }
  }

  // Fallback: straight pieces of the flattened outline.
  double total = 0;
  // Segments are built inside one polyline at a time, so the jump between two subpaths adds no
  // length.
  for (const Polyline& line : flatten_path(pd, tolerance)) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      TextPathSegment s;
      s.x = line[i - 1].x;
      s.y = line[i - 1].y;
      s.dx = line[i].x - s.x;
      s.dy = line[i].y - s.y;
      s.length = std::hypot(s.dx, s.dy);
      // Repeated points give zero-length pieces. Leaving them out keeps the division by the
      // segment length in text_path_point_at defined.
      if (!(s.length > 0) || !std::isfinite(s.length)) continue;
      s.start = total;
      total += s.length;
      geom.segments.push_back(s);
    }
  }
  // An overflowing sum gives back an empty geometry with length 0, which the layout and the point
  // lookups treat as no path.
  if (!std::isfinite(total)) {
    geom.segments.clear();
    total = 0;
  }
  geom.total_length = total;
  return geom;
}

TextPathGeom text_path_geometry(const Node& path_element) {
  PathData pd = shape_path_data(path_element);
  const Mat3 m = node_transform(path_element);
  // The transform has to come before the measuring because it changes lengths: a scale of 2 turns
  // a path of length 100 into one of 200.
  if (!is_identity(m)) transform_path(pd, m);
  return build_text_path_geom(pd, kDefaultTolerance);
}

TextPathPoint text_path_point_at(const TextPathGeom& geom, double s) {
  TextPathPoint out;
  // Both ends of the path are valid positions. NaN and infinity are refused here, before the
  // search compares s with the starts.
  if (!(geom.total_length > 0) || !std::isfinite(s) || s < 0 || s > geom.total_length) return out;
  if (geom.measures && !geom.measures->entries.empty()) {
    const auto& entries = geom.measures->entries;
    // The last contour that starts at or before s.
    auto it = std::upper_bound(entries.begin(), entries.end(), s,
                               [](double v, const TextPathMeasures::Entry& e) { return v < e.start; });
    // The search finds the first entry starting after s, so the one before it holds s. With starts
    // 0 and 30, s = 30 belongs to the second contour at local distance 0, and s = 29 to the first.
    const TextPathMeasures::Entry& e = it == entries.begin() ? entries.front() : *(it - 1);
    // Rounding in the summed starts can put s slightly past the end of the contour, so the local
    // distance is capped at its length.
    const double local = std::min(s - e.start, e.contour->length());
    gfx::Point pos, tan;
    if (!e.contour->getPosTan(local, &pos, &tan)) return out;
    out.ok = true;
    out.x = pos.x;
    out.y = pos.y;
    out.angle = static_cast<double>(std::atan2(static_cast<float>(tan.y), static_cast<float>(tan.x)));
    return out;
  }
  if (geom.segments.empty()) return out;
  auto it = std::upper_bound(geom.segments.begin(), geom.segments.end(), s,
                             [](double v, const TextPathSegment& seg) { return v < seg.start; });
  const TextPathSegment& seg = it == geom.segments.begin() ? geom.segments.front() : *(it - 1);
  // The division relies on the builder keeping only segments of positive length. A segment
  // starting at 10 with length 4 gives t = 0.25 for s = 11.
  const double t = std::clamp((s - seg.start) / seg.length, 0.0, 1.0);
  out.ok = true;
  out.x = seg.x + seg.dx * t;
  out.y = seg.y + seg.dy * t;
  // The angle is constant along a straight piece, so in this mode it jumps at the corners of the
  // polyline.
  out.angle = std::atan2(seg.dy, seg.dx);
  return out;
}

TextPathNearest text_path_nearest_length(const TextPathGeom& geom, double x, double y) {
  // Works in two passes: even samples along the whole path find the best region, then a narrowing
  // search refines it. The first pass keeps the second from settling on a distant bend.
  TextPathNearest out;
  const double total = geom.total_length;
  if (!std::isfinite(x) || !std::isfinite(y) || !(total > 0)) return out;
  // A position that yields no point counts as infinitely far away, so it can't win the comparison.
  auto dist = [&](double s) {
    const TextPathPoint p = text_path_point_at(geom, std::clamp(s, 0.0, total));
    return p.ok ? std::hypot(p.x - x, p.y - y) : std::numeric_limits<double>::infinity();
  };
  // About one sample per unit, within limits: a path of length 10 still gets 64 steps, one of
  // length 10000 gets 4000 steps of 2.5.
  const int n = static_cast<int>(std::clamp(std::ceil(total), 64.0, 4000.0));
  const double step = total / n;
  double best_s = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= n; ++k) {
    const double s = std::clamp(k * step, 0.0, total);
    const double d = dist(s);
    // The strict comparison keeps the earliest position when several are equally near.
    if (d < best_d) {
      best_d = d;
      best_s = s;
    }
  }
  if (!std::isfinite(best_d)) return out;
  // The refined range reaches one step to both sides of the best sample and is cut at the ends of
  // the path.
  double lo = std::max(best_s - step, 0.0);
  double hi = std::min(best_s + step, total);
  // Each round drops a third of the range, assuming that the distance falls and then rises within
  // it. A range of width 2 takes 25 rounds to get below 1e-4; the cap of 60 ends the loop on paths
  // so long that doubles can't get that fine.
  for (int i = 0; i < 60 && hi - lo > 1e-4; ++i) {
    const double m1 = lo + (hi - lo) / 3;
    const double m2 = hi - (hi - lo) / 3;
    if (dist(m1) <= dist(m2))
      hi = m2;
    else
      lo = m1;
  }
  const double s = (lo + hi) / 2;
  const TextPathPoint p = text_path_point_at(geom, s);
  if (!p.ok) return out;
  out.ok = true;
  out.length = s;
  out.x = p.x;
  out.y = p.y;
  out.angle = p.angle;
  return out;
}

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

TextPathLength parse_text_path_length(std::string_view text, double path_length) {
  TextPathLength out;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return out;
  std::size_t used = 0;
  // The text after the number becomes the unit, which is why the count of used characters is
  // needed.
  const std::optional<double> number = leading_number(text, &used);
  if (!number || !std::isfinite(*number)) return out;
  std::string unit;
  // Blanks are dropped and capitals lowered, so "5 MM" reads like "5mm".
  for (char c : text.substr(used))
    if (!blank(c)) unit.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  const double v = *number;
  out.present = true;
  // Absolute units convert at 96 user units to the inch: 72pt gives 96 and 5mm about 18.9. A
  // percentage is taken of the path length, so 25% of 400 is 100. Anything else, px included,
  // counts as user units.
  if (unit == "%")
    out.value = path_length * v / 100;
  else if (unit == "pt")
    out.value = v * 96 / 72;
  else if (unit == "pc")
    out.value = v * 16;
  else if (unit == "mm")
    out.value = v * 96 / 25.4;
  else if (unit == "cm")
    out.value = v * 96 / 2.54;
  else if (unit == "in")
    out.value = v * 96;
  else
    out.value = v;
  return out;
}

TextPathOpts text_path_opts(const Node& text_path, std::int32_t anchor, double path_length) {
  TextPathOpts o;
  o.anchor = anchor;
  const TextPathLength start = parse_text_path_length(get_attr(text_path, "startOffset"), path_length);
  // A negative start offset is kept; it moves the text back before the start of the path.
  o.start_offset = start.present ? start.value : 0;
  const TextPathLength end = parse_text_path_length(get_attr(text_path, "data-norv-tp-end"), path_length);
  // Negative limits become -1, the mark for no limit, while 0 stays a real limit.
  o.end_limit = end.present && end.value >= 0 ? end.value : -1;

  const std::string align = trim_lower(get_attr(text_path, "data-norv-tp-align"));
  const std::string baseline = trim_lower(get_attr(text_path, "dominant-baseline"));
  // The tests run in this order across both attributes, so an align of "center" together with a
  // baseline of "hanging" gives mode 1, not 3.
  if (align == "ascender" || baseline == "text-before-edge" || baseline == "hanging")
    o.align = 1;
  else if (align == "descender" || baseline == "text-after-edge" || baseline == "ideographic")
    o.align = 2;
  else if (align == "center" || baseline == "central" || baseline == "middle")
    o.align = 3;
  else
    o.align = 0;

  // A side of "right" flips the text whatever the other attribute says; that one counts only
  // otherwise.
  if (trim_lower(get_attr(text_path, "side")) == "right")
    o.flip = true;
  else
    o.flip = trim_lower(get_attr(text_path, "data-norv-tp-flip")) == "1";
  return o;
}

std::pair<double, double> text_path_baseline_offset(std::int32_t mode, double ascent, double descent) {
  double offset = 0;
  // With ascent -20 and descent 5 the offsets are 20 for mode 1, -5 for mode 2 and 7.5 for mode 3.
  // Positive values move the glyphs down, away from their upright side.
  if (mode == 1)
    offset = -ascent;
  else if (mode == 2)
    offset = -descent;
  else if (mode == 3)
    offset = -(ascent + descent) / 2;
  return {offset, -descent};
}

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

namespace {

// A glyph on the straight line, before it is moved to the path. Glyphs without an outline, such as
// spaces, are kept too, since the x of the next glyph decides where the middle of the one before
// lies.
struct LaidGlyph {
  std::int32_t span_index = 0;
  double x = 0;
  gfx::Path outline;
  bool has_outline = false;
};

}  // namespace

// Works in two passes: the spans are first laid on a straight line to learn the total advance,
// which the anchor shift needs, and then the glyphs are moved to the path one by one.
int layout_on_path(TextEngine& engine, gfx::Canvas* canvas, const TextChunk& chunk, const TextPathGeom& geom,
                   const TextPathOpts& opts, std::vector<TextPathGlyph>* placements,
                   std::vector<GlyphPiece>* pieces) {
  // Cleared before the early return, so a caller never reads results of an earlier layout.
  if (placements) placements->clear();
  if (pieces) pieces->clear();
  if (!usable_engine(engine) || !(geom.total_length > 0)) return 0;

  // 1-2. Shape the spans; every glyph's outline sits at its x on the line,
  // raised by the span's baseline shift.
  std::vector<LaidGlyph> glyphs;
  bool collapse = true;
  double x = 0;
  bool have_metrics = false;
  double align_offset = 0;
  for (std::size_t i = 0; i < chunk.spans.size(); ++i) {
    std::optional<SpanLayout> laid = layout_span(engine, chunk.spans[i], x, collapse);
    if (!laid) continue;
    // The first span that can be laid out sets the alignment offset for the whole chunk, so spans
    // of different sizes keep one common baseline.
    if (!have_metrics) {
      const gfx::FontMetrics m = laid->font.getMetrics();
      align_offset = text_path_baseline_offset(opts.align, m.ascent, m.descent).first;
      have_metrics = true;
    }
    for (const SpanGlyphRun& run : laid->runs) {
      for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
        LaidGlyph lg;
        // The index counts spans of the chunk, including any skipped above, so it can be used on
        // chunk.spans directly.
        lg.span_index = static_cast<std::int32_t>(i);
        lg.x = run.positions[g].x;
        if (gfx::glyph_path(run.font, run.glyphs[g], &lg.outline) && !lg.outline.isEmpty()) {
          // The y axis points down, so a positive baseline shift is negated to raise the glyph.
          lg.outline.offset(lg.x, -laid->baseline_shift);
          lg.has_outline = true;
        }
        glyphs.push_back(std::move(lg));
      }
    }
    x = laid->end_x;
  }
  // 3. total advance
  const double advance = x;
  // With an advance of 40, anchor 1 shifts the text back by 20 and anchor 2 by 40.
  const double anchor_shift = chunk.anchor == 1 ? advance / 2 : chunk.anchor == 2 ? advance : 0;

  int drawn = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    LaidGlyph& g = glyphs[i];
    // 4. where the glyph's middle goes
    const double next_x = i + 1 < glyphs.size() ? glyphs[i + 1].x : advance;
    const double middle = g.x + (next_x - g.x) / 2;
    // A first glyph from 0 to 8 has its middle at 4; with start offset 50 and anchor shift 20 it
    // goes to 34. Flipped on a path of length 200 it goes to 166.
    const double pos = opts.start_offset - anchor_shift + middle;
    const double arc = opts.flip ? geom.total_length - pos : pos;
    // 5. placement
    TextPathGlyph rec;
    rec.span_index = g.span_index;
    rec.x = g.x;
    rec.next_x = next_x;
    rec.arc_pos = arc;
    // The limit is compared with the unflipped position, so it is measured along the text in both
    // directions. The small margin keeps a middle that lies exactly on the limit from being lost
    // to rounding.
    if (opts.end_limit < 0 || pos <= opts.end_limit + 1e-9) {
      // A middle beyond either end of the path yields no point, so that glyph stays unplaced and
      // is not painted.
      const TextPathPoint p = text_path_point_at(geom, arc);
      if (p.ok) {
        rec.placed = true;
        rec.path_x = p.x;
        rec.path_y = p.y;
        // The half turn makes flipped text run against the path and stand on its other side.
        rec.angle = p.angle + (opts.flip ? kPi : 0);
      }
    }
    // 6-8. draw and collect
    if (rec.placed && g.has_outline && (canvas || pieces)) {
      // The last call acts on the outline first: the glyph's middle moves to the origin, then the
      // glyph turns, then it goes to the path point. In another order it would not turn about its
      // middle. The rotation takes degrees, the record holds radians.
      gfx::Matrix m = gfx::Matrix::Translate(rec.path_x, rec.path_y);
      m.preRotate(rec.angle * 180 / kPi);
      m.preTranslate(-middle, align_offset);
      // The outline is changed in place, so the canvas and the pieces get the same placed shape.
      g.outline.transform(m);
      if (canvas && !chunk.spans.empty()) {
        const std::size_t si = static_cast<std::size_t>(g.span_index) < chunk.spans.size()
                                   ? static_cast<std::size_t>(g.span_index)
                                   : 0;
        const TextSpan& span = chunk.spans[si];
        bool any = false;
        if (span.hasFill) {
          canvas->drawPath(g.outline, span.fill);
          any = true;
        }
        if (span.hasStroke) {
          canvas->drawPath(g.outline, span.stroke);
          any = true;
        }
        // A glyph with both fill and stroke counts once, and calls without a canvas return 0.
        if (any) {
          rec.drawn = true;
          ++drawn;
        }
      }
      if (pieces) {
        PathData pd = path_data_from_sk_path(g.outline);
        if (!pd.segs.empty()) {
          GlyphPiece piece;
          piece.chunk_index = 0;
          piece.span_index = g.span_index;
          piece.outline = std::move(pd);
          pieces->push_back(std::move(piece));
        }
      }
    }
    // 9. placements, placed or not
    if (placements) placements->push_back(rec);
  }
  return drawn;
}

std::vector<GlyphPiece> text_on_path_pieces(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                            const TextPathOpts& opts) {
  std::vector<GlyphPiece> pieces;
  layout_on_path(engine, nullptr, chunk, geom, opts, nullptr, &pieces);
  return pieces;
}

TextPathBrackets text_path_brackets(TextEngine& engine, const TextChunk& chunk, const TextPathGeom& geom,
                                    const TextPathOpts& opts) {
  TextPathBrackets b;
  std::vector<TextPathGlyph> placements;
  layout_on_path(engine, nullptr, chunk, geom, opts, &placements, nullptr);
  if (placements.empty()) return b;

  const double L = geom.total_length;
  b.valid = true;
  b.path_length = L;
  b.advance = placements.back().next_x;
  b.start_offset = opts.start_offset;
  // The first glyph's unflipped position minus its middle: where the text starts.
  const TextPathGlyph& first = placements.front();
  // Undoes the flip of the layout, so the arithmetic below runs in the direction of the text.
  const double first_pos = opts.flip ? L - first.arc_pos : first.arc_pos;
  // Where the text starts: a first glyph from 0 to 8 placed at 34 gives 30. With start offset 50
  // the stored shift is -20, the negative of the shift used in the layout.
  const double e = first_pos - (first.x + (first.next_x - first.x) / 2);
  b.anchor_shift = e - opts.start_offset;
  b.end_limit = opts.end_limit;
  b.flip = opts.flip;
  // The visible end is the limit or the end of the text, whichever comes first. A start of 30, an
  // advance of 40 and a limit of 60 give 60 and a visible half of 15; without a limit the end is
  // 70.
  const double g = opts.end_limit >= 0 && opts.end_limit < e + b.advance ? opts.end_limit : e + b.advance;
  b.half_visible = (g - e) / 2;

  // Clamping keeps the handles on the path when the text runs past its ends.
  auto arc_of = [&](double s) { return std::clamp(opts.flip ? L - s : s, 0.0, L); };
  b.start_arc = arc_of(e);
  b.middle_arc = arc_of(e + (g - e) / 2);
  b.end_arc = arc_of(g);
  auto put = [&](double arc, double& px, double& py, double& pa) {
    const TextPathPoint p = text_path_point_at(geom, arc);
    if (!p.ok) return;
    px = p.x;
    py = p.y;
    pa = p.angle + (opts.flip ? kPi : 0);
  };
  put(b.start_arc, b.start_x, b.start_y, b.start_angle);
  put(b.middle_arc, b.middle_x, b.middle_y, b.middle_angle);
  put(b.end_arc, b.end_x, b.end_y, b.end_angle);
  return b;
}

// ---------------------------------------------------------------------------
// gfx path to PathData
// ---------------------------------------------------------------------------

PathData path_data_from_sk_path(const gfx::Path& path) {
  PathData pd;
  gfx::Path::Iter it(path);
  gfx::Point pts[4];
  // Points a segment type doesn't use stay at zero.
  auto seg = [](SegType t, gfx::Point a = {}, gfx::Point b = {}, gfx::Point c = {}) {
    PathSeg s;
    s.type = t;
    s.p1 = Point{a.x, a.y};
    s.p2 = Point{b.x, b.y};
    s.p3 = Point{c.x, c.y};
    return s;
  };
  for (;;) {
    const gfx::PathVerb v = it.next(pts);
    if (v == gfx::PathVerb::done) break;
    switch (v) {
      // For a move, pts[0] is the target. For the drawing verbs it is the current point, which
      // PathData takes from the segment before, so those start at pts[1].
      case gfx::PathVerb::move:
        pd.segs.push_back(seg(SegType::move, pts[0]));
        break;
      case gfx::PathVerb::line:
        pd.segs.push_back(seg(SegType::line, pts[1]));
        break;
      case gfx::PathVerb::quad:
        pd.segs.push_back(seg(SegType::quad, pts[1], pts[2]));
        break;
      case gfx::PathVerb::cubic:
        pd.segs.push_back(seg(SegType::cubic, pts[1], pts[2], pts[3]));
        break;
      case gfx::PathVerb::conic: {
        std::vector<gfx::Point> q;
        // The exponent 3 asks for 2 to the power of 3 quadratics. The list begins with the start
        // point and neighbours share their ends, so piece 0 uses q[1] and q[2], piece 1 uses q[3]
        // and q[4]. The size test stops the loop if the list is shorter than the count.
        const int count = gfx::Path::ConvertConicToQuads(pts[0], pts[1], pts[2], it.conicWeight(), &q, 3);
        for (int i = 0; i < count && static_cast<std::size_t>(2 + 2 * i) < q.size(); ++i)
          pd.segs.push_back(seg(SegType::quad, q[1 + 2 * i], q[2 + 2 * i]));
        break;
      }
      case gfx::PathVerb::close:
        pd.segs.push_back(seg(SegType::close));
        break;
      // Not reached, since the loop ends on this verb above; the case keeps the switch complete.
      case gfx::PathVerb::done:
        break;
    }
  }
  return pd;
}

}  // namespace svgscene
