/*
 * Computes booleans, stroke outlines and layered cuts by turning PathData into gfx paths, running
 * the gfx operation and converting the result back. The pair and crop functions are built on the
 * plain boolean, while trimming first unites the shapes above with union_range and then subtracts
 * that union. Merging starts from the same trimmed pieces and joins them by fill text. Shapes and
 * even-odd flags are matched by index, and list order is paint order, so a caller must not reorder
 * one without the other.
 */
#include "scene/path/area_ops.h"

#include <algorithm>
#include <cmath>

#include "gfx/path_ops.h"
#include "gfx/stroker.h"
#include "scene/core/gfx_bridge.h"

namespace svgscene {

namespace {

gfx::PathOp op_for_code(int code) {
  switch (code) {
    case kBoolMinus:
      return gfx::PathOp::kDifference;
    case kBoolIntersect:
      return gfx::PathOp::kIntersect;
    case kBoolExclude:
      return gfx::PathOp::kXOR;
    default:
      return gfx::PathOp::kUnion;
  }
}

// The flag list may be shorter than the shape list, so the bounds test comes before the read.
bool flag_at(const FlagList& flags, std::size_t i) { return i < flags.size() && flags[i]; }

gfx::Path sk(const PathData& pd, bool evenodd) { return to_sk_path(pd, evenodd ? 1 : 0); }

}  // namespace

std::optional<PathData> path_boolean_checked(const PathData& a, const PathData& b, int code, bool evenodd_a,
                                             bool evenodd_b) {
  gfx::Path result;
  if (!gfx::Op(sk(a, evenodd_a), sk(b, evenodd_b), op_for_code(code), &result)) return std::nullopt;
  return from_sk_path(result);
}

// Folds a failure into an empty path; callers that must tell the two apart need
// path_boolean_checked.
PathData path_boolean(const PathData& a, const PathData& b, int code, bool evenodd_a, bool evenodd_b) {
  return path_boolean_checked(a, b, code, evenodd_a, evenodd_b).value_or(PathData{});
}

PathData stroke_outline(const PathData& path, std::string_view cap, std::string_view join, double width,
                        double miter) {
  // The negated comparison also rejects NaN, which a plain `width <= 0` would let through;
  // infinity needs the separate test.
  if (!(width > 0) || !std::isfinite(width) || path.segs.empty()) return {};
  const gfx::Path p = sk(path, false);
  if (p.isEmpty()) return {};
  gfx::StrokeStyle style;
  style.width = width;
  style.cap = cap == "round" ? gfx::StrokeCap::round : cap == "square" ? gfx::StrokeCap::square : gfx::StrokeCap::butt;
  style.join =
      join == "round" ? gfx::StrokeJoin::round : join == "bevel" ? gfx::StrokeJoin::bevel : gfx::StrokeJoin::miter;
  style.miterLimit = miter > 0 ? miter : 4;
  gfx::Path filled;
  if (!gfx::StrokeToFill(p, style, &filled)) return {};
  // Simplifying is what removes the overlaps. If it fails, the raw outline is still returned, so
  // the stroke is not lost but may overlap itself.
  gfx::Path simple;
  if (gfx::Simplify(filled, &simple)) return from_sk_path(simple);
  return from_sk_path(filled);
}

gfx::Path union_range(const ShapeList& shapes, const FlagList& evenodd, std::size_t first, std::size_t end) {
  // An end past the list is cut to its size, so callers may pass a generous bound.
  end = std::min(end, shapes.size());
  if (first >= end) return {};
  gfx::Path acc = sk(shapes[first], flag_at(evenodd, first));
  for (std::size_t i = first + 1; i < end; ++i) {
    gfx::Path next;
    // The result goes to a separate path and replaces the accumulated one just on success, so one
    // failing shape does not discard the shapes united before it.
    if (gfx::Op(acc, sk(shapes[i], flag_at(evenodd, i)), gfx::PathOp::kUnion, &next)) acc = std::move(next);
  }
  return acc;
}

std::vector<PathData> divide_pair(const PathData& a, bool evenodd_a, const PathData& b, bool evenodd_b) {
  std::vector<PathData> out;
  // The order of the three operations is the order of the output, and empty pieces are dropped, so
  // a position in the result does not tell which operation made it.
  for (PathData piece : {path_boolean(a, b, kBoolMinus, evenodd_a, evenodd_b),
                         path_boolean(b, a, kBoolMinus, evenodd_b, evenodd_a),
                         path_boolean(a, b, kBoolIntersect, evenodd_a, evenodd_b)})
    if (!piece.segs.empty()) out.push_back(std::move(piece));
  return out;
}

std::vector<PathData> crop_to_last(const ShapeList& shapes, const FlagList& evenodd) {
  std::vector<PathData> out;
  // The last shape is the cutter, so at least one more is needed; this also keeps the subtraction
  // below from wrapping on an empty list.
  if (shapes.size() < 2) return out;
  const std::size_t last = shapes.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    PathData piece = path_boolean(shapes[i], shapes[last], kBoolIntersect, flag_at(evenodd, i), flag_at(evenodd, last));
    if (!piece.segs.empty()) out.push_back(std::move(piece));
  }
  return out;
}

namespace {

// The trimmed piece of each shape with the index of its shape.
std::vector<std::pair<std::size_t, PathData>> trimmed_pieces(const ShapeList& shapes, const FlagList& evenodd) {
  // Empty pieces are left out, so a position in this list can differ from the shape's own; the
  // stored index lets merge_same_fill find the right fill.
  std::vector<std::pair<std::size_t, PathData>> out;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    PathData piece;
    if (i + 1 == shapes.size()) {
      piece = shapes[i];
    } else {
      // The union is rebuilt for each shape from everything above it, so the number of union steps
      // grows with the square of the shape count.
      const gfx::Path above = union_range(shapes, evenodd, i + 1, shapes.size());
      if (above.isEmpty()) {
        // With nothing above to subtract, the shape is passed on as it was, without a trip through
        // the gfx engine that could change its segments.
        piece = shapes[i];
      } else {
        gfx::Path diff;
        if (gfx::Op(sk(shapes[i], flag_at(evenodd, i)), above, gfx::PathOp::kDifference, &diff))
          piece = from_sk_path(diff);
      }
    }
    if (!piece.segs.empty()) out.emplace_back(i, std::move(piece));
  }
  return out;
}

}  // namespace

std::vector<PathData> trim_hidden(const ShapeList& shapes, const FlagList& evenodd) {
  std::vector<PathData> out;
  for (auto& [index, piece] : trimmed_pieces(shapes, evenodd)) out.push_back(std::move(piece));
  return out;
}

std::vector<MergedPiece> merge_same_fill(const ShapeList& shapes, const FlagList& evenodd,
                                         const std::vector<std::string>& fills) {
  std::vector<MergedPiece> out;
  for (auto& [index, piece] : trimmed_pieces(shapes, evenodd)) {
    const bool has_fill = index < fills.size();
    const std::string key = has_fill ? fills[index] : "__piece_" + std::to_string(index);
    // Shapes with an empty fill text, or beyond the end of `fills`, skip the search and remain
    // separate entries.
    if (has_fill && !fills[index].empty()) {
      // The entry stays where its first piece was put, so the output follows the lowest shape of
      // each fill: red, blue, red gives red, blue.
      auto it = std::find_if(out.begin(), out.end(), [&](const MergedPiece& m) { return m.key == key; });
      if (it != out.end()) {
        PathData merged = path_boolean(it->path, piece, kBoolUnion, false, false);
        if (!merged.segs.empty()) it->path = std::move(merged);
        continue;
      }
    }
    out.push_back({key, std::move(piece)});
  }
  return out;
}

}  // namespace svgscene
