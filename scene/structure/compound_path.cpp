#include "scene/structure/compound_path.h"

#include <optional>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/transaction.h"
#include "scene/path/number_format.h"
#include "scene/structure/keep_appearance.h"
#include "scene/structure/structure_helpers.h"

namespace svgscene {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool is_sep(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ','; }

// Where the pen stands after the path data: the end of the last segment, or
// the start of the subpath a close returned to.
Point end_point(const PathData& pd) {
  Point cur;
  Point start;
  for (const PathSeg& s : pd.segs) {
    switch (s.type) {
      case SegType::move:
        cur = start = s.p1;
        break;
      case SegType::line:
      case SegType::arc:
        cur = s.p1;
        break;
      case SegType::quad:
        cur = s.p2;
        break;
      case SegType::cubic:
        cur = s.p3;
        break;
      case SegType::close:
        cur = start;
        break;
    }
  }
  return cur;
}

// Rewrites a leading "m x y" as the absolute "M X Y" with (X, Y) = origin +
// (x, y). Further coordinate pairs of a relative moveto are relative
// linetos, so they get an explicit "l" to keep that meaning. Text that does
// not start with a readable relative moveto is returned unchanged.
std::string absolute_first_moveto(std::string_view piece, Point origin, bool keep_numbers) {
  std::size_t at = 0;
  while (at < piece.size() && is_sep(piece[at])) ++at;
  if (at >= piece.size() || piece[at] != 'm') return std::string(piece);
  std::size_t pos = at + 1;
  double x = 0;
  double y = 0;
  if (!read_number(piece, pos, x) || !read_number(piece, pos, y)) return std::string(piece);
  const std::size_t after = pos;
  double probe = 0;
  std::size_t look = pos;
  const bool implicit_lines = read_number(piece, look, probe);
  std::string out(piece.substr(0, at));
  out += 'M';
  if (keep_numbers) {
    out.append(piece.substr(at + 1, after - at - 1));
  } else {
    out += format_number(origin.x + x);
    out += ' ';
    out += format_number(origin.y + y);
  }
  if (implicit_lines) out += " l";
  out.append(piece.substr(after));
  return out;
}

std::optional<std::string> nonempty_attr(const Node& n, std::string_view name) {
  std::optional<std::string> v = find_attr_value(n, name);
  if (v && v->empty()) v.reset();
  return v;
}

}  // namespace

std::vector<std::string> split_subpaths(std::string_view d) {
  std::vector<std::string> pieces;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (d[i] == 'M' || d[i] == 'm') starts.push_back(i);
  // Each piece is read once, to know where the pen stands after it: a
  // relative moveto that follows starts from there.
  Point pen;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t b = starts[k];
    std::size_t e = k + 1 < starts.size() ? starts[k + 1] : d.size();
    while (e > b && is_sep(d[e - 1])) --e;
    std::string piece(d.substr(b, e - b));
    if (k > 0 && piece[0] == 'm') piece = absolute_first_moveto(piece, pen, false);
    const PathData pd = parse_path_data(piece);
    if (!pd.segs.empty()) pen = end_point(pd);
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

CompoundMakeResult make_compound_path(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view id) {
  CompoundMakeResult result;
  std::vector<std::uint64_t> kept;
  for (std::uint64_t nid : nids) {
    const Node* n = scene.findNode(nid);
    if (n != nullptr && n->is_element()) kept.push_back(nid);
  }
  if (kept.size() < 2) {
    result.error = "need >=2 selected elements";
    return result;
  }
  kept = sort_document_order(scene, kept);
  const Node* bottom = scene.findNode(kept.front());
  if (bottom == nullptr) {
    result.error = "bottom gone";
    return result;
  }
  std::uint64_t parent_nid = 0;
  std::size_t index = 0;
  const bool has_parent = find_parent_nid(scene.root(), kept.front(), parent_nid, index);

  // Everything is drawn in the space the new path will live in: the bottom
  // element's parent's.
  const Mat3 target = has_parent ? accumulated_transform(scene.root(), parent_nid) : Mat3{};
  std::string merged;
  for (std::uint64_t nid : kept) {
    const Node* n = scene.findNode(nid);
    if (n == nullptr) continue;
    const Mat3 own = node_transform(*n);
    const Mat3 m = reparented_matrix(ancestors_transform(scene, nid), target, own).value_or(own);
    std::string piece;
    if (local_name(n->name) == "path" && is_identity(m)) {
      piece = get_attr(*n, "d");
      // A relative moveto starts a path at an absolute point, but after the
      // pieces before it would be read relative to where they ended.
      if (!merged.empty()) piece = absolute_first_moveto(piece, {}, true);
    } else {
      PathData pd = shape_path_data(*n);
      if (pd.segs.empty() && local_name(n->name) == "path") pd = parse_path_data(get_attr(*n, "d"));
      if (!is_identity(m)) transform_path(pd, m);
      piece = path_data_to_string(pd);
    }
    if (piece.empty()) continue;
    if (!merged.empty()) merged += ' ';
    merged += piece;
  }
  if (merged.empty()) {
    result.error = "no path data";
    return result;
  }
  Pairs attrs{{"id", std::string(id)}, {"d", merged}, {"fill-rule", "evenodd"}};
  static constexpr std::string_view carried[] = {"fill",           "fill-opacity",     "stroke",
                                                 "stroke-width",   "stroke-opacity",   "stroke-dasharray",
                                                 "stroke-linejoin", "stroke-linecap", "opacity"};
  for (std::string_view name : carried)
    if (std::optional<std::string> v = nonempty_attr(*bottom, name)) attrs.emplace_back(std::string(name), *v);
  // A top-level element has the document itself as parent, which can hold
  // only one element.
  if (!has_parent || parent_nid == 0 || parent_nid == scene.root().nid) {
    result.error = "bottom has no parent";
    return result;
  }

  Transaction tx(scene, "Make compound path");
  const std::uint64_t path = tx.insertNode(parent_nid, index, make_element("path", attrs));
  for (std::uint64_t nid : kept) tx.removeNode(nid);
  tx.setSelection({path});
  tx.commit();
  result.ok = true;
  result.path = path;
  return result;
}

namespace {

CommandResult release_with(Scene& scene, std::uint64_t nid, const std::vector<std::string>* ids,
                           const IdGenerator* next_id) {
  CommandResult result;
  const Node* n = scene.findNode(nid);
  if (n == nullptr || !n->is_element() || local_name(n->name) != "path") {
    result.error = "not a <path>";
    return result;
  }
  const std::vector<std::string> pieces = split_subpaths(get_attr(*n, "d"));
  if (pieces.size() < 2) {
    result.error = "single subpath";
    return result;
  }
  if (ids != nullptr && ids->size() < pieces.size()) {
    result.error = "not enough ids";
    return result;
  }
  std::uint64_t parent_nid = 0;
  std::size_t index = 0;
  if (!find_parent_nid(scene.root(), nid, parent_nid, index) || parent_nid == 0 || parent_nid == scene.root().nid) {
    result.error = "no parent";
    return result;
  }
  static constexpr std::string_view carried[] = {
      "fill",           "fill-opacity",     "fill-rule",       "stroke",         "stroke-width", "stroke-opacity",
      "stroke-dasharray", "stroke-linejoin", "stroke-linecap", "opacity",        "transform"};
  Pairs shared;
  for (std::string_view name : carried)
    if (std::optional<std::string> v = nonempty_attr(*n, name)) shared.emplace_back(std::string(name), *v);

  Transaction tx(scene, "Release compound path");
  for (std::size_t j = 0; j < pieces.size(); ++j) {
    std::string id = ids != nullptr ? (*ids)[j] : (*next_id ? (*next_id)() : std::string());
    Pairs attrs;
    // Without a generator the new paths simply get no id.
    if (ids != nullptr || !id.empty()) attrs.emplace_back("id", std::move(id));
    attrs.emplace_back("d", pieces[j]);
    attrs.insert(attrs.end(), shared.begin(), shared.end());
    result.nids.push_back(tx.insertNode(parent_nid, index + j, make_element("path", attrs)));
  }
  tx.removeNode(nid);
  tx.setSelection(result.nids);
  tx.commit();
  result.ok = true;
  return result;
}

}  // namespace

CommandResult release_compound_path(Scene& scene, std::uint64_t nid, const std::vector<std::string>& ids) {
  return release_with(scene, nid, &ids, nullptr);
}

CommandResult release_compound_path(Scene& scene, std::uint64_t nid, const IdGenerator& next_id) {
  return release_with(scene, nid, nullptr, &next_id);
}

}  // namespace svgscene
