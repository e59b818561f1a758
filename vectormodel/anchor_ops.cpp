// Anchor point editing of the master model: joining two paths, smoothing
// paths, adding anchors mid-segment and subdividing shapes. The first three
// rewrite the "d" of path elements in a transaction of their own; subdivide
// hands its work to the scene's command.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/path/anchor_edit.h"
#include "scene/path/edit_path.h"
#include "scene/path/number_format.h"
#include "scene/path/smooth_paths.h"
#include "scene/path/subdivide_paths.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::ElementKind;
using svgscene::Node;
using svgscene::PathData;
using svgscene::PathSeg;
using svgscene::Point;
using svgscene::SegType;

namespace {

bool is_path_element(const Node* n) { return n != nullptr && n->is_element() && n->tag == ElementKind::path; }

// One entry per segment: its type and where it ends. A close ends at the
// start of its subpath (the point of the last move before it).
struct EndPoint {
  SegType type;
  Point p;
};

std::vector<EndPoint> end_points(const PathData& pd) {
  std::vector<EndPoint> out;
  out.reserve(pd.segs.size());
  Point start;
  for (const PathSeg& s : pd.segs) {
    Point p;
    switch (s.type) {
      case SegType::move:
        p = s.p1;
        start = p;
        break;
      case SegType::quad:
        p = s.p2;
        break;
      case SegType::cubic:
        p = s.p3;
        break;
      case SegType::close:
        p = start;
        break;
      default:  // line, arc
        p = s.p1;
        break;
    }
    out.push_back({s.type, p});
  }
  return out;
}

double dist2(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

PathSeg line_to(Point p) {
  PathSeg s;
  s.type = SegType::line;
  s.p1 = p;
  return s;
}

// "M0 0 L10 0 C1 2 3 4 5 6 Z ": each segment's letter glued to its first
// number, further numbers after one blank, one blank after the segment.
std::string join_text(const PathData& pd) {
  std::string out;
  const auto seg = [&](char letter, std::initializer_list<double> numbers) {
    out += letter;
    bool first = true;
    for (const double v : numbers) {
      if (!first) out += ' ';
      out += svgscene::format_number(v);
      first = false;
    }
    out += ' ';
  };
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move: seg('M', {s.p1.x, s.p1.y}); break;
      case SegType::line: seg('L', {s.p1.x, s.p1.y}); break;
      case SegType::quad: seg('Q', {s.p1.x, s.p1.y, s.p2.x, s.p2.y}); break;
      case SegType::cubic: seg('C', {s.p1.x, s.p1.y, s.p2.x, s.p2.y, s.p3.x, s.p3.y}); break;
      case SegType::arc:
        seg('A', {s.rx, s.ry, s.rotation, s.large_arc ? 1.0 : 0.0, s.sweep ? 1.0 : 0.0, s.p1.x, s.p1.y});
        break;
      case SegType::close: seg('Z', {}); break;
    }
  }
  return out;
}

// The two listed elements in document order (each once).
NodeIds in_document_order(const svgscene::Scene& scene, const NodeIds& nids) {
  const std::unordered_set<std::uint64_t> wanted(nids.begin(), nids.end());
  NodeIds out;
  svgscene::walk_preorder(scene.root(), [&](const Node& n, std::size_t) {
    if (n.is_element() && wanted.count(n.nid) != 0) out.push_back(n.nid);
    return true;
  });
  return out;
}

// One labelled step rewriting the `d` of the path elements among `nids`:
// `rewrite(d)` gives the new data, or "" to leave that path. With `select`
// the given objects become the selection. False, with nothing recorded,
// when no path changed.
template <class Rewrite>
bool rewrite_paths(svgscene::Scene& scene, const NodeIds& nids, const char* label, bool select, Rewrite&& rewrite) {
  svgscene::Transaction tx(scene, label, false);
  bool changed = false;
  for (const std::uint64_t nid : nids) {
    const Node* n = svgscene::find_node(scene.root(), nid);
    if (!is_path_element(n)) continue;
    const std::string d = rewrite(svgscene::get_attr(*n, "d"));
    if (d.empty()) continue;
    tx.setAttr(nid, "d", d);
    changed = true;
  }
  if (!changed || tx.pending().empty()) {
    tx.rollback();
    return false;
  }
  if (select) tx.setSelection(nids);
  tx.commit();
  return true;
}

}  // namespace

Keys NorvSkiaModel::masterJoinPaths(const Keys& keys) {
  return no_throw(Keys{}, [&]() -> Keys {
    if (_st->doc.master == nullptr) return {};
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.size() != 2) return {};
    const NodeIds ordered = in_document_order(*scene, nids);
    if (ordered.size() != 2) return {};
    const std::uint64_t a = ordered[0];
    const std::uint64_t b = ordered[1];
    const Node* na = svgscene::find_node(scene->root(), a);
    const Node* nb = svgscene::find_node(scene->root(), b);
    if (!is_path_element(na) || !is_path_element(nb)) return {};
    const PathData pa = svgscene::shape_path_data(*na);
    PathData pb = svgscene::shape_path_data(*nb);
    if (pa.segs.empty() || pb.segs.empty()) return {};

    // B into A's own coordinate system.
    const svgscene::Mat3 wa = svgscene::accumulated_transform(scene->root(), a);
    const svgscene::Mat3 wb = svgscene::accumulated_transform(scene->root(), b);
    if (!(std::fabs(wa.a * wa.d - wa.c * wa.b) >= 1e-12)) return {};
    const std::optional<svgscene::Mat3> wa_inv = svgscene::invert_matrix(wa);
    if (!wa_inv) return {};
    svgscene::transform_path(pb, svgscene::mat_mul(*wa_inv, wb));

    const Point e = end_points(pa).back().p;
    const std::vector<EndPoint> l = end_points(pb);
    const Point s = l.front().p;
    const Point t = l.back().p;

    PathData r = pa;
    if (dist2(e, t) < dist2(e, s)) {
      // Backwards from B's end: anchors joined by straight lines.
      for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (it->type != SegType::close) r.segs.push_back(line_to(it->p));
    } else {
      r.segs.push_back(line_to(s));
      for (std::size_t i = 1; i < pb.segs.size(); ++i) {
        const PathSeg& seg = pb.segs[i];
        switch (seg.type) {
          case SegType::quad:
          case SegType::cubic: r.segs.push_back(seg); break;
          case SegType::close: break;
          default: r.segs.push_back(line_to(l[i].p)); break;
        }
      }
    }
    const std::string d = svgscene::normalize_path_d(join_text(r));
    if (d.empty()) return {};

    svgscene::Transaction tx(*scene, "Join paths", false);
    tx.setAttr(a, "d", d);
    tx.removeNode(b);
    tx.setSelection({a});
    if (tx.pending().empty()) {
      tx.rollback();
      return {};
    }
    tx.commit();
    const Node* joined = svgscene::find_node(scene->root(), a);
    if (joined == nullptr) return {};
    std::optional<std::string> key = norv_text_result(svgscene::get_attr(*joined, kNidAttr));
    return Keys{key.value_or(std::string())};
  });
}

bool NorvSkiaModel::masterSmoothPaths(const Keys& keys) {
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    return rewrite_paths(*scene, nids, "Smooth", true, [](const std::string& d) {
      return d.empty() ? std::string() : svgscene::smooth_path_data(d);
    });
  });
}

bool NorvSkiaModel::masterAddAnchorPoints(const Keys& keys) {
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    return rewrite_paths(*scene, nids, "Add Anchor Points", false, [](const std::string& d) {
      const std::string n = svgscene::normalize_path_d(d);
      if (n.empty()) return std::string();
      const PathData p = svgscene::parse_path_data(n);
      if (p.segs.size() < 2) return std::string();
      // Quadratics, arcs and closes keep their shape; the first segment
      // (the move) is never split.
      std::vector<std::int32_t> positions;
      for (std::size_t i = 1; i < p.segs.size(); ++i)
        if (p.segs[i].type == SegType::line || p.segs[i].type == SegType::cubic)
          positions.push_back(static_cast<std::int32_t>(i));
      if (positions.empty()) return std::string();
      const std::string m = svgscene::insert_anchor_points(n, positions);
      return m == n ? std::string() : m;
    });
  });
}

Keys NorvSkiaModel::masterSubdividePaths(const Keys& keys) {
  return norv_command_frame(*this, keys, 1,
                            [](svgscene::Scene& scene, const NodeIds& nids, const svgscene::IdGenerator& next_id) {
                              svgscene::ShapeListResult r = svgscene::subdivide_paths(scene, nids, next_id);
                              return r.ok ? CommandNids(std::move(r.nids)) : CommandNids();
                            });
}

}  // namespace vectormodel
