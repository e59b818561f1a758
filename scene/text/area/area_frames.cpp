/*
 * Ties area text elements in the scene tree to the line layout. The reading functions turn
 * attributes into layout input: wrap targets become obstacle rectangles in the element's own
 * space, and next-links become an ordered list of frames. The writing functions record their edits
 * in a Transaction: a resize sets the frame and shape attributes and then has the editor reflow,
 * while a thread reflow gathers its input first, lays it out once and then replaces the children
 * of the frames. Links are id attributes resolved at the time of use, so a dangling one is skipped
 * or ends the walk.
 */
#include "scene/text/area/area_frames.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/core/scene.h"
#include "scene/text/area/area_lines.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

namespace {

// Compares the local name, so a prefixed element such as "svg:defs" is meant to match as well.
bool skipped_container(const Node& n) {
  const std::string_view ln = local_name(n.name);
  return ln == "defs" || ln == "title" || ln == "metadata" || ln == "desc";
}

// Collects the ids before removing anything, because a removal changes the child list that the
// loop would otherwise be walking.
void remove_all_children(Transaction& tx, Scene& scene, std::uint64_t id) {
  const Node* n = find_node(std::as_const(scene).root(), id);
  if (!n) return;
  std::vector<std::uint64_t> ids;
  for (const Node& c : n->children) ids.push_back(c.nid);
  for (const std::uint64_t c : ids) tx.removeNode(c);
}

// Inserts a detached line. Inserting records no namespace declaration, so a
// line holding a swatch-linked run ("se:fill-swatch") has that attribute set
// once more to its own value, which declares the prefix on the root when it
// is missing.
void insert_line(Transaction& tx, Scene& scene, std::uint64_t parent, std::uint64_t index, Node line) {
  const std::uint64_t id = tx.insertNode(parent, index, std::move(line));
  // An id of 0 means there is no inserted node to look up, and the attribute step is then left
  // out.
  const Node* inserted = id ? find_node(std::as_const(scene).root(), id) : nullptr;
  if (!inserted) return;
  std::uint64_t owner = 0;
  std::string name, value;
  walk_preorder(*inserted, [&](const Node& n, std::size_t) {
    if (owner) return false;
    for (const Attr& a : n.attrs) {
      if (a.name.compare(0, 3, "se:") == 0) {
        owner = n.nid;
        name = a.name;
        value = a.value;
        return false;
      }
    }
    return true;
  });
  if (owner) tx.setAttr(owner, name, value);
}

}  // namespace

const Node* editor_node(const TextEditor& editor, std::uint64_t id) {
  return editor.scene_ && id ? find_node(std::as_const(*editor.scene_).root(), id) : nullptr;
}

const Node* scene_node(const Scene& scene, std::uint64_t nid) { return nid ? find_node(scene.root(), nid) : nullptr; }

std::string normalize_id_ref(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Only one '#' goes, and only after the blanks: " #a " gives "a", while "##a" gives "#a".
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return std::string(text);
}

void accumulate_geometry_bbox(const Node& node, const Mat3& matrix, Rect& box) {
  // Explicit stack: documents can nest deeper than the call stack allows.
  std::vector<std::pair<const Node*, Mat3>> stack{{&node, matrix}};
  while (!stack.empty()) {
    auto [n, m] = stack.back();
    stack.pop_back();
    if (!n->is_element() || skipped_container(*n)) continue;
    PathData pd = shape_path_data(*n);
    // A path element for which the shape conversion gave no segments is read from its "d"
    // attribute instead.
    if (pd.segs.empty() && local_name(n->name) == "path") pd = parse_path_data(get_attr(*n, "d"));
    if (!pd.segs.empty()) {
      if (!is_identity(m)) transform_path(pd, m);
      const Rect r = path_bbox(pd);
      if (!r.empty()) box.add_rect(r);
    }
    // Pushed in reverse so children are visited in document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
      // A node's own transform is multiplied in when it is pushed, not when it is popped. The
      // transform of the starting node is therefore never applied here; the caller's matrix must
      // already contain it.
      stack.push_back({&*it, mat_mul(m, node_transform(*it))});
    }
  }
}

std::vector<AreaObstacle> wrapObstacles(const TextEditor& editor, std::uint64_t element_id) {
  std::vector<AreaObstacle> out;
  const Node* el = editor_node(editor, element_id);
  if (!el) return out;
  const std::string targets = get_attr(*el, "data-norv-wrap-targets");
  if (targets.empty()) return out;
  double offset = attr_number(*el, "data-norv-wrap-offset", 0);
  // Written as a negated test so that NaN, which fails every comparison, also ends up as 0.
  if (!(offset > 0) || !std::isfinite(offset)) offset = 0;
  const std::string shape_id = normalize_id_ref(get_attr(*el, "data-norv-area-shape"));

  const Node& root = std::as_const(*editor.scene_).root();
  const Mat3 m = accumulated_transform(root, element_id);
  const double det = m.a * m.d - m.b * m.c;
  // An element scaled to almost nothing has no usable inverse, so world boxes cannot be brought
  // into its space and it gets no obstacles.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return out;
  const std::optional<Mat3> inv = invert_matrix(m);
  if (!inv) return out;

  std::size_t p = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; };
  while (p < targets.size()) {
    while (p < targets.size() && separator(targets[p])) ++p;
    const std::size_t b = p;
    while (p < targets.size() && !separator(targets[p])) ++p;
    if (b == p) continue;
    const std::string ref = normalize_id_ref(std::string_view(targets).substr(b, p - b));
    if (ref.empty() || ref == shape_id) continue;
    const std::uint64_t id = editor.findByAttrId(ref);
    if (!id || id == element_id) continue;
    const Node* target = find_node(root, id);
    if (!target || !target->is_element()) continue;

    Rect box;
    accumulate_geometry_bbox(*target, accumulated_transform(root, id), box);
    if (box.empty()) continue;
    Rect local;
    // All four corners are mapped, since under rotation any of them can become an extreme. A 10 by
    // 10 box turned by 45 degrees gives a local box about 14.14 wide.
    for (const Point c : {Point{box.xmin, box.ymin}, Point{box.xmax, box.ymin}, Point{box.xmax, box.ymax},
                          Point{box.xmin, box.ymax}}) {
      local.add_point(map_point(*inv, c));
    }
    if (!std::isfinite(local.xmin) || !std::isfinite(local.ymin) || !std::isfinite(local.xmax) ||
        !std::isfinite(local.ymax)) {
      continue;
    }
    // The offset is added on both sides: a local span of 10 to 30 with offset 5 gives x 5 and
    // width 30, so it ends at 35.
    AreaObstacle o{local.xmin - offset, local.ymin - offset, local.xmax - local.xmin + 2 * offset,
                   local.ymax - local.ymin + 2 * offset};
    if (o.width > 0 && o.height > 0) out.push_back(o);
  }
  return out;
}

std::vector<std::uint64_t> area_thread_frames(const TextEditor& editor, std::uint64_t head) {
  std::vector<std::uint64_t> ids;
  std::set<std::uint64_t> seen;
  for (std::uint64_t id = head; id != 0;) {
    // An id met before means the links form a cycle; stopping here keeps each frame in the list
    // once.
    if (!seen.insert(id).second) break;
    const Node* f = editor_node(editor, id);
    if (!f || !find_attr(*f, "data-norv-area")) break;
    ids.push_back(id);
    const auto& next = get_attr(*f, "data-norv-thread-next");
    id = next.empty() ? 0 : editor.findByAttrId(next);
  }
  return ids;
}

void resizeArea(TextEditor& editor, double x, double y, double width, double height) {
  if (!editor.editable_ || !editor.area_ || !editor.areaMeasure_) return;
  const Node* el = editor_node(editor, editor.elementId_);
  if (!el) return;
  // Copied into a string before the edits begin, so the link does not depend on the node staying
  // unchanged.
  const std::string shape = get_attr(*el, "data-norv-area-shape");
  Transaction& tx = editor.ensureSession();
  width = std::max(width, 1.0);
  height = std::max(height, 1.0);
  tx.setAttr(editor.elementId_, "x", format_style_number(x));
  tx.setAttr(editor.elementId_, "y", format_style_number(y));
  tx.setAttr(editor.elementId_, "data-norv-area", format_style_number(width) + "," + format_style_number(height));
  if (!shape.empty()) {
    if (const std::uint64_t sid = editor.findByAttrId(shape); sid && editor_node(editor, sid)) {
      // Half a unit is left free on each side: x 10 with width 100 gives a shape from 10.5 to
      // 109.5. The shape's size is also held at 1 or more, so for frames narrower than 2 the
      // margin shrinks or disappears.
      tx.setAttr(sid, "x", format_style_number(x + 0.5));
      tx.setAttr(sid, "y", format_style_number(y + 0.5));
      tx.setAttr(sid, "width", format_style_number(std::max(width - 1, 1.0)));
      tx.setAttr(sid, "height", format_style_number(std::max(height - 1, 1.0)));
    }
  }
  // Must come after the attribute edits, so that the reflow runs with the new frame already
  // recorded.
  editor.reflowArea();
}

bool resizeAreaInPreview(TextEditor& editor, Transaction& preview, double x, double y, double width, double height) {
  if (!editor.editable_ || !editor.area_ || !editor.areaMeasure_ || editor.session_) return false;
  // Lends the caller's transaction to the editor as its session, so that resizeArea can run
  // unchanged and its edits land in the preview. The check above guarantees that no session of the
  // editor is overwritten.
  editor.session_.emplace(std::move(preview));
  resizeArea(editor, x, y, width, height);
  preview = std::move(*editor.session_);
  // The slot has to be emptied again: a session left in it would make the next preview call return
  // false.
  editor.session_.reset();
  return true;
}

void reflowThread(TextEditor& editor, std::uint64_t head, Transaction& tx) {
  if (!editor.areaMeasure_ || !editor.scene_) return;
  const std::vector<std::uint64_t> ids = area_thread_frames(editor, head);
  if (ids.empty()) return;
  std::vector<AreaFrame> frames;
  std::vector<AreaAttrs> attrs;
  for (const std::uint64_t id : ids) {
    // Rectangles and attributes of all frames are read before the first edit, so the layout sees
    // one consistent state of the thread.
    frames.push_back(area_frame_rect(editor, id));
    attrs.push_back(area_layout_attrs(editor, id));
  }
  const Node* h = editor_node(editor, head);
  const std::string text = decode_entities(get_attr(*h, "data-norv-text"));
  const AreaThreadLayout laid = layout_area_thread(text, frames, attrs, editor.areaMeasure_, nullptr);

  std::vector<CharStyleRun> runs;
  if (const auto& cs = get_attr(*h, "data-norv-charstyles"); !cs.empty()) runs = parse_char_style_runs(cs);
  double font_size = attr_number(*h, "font-size", 16);
  if (!(font_size > 0)) font_size = 16;

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint64_t id = ids[i];
    remove_all_children(tx, *editor.scene_, id);
    // Stores everything still unplaced when this frame was reached, not just what it shows. If the
    // head consumes 8 bytes of "one two three", the head keeps the full text and the second frame
    // stores "three". The text was decoded for layout, so it is escaped again here.
    tx.setAttr(id, "data-norv-text", i < laid.frames.size() ? escape_xml_text(laid.frames[i].text) : std::string());
    // Style runs are read from the head and applied to its lines only, so an attribute left on a
    // later frame, or an empty one on the head, is removed.
    if (i > 0 || runs.empty()) {
      if (const Node* f = editor_node(editor, id); f && find_attr(*f, "data-norv-charstyles")) {
        tx.setAttr(id, "data-norv-charstyles", std::nullopt);
      }
    }
    if (i >= laid.frames.size()) continue;
    std::uint64_t index = 0;
    for (const AreaLine& line : laid.frames[i].lines) {
      Node n = i > 0 || runs.empty() ? line_tspan(line, escape_xml_text(line.text))
                                     : styled_line_from_runs(text, line, runs, font_size);
      insert_line(tx, *editor.scene_, id, index++, std::move(n));
    }
  }
  // The old child nodes are gone, so the editor must not keep referring to one of them.
  editor.childId_ = 0;
  editor.childIndex_ = 0;
}

}  // namespace svgscene
