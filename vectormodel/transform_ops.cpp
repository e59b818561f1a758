// Transform machinery of the master model: the ink box, anchor points and
// matrix texts every transform shares, the live transform and move previews,
// and the two small edits on the transform attribute itself (the absolute
// rotation angle of the control palette and Reset Transformation).
#include "vectormodel/transform_ops.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/color_value.h"
#include "vectormodel/clone.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"

namespace vectormodel {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

Mat3 norv_mat_mul(const Mat3& p, const Mat3& q) {
  Mat3 r;
  // Points map as x' = a·x + c·y + e and y' = b·x + d·y + f. The second product is rounded before
  // the fused add, so swapping the two products can change the last digit of a matrix text.
  r.a = std::fma(p.a, q.a, p.c * q.b);
  r.b = std::fma(p.b, q.a, p.d * q.b);
  r.c = std::fma(p.a, q.c, p.c * q.d);
  r.d = std::fma(p.b, q.c, p.d * q.d);
  // Q's offset goes through P's linear part before P's own offset is added. That last sum is a
  // separate rounding step and belongs to the reproducible result.
  r.e = p.e + std::fma(p.a, q.e, p.c * q.f);
  r.f = p.f + std::fma(p.b, q.e, p.d * q.f);
  return r;
}

Mat3 norv_rotation(double degrees) {
  // The angle is not reduced first, so a full turn leaves a tiny non-zero sine instead of an exact
  // identity.
  const double t = degrees * svgscene::kPi / 180;
  const double cs = std::cos(t);
  const double sn = std::sin(t);
  return {cs, sn, -sn, cs, 0, 0};
}

std::string norv_matrix_text(const Mat3& m) {
  using svgscene::format_number_g;
  return "matrix(" + format_number_g(m.a) + "," + format_number_g(m.b) + "," + format_number_g(m.c) + "," +
         format_number_g(m.d) + "," + format_number_g(m.e) + "," + format_number_g(m.f) + ")";
}

// ---------------------------------------------------------------------------
// Measuring, anchoring, prepending
// ---------------------------------------------------------------------------

Rect norvWorldInkBox(const svgscene::Scene& scene, const Node& element) {
  return norv_element_world_bounds(scene.root(), element);
}

bool norvAnchorPoint(const svgscene::Scene& scene, const NodeIds& nids, std::int64_t anchor, double& x, double& y) {
  // Ids without a node are skipped below. x and y are written only on success, so a caller must
  // test the result before using them.
  Rect u;
  for (const std::uint64_t nid : nids)
    if (const Node* n = svgscene::find_node(scene.root(), nid)) u.add_rect(norvWorldInkBox(scene, *n));
  if (u.empty()) return false;
  const double w = u.xmax - u.xmin;
  const double h = u.ymax - u.ymin;
  // Compared as unsigned: a negative code is a large one, so the centre.
  const auto code = static_cast<std::uint64_t>(anchor);
  // Code 5 gives column 2 and row 1. For a box from (10, 0) to (30, 40) that is x = 10 + 2·20/2 =
  // 30 and y = 0 + 1·40/2 = 20, the middle of the right edge. Code 4 lands on the centre as well.
  if (code <= 8) {
    const double column = static_cast<double>(code % 3);
    const double row = static_cast<double>(code / 3);
    x = u.xmin + column * w / 2;
    y = u.ymin + row * h / 2;
  } else {
    x = u.xmin + w / 2;
    y = u.ymin + h / 2;
  }
  return true;
}

std::string norvTransformMatrixText(std::string_view kind, std::string_view axis, double sx, double sy, double angle,
                                    double x, double y) {
  Mat3 m;
  if (kind == "scale") {
    // 100 percent is factor 1, and a negative percentage mirrors along that axis.
    m = norv_scaling(sx / 100, sy / 100);
  } else if (kind == "rotate") {
    // SVG's y axis points down: R(−angle) turns a positive angle
    // counter-clockwise on the screen.
    m = norv_rotation(-angle);
  } else if (kind == "reflect") {
    // Read from the right: R(angle) lays the mirror line on the x axis, the scaling flips y, and
    // R(−angle) turns the line back. At 90 degrees this works out, up to rounding, as (x, y) to
    // (−x, y), the same as the left to right case.
    if (axis == "free")
      m = norv_mat_mul(norv_mat_mul(norv_rotation(-angle), norv_scaling(1, -1)), norv_rotation(angle));
    else if (axis == "horizontal")
      m = norv_scaling(1, -1);
    else
      m = norv_scaling(-1, 1);
  } else if (kind == "shear") {
    // The tangent is the offset per unit of distance from the anchor. At 45 degrees a point 10
    // below the anchor moves 10 to the right, or with the vertical axis a point 10 to its right
    // moves 10 down.
    const double t = std::tan(angle * svgscene::kPi / 180);
    m = axis == "vertical" ? Mat3{1, t, 0, 1, 0, 0} : Mat3{1, 0, t, 1, 0, 0};
  } else {
    return {};
  }
  // Moves the anchor to the origin, applies the kind, and moves it back, which leaves the anchor
  // fixed. Scaling by 200 percent about (10, 20) gives e = 10 − 2·10 = −10 and f = 20 − 2·20 =
  // −20, so (10, 20) maps to itself.
  const Mat3 anchored = norv_mat_mul(norv_mat_mul(norv_translation(x, y), m), norv_translation(-x, -y));
  // The empty text is the signal for nothing to do; masterTransformPreview stops on it before it
  // begins a preview.
  if (svgscene::is_identity(anchored)) return {};
  return norv_matrix_text(anchored);
}

namespace {

// "text old" or the text alone when there is no old transform.
std::string in_front(std::string_view text, const std::string& old) {
  // SVG applies a transform list from right to left, so the text placed in front acts after the
  // old transform.
  if (old.empty()) return std::string(text);
  std::string out(text);
  out += ' ';
  out += old;
  return out;
}

}  // namespace

void norvPrependTransform(svgscene::Scene& scene, svgscene::Transaction& tx, const NodeIds& nids,
                          std::string_view matrix) {
  for (const std::uint64_t nid : nids) {
    const Node* n = svgscene::find_node(scene.root(), nid);
    const std::string old = n != nullptr ? svgscene::get_attr(*n, "transform").str() : std::string();
    tx.setAttr(nid, "transform", in_front(matrix, old));
  }
}

void norvAddAreaPartners(const svgscene::Scene& scene, NodeIds& nids) {
  std::unordered_set<std::uint64_t> present(nids.begin(), nids.end());
  // The list grows inside the loop. Stopping at the original length means that partners of
  // appended partners are not looked up, and indexing stays valid when push_back reallocates.
  const std::size_t given = nids.size();
  for (std::size_t i = 0; i < given; ++i) {
    const Node* n = svgscene::find_node(scene.root(), nids[i]);
    if (n == nullptr) continue;
    const Node* partner = norvAreaPartnerOf(scene, *n);
    // The set starts with the given ids, so a partner that is already listed is not appended again
    // and does not receive the same matrix twice.
    if (partner != nullptr && present.insert(partner->nid).second) nids.push_back(partner->nid);
  }
}

Keys norv_existing_keys(const svgscene::Scene& scene, const NodeIds& nids) {
  Keys keys;
  for (const std::uint64_t nid : nids) {
    const Node* n = svgscene::find_node(scene.root(), nid);
    if (n == nullptr) continue;
    const auto& key = svgscene::get_attr(*n, kNidAttr);
    if (!key.empty()) keys.push_back(key);
  }
  return keys;
}

// ---------------------------------------------------------------------------
// Live previews
// ---------------------------------------------------------------------------

bool NorvSkiaModel::masterTransformPreview(const Keys& keys, const std::optional<std::string>& kind, double sx,
                                           double sy, double angle, const std::optional<std::string>& axis,
                                           std::int64_t anchor) {
  if (!kind || _st->doc.master == nullptr) return false;
  const bool ok = no_throw(false, [&] {
    // The earlier preview has to end before anything is measured. Otherwise the anchor would come
    // from already transformed boxes, and the new matrix would be stacked on the previewed one.
    endPreview();
    const NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return false;
    double x = 0;
    double y = 0;
    if (!norvAnchorPoint(*_st->doc.master, nids, anchor, x, y)) return false;
    const std::string matrix = norvTransformMatrixText(*kind, axis.value_or(""), sx, sy, angle, x, y);
    if (matrix.empty()) return false;
    svgscene::Transaction* tx = beginPreview("transform-preview");
    if (tx == nullptr) return false;
    // Only the given objects: the preview shows the dialog's transform as is.
    norvPrependTransform(*_st->doc.master, *tx, nids, matrix);
    return true;
  });
  // A preview half built when something threw must not stay on screen.
  if (!ok) no_throw_void([&] { endPreview(); });
  return ok;
}

bool NorvSkiaModel::masterMovePreview(const Keys& keys, double dx, double dy) {
  if (_st->doc.master == nullptr) return false;
  const bool ok = no_throw(false, [&] {
    // Ends the old preview ahead of the zero test, so a drag that returns to its starting point
    // also takes the preview away, although the answer is then false.
    endPreview();
    if (dx == 0 && dy == 0) return false;
    NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    if (nids.empty()) return false;
    // Unlike the transform preview, a move takes the area-text partners along, so text and frame
    // stay together while dragging.
    norvAddAreaPartners(*_st->doc.master, nids);
    const std::string matrix =
        "matrix(1,0,0,1," + svgscene::format_number_g(dx) + "," + svgscene::format_number_g(dy) + ")";
    svgscene::Transaction* tx = beginPreview("move-preview");
    if (tx == nullptr) return false;
    // Because the matrix goes in front, the offset is not affected by the object's own transform:
    // with dx = 5 an object under scale(2) moves 5, not 10, in its parent's coordinates.
    norvPrependTransform(*_st->doc.master, *tx, nids, matrix);
    return true;
  });
  if (!ok) no_throw_void([&] { endPreview(); });
  return ok;
}

void NorvSkiaModel::masterTransformClearPreview() {
  no_throw_void([&] { endPreview(); });
}

// ---------------------------------------------------------------------------
// Rotation angle and Reset Transformation
// ---------------------------------------------------------------------------

namespace {

// SVG allows both blanks and commas between the entries of a transform list.
bool is_blank_or_comma(char ch) { return svgscene::is_blank(ch) || ch == ','; }

// The transform text without a leading rotate(...): the whole text when it
// does not start with one (or the rotation is not closed).
std::string without_leading_rotate(const std::string& t) {
  // Traced on "rotate(30 5 5), scale(2)": the name before the first parenthesis is rotate, the
  // first closing parenthesis ends it, the comma and blank are skipped, and "scale(2)" remains.
  // Just one rotation goes, so a second one directly after it stays.
  std::size_t p = 0;
  while (p < t.size() && is_blank_or_comma(t[p])) ++p;
  const std::size_t open = t.find('(', p);
  if (open == std::string::npos) return t;
  // Blanks between the name and its parenthesis are allowed, so "rotate (30)" is recognised too.
  std::size_t name_end = open;
  while (name_end > p && svgscene::is_blank(t[name_end - 1])) --name_end;
  // The comparison is exact and case-sensitive. A list starting with a matrix or translate comes
  // back untouched, even if a rotate follows later.
  if (std::string_view(t).substr(p, name_end - p) != "rotate") return t;
  const std::size_t close = t.find(')', open);
  if (close == std::string::npos) return t;
  std::size_t b = close + 1;
  std::size_t e = t.size();
  while (b < e && is_blank_or_comma(t[b])) ++b;
  while (e > b && svgscene::is_blank(t[e - 1])) --e;
  return t.substr(b, e - b);
}

}  // namespace

Keys NorvSkiaModel::masterSetRotationAngle(const Keys& keys, double angle) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    // Only the first object is turned; the full list is still selected and answered.
    const Node* n = svgscene::find_node(scene->root(), nids.front());
    if (n == nullptr) return {};
    // The object's own geometry, untransformed: text, groups and uses have
    // none and cannot be turned about a centre of their own here.
    const Rect box = svgscene::path_bbox(svgscene::shape_path_data(*n));
    if (box.empty()) return {};
    const double cx = box.xmin + (box.xmax - box.xmin) / 2;
    const double cy = box.ymin + (box.ymax - box.ymin) / 2;
    // Dropping the old leading rotation is what makes the angle absolute: setting 45 on an object
    // that starts with rotate(30 …) yields 45, not 75.
    const std::string rest = without_leading_rotate(svgscene::get_attr(*n, "transform"));
    const Mat3 t = svgscene::parse_transform(rest);
    // The new rotation stands in front of the rest, so its pivot must be given in the coordinates
    // the rest maps into. A box from (0, 0) to (10, 20) has centre (5, 10); with translate(100,
    // 50) as the rest, the pivot is (105, 60).
    const double mx = t.e + t.a * cx + t.c * cy;
    const double my = t.f + t.b * cx + t.d * cy;
    std::string text;
    // Angle zero writes no rotate() at all. If nothing else remains either, the text is empty and
    // the attribute is removed below.
    if (angle == 0) {
      text = rest;
    } else {
      using svgscene::format_number_g;
      // SVG's rotate() takes the angle unchanged: clockwise on screen.
      text = "rotate(" + format_number_g(angle) + " " + format_number_g(mx) + " " + format_number_g(my) + ")";
      if (!rest.empty()) text += " " + rest;
    }
    svgscene::Transaction tx(*scene, "transform");
    if (text.empty())
      tx.setAttr(n->nid, "transform", std::nullopt);
    else
      tx.setAttr(n->nid, "transform", text);
    tx.setSelection(nids);
    // With nothing pending the transaction is rolled back, and the empty answer tells the caller
    // that no edit took place.
    if (tx.pending().empty()) {
      tx.rollback();
      return {};
    }
    tx.commit();
    return norv_existing_keys(*scene, nids);
  });
}

Keys NorvSkiaModel::masterResetTransform(const Keys& keys) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return {};
    // Partners lose their transform together with the given objects, but the selection and the
    // answered keys keep to the given ones.
    const NodeIds widened = norv_with_area_partners(*scene, nids);
    svgscene::Transaction tx(*scene, "Reset Transformation");
    for (const std::uint64_t nid : widened) {
      const Node* n = svgscene::find_node(scene->root(), nid);
      // Objects without a transform are passed over, so a set with nothing to reset records no
      // attribute change.
      if (n == nullptr || !n->is_element() || svgscene::get_attr(*n, "transform").empty()) continue;
      tx.setAttr(nid, "transform", std::nullopt);
    }
    tx.setSelection(nids);
    if (tx.pending().empty()) {
      tx.rollback();
      return {};
    }
    tx.commit();
    return norv_existing_keys(*scene, nids);
  });
}

}  // namespace vectormodel
