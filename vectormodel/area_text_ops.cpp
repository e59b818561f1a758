// Area text through the master model: a frame rect dragged on the canvas
// with the sample text laid out inside it, a new empty frame threaded after
// an existing area text, and threading one existing area text after another.
// The frame and its text are linked both ways by id; the thread itself, its
// layout and its reflow are the text engine's.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/color_value.h"
#include "scene/text/area/area_layout.h"
#include "scene/text/area/thread_ops.h"
#include "scene/text/text_editor.h"
#include "vectormodel/area_measure.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

// Halves away from zero.
std::string num(double v) { return svgscene::format_number_g(v); }

// The frame a drag gives: at least one unit each way, the rect drawn half a
// unit inside so its one-unit stroke lies within the dragged box.
struct FrameGeometry {
  double x = 0, y = 0, w = 1, h = 1;  // as dragged, sides at least 1
  std::string inset;                   // the text's inset, at most 4

  // The corner stays as given and a negative or zero side becomes 1, so a drag up or to the left
  // is not turned round here. The inset is half of what the shorter side has beyond one unit: 5 by
  // 100 gives (5 - 1) * 0.5 = 2, 1 by 1 gives 0, and from a shorter side of 9 on it stays at "4".
  FrameGeometry(double x0, double y0, double width, double height) : x(x0), y(y0) {
    w = std::max(width, 1.0);
    h = std::max(height, 1.0);
    const double g = (std::min(w, h) - 1) * 0.5;
    inset = g < 4 ? num(norv_round2(std::max(g, 0.0))) : "4";
  }
  // These are the clamped sides of the dragged box, not those of the drawn rect, which is one unit
  // smaller each way.
  std::string area() const { return num(norv_round2(w)) + "," + num(norv_round2(h)); }
};

// A box of 100 by 50 at (10, 20) gives a rect at (10.5, 20.5) of 99 by 49, so the outer edge of
// the stroke falls back on the box. A side under 2 still gets a rect side of 1. The rect names its
// text by id, so textId must be the id the text node is really given.
svgscene::Node frame_rect(const FrameGeometry& f, const std::string& frameId, const std::string& textId) {
  return norv_make_element("rect", {{"id", frameId},
                                    {"x", num(norv_round2(f.x + 0.5))},
                                    {"y", num(norv_round2(f.y + 0.5))},
                                    {"width", num(norv_round2(std::max(f.w - 1, 1.0)))},
                                    {"height", num(norv_round2(std::max(f.h - 1, 1.0)))},
                                    {"fill", "none"},
                                    {"fill-opacity", "1"},
                                    {"stroke", "#000000"},
                                    {"stroke-width", "1"},
                                    {"stroke-opacity", "1"},
                                    {"stroke-dasharray", "none"},
                                    {"opacity", "1"},
                                    {"data-norv-area-text", "#" + textId},
                                    {"style", "pointer-events:inherit"}});
}


// The attributes a new threaded frame's text never takes from the text it
// follows: identity, position, geometry, content and links of its own.
bool never_copied(std::string_view name) {
  // Names are compared whole and with case. The caller appends its own x, y, id, shape link,
  // inset, area and text after the copied attributes, so taking one of those off this list would
  // put the name on the element twice. A new attribute that belongs to one text alone has to be
  // added here, or threaded texts inherit it.
  static constexpr std::array<std::string_view, 14> kNames = {
      "id",           "data-norv-nid",     "x",                    "y",
      "transform",    "data-norv-area",    "data-norv-text",       "data-norv-charstyles",
      "data-norv-thread-next", "data-norv-area-shape", "data-norv-inset", "data-norv-wrap-targets",
      "data-norv-wrap-text",   "data-norv-placeholder"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The key of the text of a new frame/text pair.
std::optional<std::string> text_key(svgscene::Scene& scene, std::uint64_t frame, std::uint64_t text) {
  // The frame is passed first, so with two keys back the text's is keys[1]. With a single key back
  // that one is used, and with none the caller gets nullopt.
  const Keys keys = norv_keys_from_nids(scene, {frame, text});
  if (keys.empty()) return std::nullopt;
  return norv_text_result(keys.size() >= 2 ? keys[1] : keys.back());
}

}  // namespace

// Builds the frame and the text as loose nodes, lays the sample text out into tspans, then inserts
// both in one transaction and returns the text's key. Nothing is inserted until both nodes are
// complete, so the early returns leave no half-made pair behind.
std::optional<std::string> NorvSkiaModel::masterCreateAreaTextAtX(double x, double y, double w, double h,
                                                                  bool paragraphEngine,
                                                                  const std::optional<std::string>& layer) {
  // The clamp in FrameGeometry does not catch these: std::max(NaN, 1.0) returns NaN because the
  // comparison is false, and an infinite side passes as well. Either would end up in the written
  // attributes.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    const std::uint64_t layerNid = norv_target_layer(*scene, layer.value_or(""), _st->doc.currentLayer);
    if (layerNid == 0 || svgscene::find_node(scene->root(), layerNid) == nullptr) return std::nullopt;

    // Both ids are drawn before either node is built, because the frame refers to the text and the
    // text to the frame.
    svgscene::IdAllocator ids(*scene);
    const std::string frameId = ids.next();
    const std::string textId = ids.next();
    const FrameGeometry geo(x, y, w, h);
    svgscene::Node frame = frame_rect(geo, frameId, textId);

    // Paint settings that are empty or unset fall back to fixed defaults. The stroke colour is
    // stored on the text although the stroke width below is 0, so it is kept without being drawn.
    const std::string fill = _st->paint.textFill.empty() ? std::string("#000000") : _st->paint.textFill;
    const std::string stroke = _st->paint.textStroke.empty() ? std::string("#000") : _st->paint.textStroke;
    const std::string family = _st->paint.textFontFamily.empty() ? std::string("Helvetica") : _st->paint.textFontFamily;
    const double size = _st->paint.textFontSize.value_or(24);

    // x and y are the dragged corner, without the inset or the frame's half unit. data-norv-text
    // holds the whole sample, while the tspans added below hold the same text as broken into
    // lines.
    AttrPairList attrs = {{"x", num(x)},
                          {"y", num(y)},
                          {"id", textId},
                          {"fill", fill},
                          {"stroke", stroke},
                          {"stroke-width", "0"},
                          {"font-size", num(size)},
                          {"font-family", family},
                          {"text-anchor", "start"},
                          {"xml:space", "preserve"},
                          {"opacity", "1"},
                          {"data-norv-area-shape", "#" + frameId},
                          {"data-norv-inset", geo.inset},
                          {"data-norv-area", geo.area()},
                          {"data-norv-text", norv_sample_text},
                          {"data-norv-align", "l"}};
    if (paragraphEngine) attrs.emplace_back("data-norv-para-engine", "skia");
    svgscene::Node text = norv_make_container("text", attrs);

    // These fields repeat what the attributes above say, so a change to font, size, alignment or
    // inset has to be made in both places; otherwise the first lines would not match the stored
    // attributes. The leading is 1.2 times the size, 28.8 for the default 24. The inset is read
    // back from the text form, so layout uses the rounded value that is stored.
    svgscene::AreaAttrs layout;
    layout.font_family = family;
    layout.font_size = size;
    layout.leading = norv_round2(size * 1.2);
    layout.align = "l";
    layout.valign = "top";
    const svgscene::AreaInset inset = svgscene::area_inset(geo.inset, geo.w, geo.h);
    layout.inset_top = inset.top;
    layout.inset_right = inset.right;
    layout.inset_bottom = inset.bottom;
    layout.inset_left = inset.left;
    layout.para_engine_skia = paragraphEngine;
    const svgscene::AreaFrame box{x, y, geo.w, geo.h};
    const svgscene::AreaReflow reflow =
        svgscene::layout_area_text(norv_sample_text, box, layout, norv_area_measure(), nullptr);
    // An empty line still gets its tspan, just without a text child, so there is one tspan per
    // laid-out line.
    for (const svgscene::AreaLine& line : reflow.lines) {
      AttrPairList lineAttrs = {{"x", num(norv_round2(line.x))}, {"y", num(norv_round2(line.y))}, {"xml:space", "preserve"}};
      if (!line.anchor.empty()) lineAttrs.emplace_back("text-anchor", line.anchor);
      svgscene::Node tspan = norv_make_container("tspan", lineAttrs);
      if (!line.text.empty()) {
        svgscene::Node t;
        t.kind = svgscene::NodeKind::text;
        t.text = norv_xml_escape(line.text);
        tspan.children.push_back(std::move(t));
      }
      text.children.push_back(std::move(tspan));
    }

    // The index is the child count before inserting, so the frame goes to the end of the layer and
    // the text right after it, which paints the text over its frame. The layer was found above and
    // nothing has been inserted since, so the lookup is not tested again.
    const std::uint64_t index = svgscene::find_node(scene->root(), layerNid)->children.size();
    svgscene::Transaction tx(*scene, "Create Area Text");
    const std::uint64_t frameNid = tx.insertNode(layerNid, index, std::move(frame));
    const std::uint64_t textNid = tx.insertNode(layerNid, index + 1, std::move(text));
    if (frameNid == 0 || textNid == 0) return std::nullopt;  // rolled back as tx goes
    tx.setSelection({textNid});
    tx.commit();
    return text_key(*scene, frameNid, textNid);
  });
}

// The new text starts as a copy of the source's attributes with empty content and no tspans.
// Linking it behind the source happens in the same transaction as the two inserts, so the pair and
// its link are kept or undone together.
std::optional<std::string> NorvSkiaModel::masterThreadNewAreaBoxFromNid(const std::optional<std::string>& key,
                                                                        double x, double y, double w, double h) {
  if (!key || key->empty()) return std::nullopt;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  return no_throw(std::optional<std::string>{}, [&]() -> std::optional<std::string> {
    if (_st->doc.master == nullptr) return std::nullopt;
    const auto is_area_text = [](const svgscene::Node* n) {
      return n != nullptr && n->is_element() && svgscene::local_name(n->name) == "text" &&
             svgscene::find_attr(*n, "data-norv-area") != nullptr;
    };
    // Checked on the committed document first, so a refusal leaves an open
    // preview alone.
    const std::uint64_t probe = norv_nid_for_key(_st->doc.master->root(), *key);
    if (probe == 0 || !is_area_text(svgscene::find_node(_st->doc.master->root(), probe))) return std::nullopt;

    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return std::nullopt;
    // The key is looked up again because beginEdit hands back the scene to change, and the id and
    // node found by the probe came from the document before that call.
    const std::uint64_t sourceNid = norv_nid_for_key(scene->root(), *key);
    const svgscene::Node* source = sourceNid == 0 ? nullptr : svgscene::find_node(scene->root(), sourceNid);
    if (!is_area_text(source)) return std::nullopt;

    svgscene::IdAllocator ids(*scene);
    const std::string frameId = ids.next();
    const std::string textId = ids.next();
    const FrameGeometry geo(x, y, w, h);
    svgscene::Node frame = frame_rect(geo, frameId, textId);

    AttrPairList attrs;
    // Copied attributes come first and the text's own follow, which gives no duplicates because
    // never_copied holds back each name appended below.
    for (const svgscene::Attr& a : source->attrs)
      if (!never_copied(a.name)) attrs.emplace_back(a.name, a.value);
    attrs.emplace_back("x", num(x));
    attrs.emplace_back("y", num(y));
    attrs.emplace_back("id", textId);
    attrs.emplace_back("data-norv-area-shape", "#" + frameId);
    attrs.emplace_back("data-norv-inset", geo.inset);
    attrs.emplace_back("data-norv-area", geo.area());
    attrs.emplace_back("data-norv-text", "");
    svgscene::Node text = norv_make_container("text", attrs);

    // The pair goes into the source's own parent, so it shares that group's transform, and into
    // the target layer when no parent with an id is found. It is placed at the end of that
    // container, not directly after the source.
    std::uint64_t containerNid = 0;
    if (const svgscene::Node* parent = svgscene::find_parent(scene->root(), sourceNid)) containerNid = parent->nid;
    if (containerNid == 0) containerNid = norv_target_layer(*scene, "", _st->doc.currentLayer);
    const svgscene::Node* holder = containerNid == 0 ? nullptr : svgscene::find_node(scene->root(), containerNid);
    if (holder == nullptr) return std::nullopt;
    const std::uint64_t index = holder->children.size();

    // From here on the code works with ids alone. Children are held by value, so an insert may
    // move nodes, and the source and holder pointers must not be read after it.
    svgscene::Transaction tx(*scene, "Link New Threaded Text");
    const std::uint64_t frameNid = tx.insertNode(containerNid, index, std::move(frame));
    const std::uint64_t textNid = tx.insertNode(containerNid, index + 1, std::move(text));
    // Stays false when an insert fails, when the source cannot be edited as area text, or when the
    // link itself is refused. All of these end in the one rollback below, which also takes out
    // nodes already inserted.
    bool linked = false;
    if (frameNid != 0 && textNid != 0) {
      svgscene::TextEditor editor(*scene, sourceNid);
      if (editor.editable_ && editor.area_) {
        // Set before the link call, so that any layout done while linking measures with the same
        // widths as the rest of the model.
        editor.areaMeasure_ = norv_area_measure();
        linked = svgscene::threadLinkInto(editor, textNid, tx);
      }
    }
    if (!linked) {
      tx.rollback();
      return std::nullopt;
    }
    tx.setSelection({textNid});
    tx.commit();
    return text_key(*scene, frameNid, textNid);
  });
}

// Both keys are resolved in the committed document first, so an unknown key or a text linked to
// itself is refused before beginEdit. The test compares resolved ids, so two keys that lead to one
// node are refused too. Here the source alone is checked for being editable area text; the target
// is left to threadLink.
bool NorvSkiaModel::masterThreadLinkFromNid(const std::optional<std::string>& from,
                                            const std::optional<std::string>& to) {
  if (!from || !to || from->empty() || to->empty()) return false;
  return no_throw(false, [&] {
    if (_st->doc.master == nullptr) return false;
    const std::uint64_t a0 = norv_nid_for_key(_st->doc.master->root(), *from);
    const std::uint64_t b0 = norv_nid_for_key(_st->doc.master->root(), *to);
    if (a0 == 0 || b0 == 0 || a0 == b0) return false;
    svgscene::Scene* scene = beginEdit();
    if (scene == nullptr) return false;
    const std::uint64_t a = norv_nid_for_key(scene->root(), *from);
    const std::uint64_t b = norv_nid_for_key(scene->root(), *to);
    if (a == 0 || b == 0 || a == b) return false;
    svgscene::TextEditor editor(*scene, a);
    if (!editor.editable_ || !editor.area_) return false;
    editor.areaMeasure_ = norv_area_measure();
    // The session is committed whether or not the link was made, and the answer is the link's
    // result, taken before that commit.
    const bool linked = svgscene::threadLink(editor, b);
    editor.commitSession();
    return linked;
  });
}

}  // namespace vectormodel
