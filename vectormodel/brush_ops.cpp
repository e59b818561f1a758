// Brushes of the master model: the active brush that the pencil stamps along
// new strokes, brush definitions made from objects of the document, and
// brushes applied to objects, re-stamped on brush strokes and taken off again.
// Stamping the art along a spine and building or undoing a brush stroke group
// are the brush engine's work; this file reads the palette's definition JSON,
// decides which objects are treated and turns each into its own undo step.
//
// It also holds the definition helpers the pattern, hatch and pencil
// operations share (brush_ops.h).
#include "vectormodel/brush_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/writer.h"
#include "scene/effects/arc_sampler.h"
#include "scene/effects/brush_def.h"
#include "scene/effects/brush_paint.h"
#include "scene/effects/brush_stroke.h"
#include "scene/effects/referenced_defs.h"
#include "scene/path/shape_outline.h"
#include "scene/path/stroke_builders.h"
#include "vectormodel/model_helpers.h"
#include "util/caught_failure.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using nlohmann::json;
using svgscene::Node;

namespace {

// Deeper nesting (and `use` chains that refer back to themselves) adds
// nothing to the art box.
constexpr int kMarkupBoundsMaxDepth = 24;
// Elements the art box walk visits at most: `use` elements that refer to
// art holding several `use` elements of itself would otherwise multiply the
// walk at every level down to the depth limit.
constexpr std::size_t kMarkupBoundsMaxVisits = 200000;

// The pointer leads into `object` and holds only as long as that value lives unchanged. A value
// that is not an object gives null just like a missing key, so callers need no type check of their
// own.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// `out` is written only when the key holds a number. Callers therefore load the default first and
// may ignore the result; it matters where a value is needed (the "w" and "h" of a box) or
// converted afterwards ("count", "seed").
bool read_number_member(const json& object, std::string_view key, double& out) {
  const json* v = member(object, key);
  if (v == nullptr || !v->is_number()) return false;
  out = v->get<double>();
  return true;
}

// The text of a string member, "" when it is absent or not a string.
std::string string_or_empty(const json& object, std::string_view key) {
  const json* v = member(object, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// A number as a 32-bit integer, the fraction dropped and the range clamped.
std::int32_t truncated_int32(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it, so it is
  // sorted out first.
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  // The range is tested before the cast because casting a double outside the target range is
  // undefined. 2.9 gives 2, -2.9 gives -2, 1e12 gives 2147483647, and the infinities end at the
  // limits too.
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(t);
}

// Whole numbers are written without a fraction, as the palettes write them.
json json_number(double v) {
  // Below 2 to the power of 53 every whole double converts to a 64-bit integer without loss: 12.0
  // is written as 12, while 12.5 stays a double. The finite test comes first, since an infinity
  // also equals its own truncation.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9007199254740992.0) {
    return json(static_cast<std::int64_t>(v));
  }
  return json(v);
}

// "/" as "\/": outside strings a JSON text holds no slash, so every one
// belongs to a key or a value.
std::string escape_slashes(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    // A JSON parser reads an escaped slash as a plain one, so the value is unchanged. The input
    // must come straight from `dump()`, which leaves slashes bare; text escaped before would get a
    // second backslash and change its meaning.
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

// The characters are compared directly, without the locale or `std::isspace`, so the bytes of a
// multi-byte UTF-8 character never count as a separator.
bool is_class_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only A to Z change; bytes of multi-byte characters pass through untouched, so the length stays
// the same.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The kinds listed here are those the bounds walk asks for an outline. Anything else, a group for
// example, adds to the box only through its children.
bool has_shape_geometry(const Node& node) {
  switch (node.tag) {
    case svgscene::ElementKind::path:
    case svgscene::ElementKind::rect:
    case svgscene::ElementKind::circle:
    case svgscene::ElementKind::ellipse:
    case svgscene::ElementKind::line:
    case svgscene::ElementKind::polyline:
    case svgscene::ElementKind::polygon:
      return true;
    default:
      return false;
  }
}

// All four corners are mapped because a rotation moves the extremes. A unit square turned by 45
// degrees about its corner at the origin has two opposite corners at x = 0, so those two alone
// would give a box without width. The result encloses the mapped box and can be larger than the
// shape itself.
void add_mapped_box(const svgscene::Rect& box, const svgscene::Mat3& m, svgscene::Rect& out) {
  out.add_point(svgscene::map_point(m, {box.xmin, box.ymin}));
  out.add_point(svgscene::map_point(m, {box.xmax, box.ymin}));
  out.add_point(svgscene::map_point(m, {box.xmax, box.ymax}));
  out.add_point(svgscene::map_point(m, {box.xmin, box.ymax}));
}

// Gathers the box of one markup text in `out`. `visits` is shared by the whole walk while `depth`
// belongs to each branch, so a new instance is needed for every measurement. `scene` serves only
// to resolve `use` references; the elements walked first come from the parsed markup.
struct BoundsWalk {
  const svgscene::Scene& scene;
  svgscene::Rect out;
  std::size_t visits = 0;

  void walk(const Node& node, const svgscene::Mat3& parent, int depth) {
    if (depth > kMarkupBoundsMaxDepth || !node.is_element()) return;
    // Past the limit every further call returns at once, and `out` keeps what was gathered up to
    // then.
    if (++visits > kMarkupBoundsMaxVisits) return;
    const svgscene::Mat3 m = svgscene::mat_mul(parent, svgscene::node_transform(node));
    if (lower_ascii(svgscene::local_name(node.name)) == "use") {
      // The "x" and "y" of a `use` act as a translation inside its own transform. With a scale of
      // 2 and x = 10, the origin of the referenced art moves to 10 first and ends up at 20.
      const svgscene::Mat3 t{1, 0, 0, 1, svgscene::attr_number(node, "x", 0), svgscene::attr_number(node, "y", 0)};
      const svgscene::Mat3 u = svgscene::mat_mul(m, t);
      const double w = svgscene::attr_number(node, "width", 0);
      const double h = svgscene::attr_number(node, "height", 0);
      // When both sizes are given, the rectangle they span stands for the art and the reference is
      // not followed. With only one of them above 0 the walk goes on to the referenced element.
      if (w > 0 && h > 0) {
        add_mapped_box(svgscene::Rect{0, 0, w, h}, u, out);
        return;
      }
      const auto& ref = svgscene::href(node);
      // Only references within the document, "#" followed by an id, can be followed. The length
      // test also rules out an empty text before its first character is read.
      if (ref.size() < 2 || ref[0] != '#') return;
      const std::uint64_t nid = norv_nid_for_id(scene.root(), std::string_view(ref).substr(1));
      const Node* target = nid == 0 ? nullptr : svgscene::find_node(scene.root(), nid);
      if (target == nullptr) return;
      const std::string name = lower_ascii(svgscene::local_name(target->name));
      // The content of a symbol or nested svg is walked directly, other targets as elements with
      // their own transform. Both ways raise the depth, which is what ends a `use` that leads back
      // to itself.
      if (name == "symbol" || name == "svg") {
        for (const Node& child : target->children) walk(child, u, depth + 1);
      } else {
        walk(*target, u, depth + 1);
      }
      return;
    }
    // The geometry is measured in the shape's own coordinates and then mapped by `m`, which
    // already includes the element's transform. Empty outlines are left out so that their box does
    // not distort the total.
    if (has_shape_geometry(node)) {
      const svgscene::Rect box = svgscene::path_bbox(svgscene::shape_path_data(node));
      if (!box.empty()) add_mapped_box(box, m, out);
    }
    for (const Node& child : node.children) walk(child, m, depth + 1);
  }
};

// The paint the stamps take: the object's own fill and stroke, else the
// current shape paint.
svgscene::BrushPaint stamp_paint(const Node& node, const std::string& fill, const std::string& stroke) {
  svgscene::BrushPaint paint = svgscene::brush_paint_of(node);
  // Fill and stroke fall back separately: an object that has a fill but no stroke value keeps its
  // fill and takes only the stroke from the current shape paint.
  if (paint.fill.empty()) paint.fill = fill;
  if (paint.stroke.empty()) paint.stroke = stroke;
  return paint;
}

// A re-stamped stroke keeps every attribute of the old group but its id
// (which travels through the description), class, style, key and brush
// attributes.
void norv_copy_brush_group_attrs(const Node& old_group, Node& new_group) {
  for (const svgscene::Attr& a : old_group.attrs) {
    if (!a.has_value) continue;
    const std::string_view local = svgscene::local_name(a.name);
    if (local == "id" || local == "class" || local == "style" || local == kNidAttr ||
        local.starts_with("data-norv-brush-"))
      continue;
    // An attribute the new group already has is overwritten rather than added again, since an
    // element may not carry the same attribute twice. The old group's value wins. The match uses
    // the full name with its prefix, while the exclusions above look at the local name alone.
    const auto same = std::find_if(new_group.attrs.begin(), new_group.attrs.end(),
                                   [&](const svgscene::Attr& b) { return b.name == a.name; });
    if (same != new_group.attrs.end()) {
      same->value = a.value;
      same->has_value = true;
      same->dirty = true;
      same->clear_raw();
    } else {
      new_group.attrs.push_back(svgscene::new_attr(a.name, a.value));
    }
  }
}

// The brush definition a palette JSON gives, with its id.
struct ParsedBrush {
  svgscene::BrushDef def;
  std::string id;
  svgscene::Rect art;  // art box, not empty
  std::string stored;  // the stored definition
};

// Reads a palette definition completely before anything is edited. None means the text is no JSON
// object, has no markup, or describes art without a usable box. Keys missing from the JSON leave
// the defaults of `BrushDef` in place.
std::optional<ParsedBrush> parse_brush_for_apply(const svgscene::Scene& scene, const std::string& text) {
  const std::optional<json> object = norv_parse_json_object(text);
  if (!object) return std::nullopt;
  const std::optional<std::string> markup = norv_json_nonempty_string(*object, "markup");
  if (!markup) return std::nullopt;
  ParsedBrush brush;
  brush.def.markup = *markup;
  read_number_member(*object, "spacing", brush.def.spacing);
  read_number_member(*object, "scale", brush.def.scale);
  if (const json* follow = member(*object, "follow")) {
    if (follow->is_boolean()) brush.def.follow = follow->get<bool>();
    else if (follow->is_number()) brush.def.follow = follow->get<double>() != 0;
  }
  norv_parse_brush_def(*object, brush.def);
  brush.id = string_or_empty(*object, "id");
  // The box measured from the markup takes precedence over the one written in the JSON, which
  // serves only when the markup has no geometry to measure, as with art made of text alone.
  brush.art = norv_markup_bounds(scene, *markup);
  if (brush.art.empty()) brush.art = norv_json_art_box(*object);
  if (brush.art.empty()) return std::nullopt;
  if (brush.art.xmax - brush.art.xmin <= 0 && brush.art.ymax - brush.art.ymin <= 0) return std::nullopt;
  // This has to come after the box is settled, because the stored text carries that box in place
  // of the one the palette sent.
  brush.stored = norv_def_json_with_box(text, brush.art);
  return brush;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared definition helpers
// ---------------------------------------------------------------------------

std::optional<json> norv_parse_json_object(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // With exceptions turned off, malformed text comes back as a discarded value instead of a thrown
  // error, which the next line tests for.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::optional<std::string> norv_json_nonempty_string(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  const std::string& s = v->get_ref<const std::string&>();
  if (s.empty()) return std::nullopt;
  return s;
}

void norv_parse_brush_def(const json& object, svgscene::BrushDef& def) {
  if (!object.is_object()) return;
  if (const json* list = member(object, "markups"); list != nullptr && list->is_array()) {
    for (const json& item : *list)
      if (item.is_string() && !item.get_ref<const std::string&>().empty())
        def.markups.push_back(item.get<std::string>());
  }
  // An empty or missing text leaves the mode already in `def`, so the parser for the names is
  // never asked about an empty one. The same holds for "cycle" and "rot_style".
  if (const std::string s = string_or_empty(object, "space_type"); !s.empty())
    def.spaceType = svgscene::parse_space_type(s);
  double v = 0;
  if (read_number_member(object, "count", v)) def.count = truncated_int32(v);
  read_number_member(object, "adjust_fit", def.adjustFit);
  if (const std::string s = string_or_empty(object, "cycle"); !s.empty())
    def.cycleMode = svgscene::parse_cycle_mode(s);
  read_number_member(object, "fade_start", def.fadeStart);
  read_number_member(object, "fade_end", def.fadeEnd);
  if (const std::string s = string_or_empty(object, "rot_style"); !s.empty())
    def.rotStyle = svgscene::parse_rot_style(s);
  read_number_member(object, "rot_step", def.rotStep);
  read_number_member(object, "rot_jitter", def.rotJitter);
  read_number_member(object, "rot_center_x", def.rotCenterX);
  read_number_member(object, "rot_center_y", def.rotCenterY);
  read_number_member(object, "offset_jitter", def.offsetJitter);
  read_number_member(object, "scale_jitter", def.scaleJitter);
  read_number_member(object, "opacity_jitter", def.opacityJitter);
  read_number_member(object, "size_velocity", def.sizeVelocity);
  read_number_member(object, "opacity_velocity", def.opacityVelocity);
  read_number_member(object, "spacing_velocity", def.spacingVelocity);
  // The seed is reduced modulo 2 to the power of 32, so 4294967301 becomes 5, and the cast drops a
  // fraction, so 7.9 becomes 7. Taking off whole multiples keeps the value in range for the cast.
  // Negative or infinite numbers leave the seed as it was.
  if (read_number_member(object, "seed", v) && std::isfinite(v) && v >= 0) {
    constexpr double kWrap = 4294967296.0;
    def.seed = static_cast<std::uint32_t>(v - std::trunc(v / kWrap) * kWrap);
  }
}

svgscene::Rect norv_json_art_box(const json& object) {
  double w = 0, h = 0, x = 0, y = 0;
  if (!read_number_member(object, "w", w) || !read_number_member(object, "h", h)) return {};
  if (!(w > 0) && !(h > 0)) return {};
  read_number_member(object, "x", x);
  read_number_member(object, "y", y);
  svgscene::Rect box;
  // Two opposite corners are added, so a negative size still gives an ordered box: x = 2, y = 3, w
  // = 10, h = -4 spans 2 to 12 across and -1 to 3 down.
  box.add_xy(x, y);
  box.add_xy(x + w, y + h);
  return box;
}

svgscene::Rect norv_markup_bounds(const svgscene::Scene& scene, std::string_view markup) {
  if (markup.empty()) return {};
  // The markup may hold several sibling elements, which alone would not form a document. The
  // wrapper gives them one root and the SVG namespace; its own element is skipped below and adds
  // nothing to the box.
  std::string wrapped = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  wrapped.append(markup);
  wrapped += "</svg>";
  const svgscene::Document doc = svgscene::parse_document(wrapped);
  // One walk serves all top-level elements, so the visit limit applies to the markup as a whole
  // and not to each element.
  BoundsWalk walk{scene, {}, 0};
  for (const Node& top : doc.root.children) {
    if (!top.is_element() || svgscene::local_name(top.name) != "svg") continue;
    for (const Node& child : top.children) walk.walk(child, svgscene::Mat3{}, 0);
  }
  return walk.out;
}

std::string norv_def_json_with_box(std::string_view text, const svgscene::Rect& box) {
  try {
    std::optional<json> object = norv_parse_json_object(text);
    if (!object) return {};
    if (!box.empty()) {
      (*object)["x"] = json_number(box.xmin);
      (*object)["y"] = json_number(box.ymin);
      (*object)["w"] = json_number(box.xmax - box.xmin);
      (*object)["h"] = json_number(box.ymax - box.ymin);
    }
    // nlohmann::json keeps object members sorted by key.
    return escape_slashes(object->dump());
  } catch (...) {
    kb::log_caught_failure("brush definition JSON");
    return {};
  }
}

std::optional<std::string> norv_definition_json(const svgscene::Scene& scene,
                                                 const std::vector<std::uint64_t>& nids) {
  std::string markup;
  json markups = json::array();
  svgscene::Rect box;
  for (const std::uint64_t nid : nids) {
    const Node* node = svgscene::find_node(scene.root(), nid);
    if (node == nullptr) continue;
    // Serializing works on a copy because the node keys must be stripped from the text but have to
    // stay on the scene's node.
    Node copy = *node;
    norv_strip_nid_attrs(copy);
    const std::string text = svgscene::serialize_node(copy);
    if (!text.empty()) {
      markup += text;
      markups.push_back(text);
    }
  }
  if (markup.empty()) return std::nullopt;
  // The bounds come from the nodes in the scene, not from the stripped copies, since a world
  // position depends on the ancestors' transforms, which the copies no longer have.
  for (const std::uint64_t nid : nids) {
    if (const Node* node = svgscene::find_node(scene.root(), nid)) box.add_rect(norv_subtree_world_bounds(scene, *node));
  }
  if (box.empty()) box = norv_markup_bounds(scene, markup);
  // The references are collected from the joined markup in one call, so the byte limit covers the
  // definitions of all the nodes together.
  const std::string defs = svgscene::collect_referenced_defs(scene.root(), markup, kNorvDefsByteLimit);
  // The ordered variant writes the keys in the order they are set here, unlike the plain `json` in
  // `norv_def_json_with_box`, which sorts them.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["markup"] = markup;
  out["markups"] = markups;
  out["defs"] = defs;
  const bool has_box = !box.empty();
  out["x"] = json_number(has_box ? box.xmin : 0);
  out["y"] = json_number(has_box ? box.ymin : 0);
  out["w"] = json_number(has_box ? box.xmax - box.xmin : 0);
  out["h"] = json_number(has_box ? box.ymax - box.ymin : 0);
  out["count"] = nids.size();
  try {
    return out.dump();
  } catch (...) {
    kb::log_caught_failure("definition JSON of the selection");  // text that is not UTF-8
    return std::nullopt;
  }
}

bool norv_has_class_token(const Node& node, std::string_view token) {
  const auto& value = svgscene::get_attr(node, "class");
  if (value.empty() || token.empty()) return false;
  // A hit inside a longer word must not end the search, so it resumes one character further on.
  // For "pen" in "pencil pen", the hit at 0 fails because "c" follows, and the hit at 7 succeeds
  // because it ends with the text.
  for (std::size_t at = value.find(token); at != std::string::npos; at = value.find(token, at + 1)) {
    const bool starts = at == 0 || is_class_space(value[at - 1]);
    const std::size_t end = at + token.size();
    const bool ends = end == value.size() || is_class_space(value[end]);
    if (starts && ends) return true;
  }
  return false;
}

bool norv_is_brush_stroke(const Node& node, svgscene::BrushSpineInfo& info) {
  // The class is tested before the spine, so the brush data is read only from a marked element.
  // Callers should use `info` only when the result is true.
  return node.is_element() && norv_has_class_token(node, svgscene::brush_stroke_class) &&
         svgscene::spine_brush_info(node, info);
}

// ---------------------------------------------------------------------------
// The active brush
// ---------------------------------------------------------------------------

void NorvSkiaModel::setActiveBrushJSON(const std::optional<std::string>& text) {
  // The reset comes before any reading, so passing none, or a text that cannot be used, leaves no
  // active brush instead of the previous one.
  _st->brush.markup.clear();
  _st->brush.id.clear();
  _st->brush.json.clear();
  _st->brush.spacing = 0;
  _st->brush.scale = 1;
  _st->brush.follow = true;
  _st->brush.bboxHint = svgscene::Rect{};
  _st->brush.def = svgscene::BrushDef{};
  if (!text) return;
  no_throw_void([&] {
    const std::optional<json> object = norv_parse_json_object(*text);
    if (!object) return;
    const std::optional<std::string> markup = norv_json_nonempty_string(*object, "markup");
    if (!markup) return;
    svgscene::BrushDef def;
    def.markup = *markup;
    double spacing = 0, scale = 1;
    read_number_member(*object, "spacing", spacing);
    read_number_member(*object, "scale", scale);
    bool follow = true;
    if (const json* f = member(*object, "follow")) {
      if (f->is_boolean()) follow = f->get<bool>();
      else if (f->is_number()) follow = f->get<double>() != 0;
    }
    // Spacing, scale and follow are kept twice, here and as separate fields of the active brush.
    // Both copies must be set from the same values.
    def.spacing = spacing;
    def.scale = scale;
    def.follow = follow;
    norv_parse_brush_def(*object, def);
    // The hint is taken from the JSON alone and may stay empty; unlike when a brush is applied,
    // the markup is not measured here.
    const svgscene::Rect hint = norv_json_art_box(*object);
    // Installed only once everything was read, so a failure leaves no half
    // brush behind.
    _st->brush.markup = *markup;
    _st->brush.json = *text;
    _st->brush.id = string_or_empty(*object, "id");
    _st->brush.spacing = spacing;
    _st->brush.scale = scale;
    _st->brush.follow = follow;
    _st->brush.bboxHint = hint;
    _st->brush.def = std::move(def);
  });
}

// ---------------------------------------------------------------------------
// Definitions
// ---------------------------------------------------------------------------

std::optional<std::string> NorvSkiaModel::masterDefineBrushJSON(const Keys& keys) const {
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    NodeIds nids = norv_nids_from_keys(*_st->doc.master, keys);
    // The selection steps in whenever the keys lead to no node, which includes keys that were
    // given but no longer exist. Nothing is edited, so `beginEdit` is not called.
    if (nids.empty()) nids = _st->doc.master->selection_;
    if (nids.empty()) return std::nullopt;
    return norv_definition_json(*_st->doc.master, nids);
  });
}

std::optional<std::string> NorvSkiaModel::masterDefsMarkupForMarkup(const std::optional<std::string>& markup) const {
  if (!markup || markup->empty()) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    std::string defs = svgscene::collect_referenced_defs(_st->doc.master->root(), *markup, kNorvDefsByteLimit);
    if (defs.empty()) return std::nullopt;
    return norv_text_result(std::move(defs));
  });
}

// ---------------------------------------------------------------------------
// Brush application
// ---------------------------------------------------------------------------

std::optional<Keys> NorvSkiaModel::masterApplyBrushToSelection(const Keys& keys,
                                                               const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return no_throw(std::optional<Keys>{}, [&]() -> std::optional<Keys> {
    if (_st->doc.master == nullptr) return std::nullopt;
    // The brush is read before `beginEdit`, so an unusable definition is refused without touching
    // an open preview.
    const std::optional<ParsedBrush> brush = parse_brush_for_apply(*_st->doc.master, *text);
    if (!brush) return std::nullopt;
    // Keys are checked on the committed scene before an open preview ends.
    if (norv_nids_from_keys(*_st->doc.master, keys).empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    // The keys are resolved again because `beginEdit` may have rolled a preview back, and node ids
    // found before that need not fit the scene it returns.
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    // The tile is given as origin and size, not as two corners: art from 2 to 12 across yields x =
    // 2 and a width of 10.
    const svgscene::BrushBBox tile{brush->art.xmin, brush->art.ymin, brush->art.xmax - brush->art.xmin,
                                   brush->art.ymax - brush->art.ymin};
    const svgscene::IdGenerator next_id = norv_id_generator(*scene);
    NodeIds results;
    for (const std::uint64_t nid : nids) {
      // The node is looked up afresh in each round, since the insertions and removals of earlier
      // rounds change the tree and can invalidate pointers into it.
      const Node* node = svgscene::find_node(scene->root(), nid);
      if (node == nullptr || !node->is_element()) continue;
      svgscene::BrushSpineInfo old;
      const bool restamp = norv_is_brush_stroke(*node, old);
      // An existing brush stroke is rebuilt from the spine it stores, not from its stamped art.
      // For any other object its own outline becomes the spine.
      const std::string spine = restamp ? old.spine : svgscene::node_path_d(*node);
      if (spine.empty()) continue;
      const std::unique_ptr<svgscene::ArcSampler> sampler = svgscene::resample_spine(spine);
      if (!sampler) continue;
      std::uint64_t parent = 0;
      std::size_t index = 0;
      if (!svgscene::find_parent_nid(scene->root(), nid, parent, index)) continue;
      const svgscene::BrushSpineInfo info{spine, brush->id, brush->stored, restamp ? old.id : std::string()};
      const svgscene::BrushPaint paint = stamp_paint(*node, _st->paint.shapeFill, _st->paint.shapeStroke);
      // The group is built before the transaction opens, so an object whose art cannot be stamped
      // is skipped without leaving an undo step.
      svgscene::BrushStrokeGroup built =
          svgscene::build_brush_stroke(*sampler, tile, brush->def, next_id, &info, nullptr, &paint);
      if (!built.ok) continue;
      // The spine is in the object's own coordinates, so the group needs the object's transform to
      // stay in place. A re-stamped group receives it along with the other copied attributes.
      if (restamp) {
        norv_copy_brush_group_attrs(*node, built.group);
      } else if (const auto& transform = svgscene::get_attr(*node, "transform"); !transform.empty()) {
        norv_set_node_attr(built.group, "transform", transform);
      }
      svgscene::Transaction tx(*scene, "Apply Brush");
      // The group goes in at the object's index, and the object is then removed by id, so the
      // stroke takes over its place in the stacking order. `node` must not be used after this
      // line, because the insertion can move the tree's nodes.
      const std::uint64_t group = tx.insertNode(parent, index, std::move(built.group));
      if (group == 0) {
        tx.rollback();
        continue;
      }
      tx.removeNode(nid);
      tx.setSelection({group});
      tx.commit();
      results.push_back(group);
    }
    // Objects that had to be skipped do not fail the call; only a run in which nothing was stamped
    // returns none. The keys returned are those of the new groups, as the treated objects are
    // gone.
    if (results.empty()) return std::nullopt;
    return norv_keys_from_nids(*scene, results);
  });
}

std::optional<Keys> NorvSkiaModel::masterUpdateBrushOnSelection(const Keys& keys,
                                                                const std::optional<std::string>& text) {
  if (!text || text->empty() || keys.empty()) return std::nullopt;
  return no_throw(std::optional<Keys>{}, [&]() -> std::optional<Keys> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const std::optional<json> object = norv_parse_json_object(*text);
    if (!object) return std::nullopt;
    const std::optional<std::string> id = norv_json_nonempty_string(*object, "id");
    if (!id) return std::nullopt;
    Keys kept;
    for (const std::string& key : keys) {
      if (key.empty()) continue;
      const std::uint64_t nid = norv_nid_for_key(_st->doc.master->root(), key);
      const Node* node = nid == 0 ? nullptr : svgscene::find_node(_st->doc.master->root(), nid);
      svgscene::BrushSpineInfo info;
      // Without this filter, `masterApplyBrushToSelection` would also put the brush on plain
      // objects and on strokes made with another brush.
      if (node != nullptr && norv_is_brush_stroke(*node, info) && info.brushId == *id) kept.push_back(key);
    }
    if (kept.empty()) return std::nullopt;
    // The keys are passed on rather than node ids, because the call resolves them itself once its
    // edit has begun. It also needs "markup" in the text, so a definition with only an id ends in
    // none.
    return masterApplyBrushToSelection(kept, text);
  });
}

std::optional<Keys> NorvSkiaModel::masterRemoveBrushFromSelection(const Keys& keys) {
  return no_throw(std::optional<Keys>{}, [&]() -> std::optional<Keys> {
    if (_st->doc.master == nullptr || norv_nids_from_keys(*_st->doc.master, keys).empty()) return std::nullopt;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    svgscene::StrokePaint paint;
    paint.stroke = _st->paint.shapeStroke;
    paint.fill = _st->paint.shapeFill;
    // Without a current stroke width the width handed to `remove_brush` is 1.
    paint.width = _st->paint.shapeStrokeWidth.value_or(1.0);
    paint.strokeOpacity = 1;
    paint.opacity = 1;
    const svgscene::IdGenerator next_id = norv_id_generator(*scene);
    NodeIds results;
    for (const std::uint64_t nid : nids) {
      const Node* node = svgscene::find_node(scene->root(), nid);
      svgscene::BrushSpineInfo info;
      // Objects among the keys that are not brush strokes are passed over, so a mixed selection
      // loses its brushes and keeps the rest as it is.
      if (node == nullptr || !norv_is_brush_stroke(*node, info)) continue;
      std::uint64_t parent = 0;
      std::size_t index = 0;
      if (!svgscene::find_parent_nid(scene->root(), nid, parent, index)) continue;
      std::vector<svgscene::AttrPair> extra;
      // The spine is in the group's coordinates, so the group's transform is handed along for the
      // path that replaces it.
      if (const auto& transform = svgscene::get_attr(*node, "transform"); !transform.empty())
        extra.emplace_back("transform", transform);
      const svgscene::RemoveBrushResult removed =
          svgscene::remove_brush(*scene, parent, index, nid, info, paint, next_id, true, extra, "Remove Brush");
      // Only a removal that also reports a node counts as a result, so the keys returned below
      // never stem from id 0.
      if (removed.ok && removed.nid != 0) results.push_back(removed.nid);
    }
    if (results.empty()) return std::nullopt;
    return norv_keys_from_nids(*scene, results);
  });
}

}  // namespace vectormodel
