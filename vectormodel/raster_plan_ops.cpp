// Rasterize of the master model, split with its caller: the plan says what
// to render (a copy of the document pruned to the objects, its page set to
// the box they cover with their filter effects plus one unit), the engine
// renders that text to a PNG data URI, and the replacement puts one image
// showing it where the objects were, as one undo step.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"
#include "scene/core/writer.h"
#include "scene/paint/color_value.h"  // format_number_g
#include "scene/render/root_page.h"
#include "scene/structure/layers.h"
#include "scene/structure/structure_helpers.h"
#include "vectormodel/model_helpers.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::Node;

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
// How far up from each object the groups that hold it are kept.
constexpr int kMaxAncestorSteps = 256;

// Elements that carry no drawing of their own but may be needed by what is
// drawn, kept beside the objects in the pruned copy.
bool is_kept_support(std::string_view local) {
  return local == "defs" || local == "desc" || local == "style" || local == "title" || local == "symbol" ||
         local == "metadata";
}

// A whole number of pixels the plan can hand out exactly.
std::optional<std::int64_t> pixel_count(double v) {
  if (!(v >= 1) || v > 9007199254740992.0) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// The world box rendering the element must cover: its ink, its filter
// effect's region and reach, and those of its element children.
svgscene::Rect norvRasterExtent(const svgscene::Scene& scene, const Node& element) {
  return norv_filter_world_bounds(scene, element);
}

// Removes every attribute whose local name is `name` from the node's own
// list, the others keeping their order; no transaction (detached copies).
void norvEraseAttr(Node& node, std::string_view name) {
  std::erase_if(node.attrs, [&](const svgscene::Attr& a) { return svgscene::local_name(a.name) == name; });
}

}  // namespace

std::optional<Dict> NorvSkiaModel::masterRasterizePlan(const Keys& keys) const {
  return no_throw(std::optional<Dict>{}, [&]() -> std::optional<Dict> {
    if (!_st->doc.master) return std::nullopt;
    svgscene::Scene& scene = *_st->doc.master;
    const NodeIds nids = norv_nids_from_keys(scene, keys);
    if (nids.empty()) return std::nullopt;

    svgscene::Rect box;
    for (const std::uint64_t nid : nids)
      if (const Node* n = scene.findNode(nid)) box.add_rect(norvRasterExtent(scene, *n));
    const Node* svg = svgscene::scene_svg_root(scene);
    if (box.empty()) {
      // Nothing measurable: the whole page is rendered.
      if (svg == nullptr) return std::nullopt;
      if (const std::optional<svgscene::RootViewBox> vb = svgscene::root_view_box(*svg)) {
        box = svgscene::Rect{vb->x, vb->y, vb->x + vb->width, vb->y + vb->height};
      } else {
        const double w = svgscene::attr_number(*svg, "width", 612);
        const double h = svgscene::attr_number(*svg, "height", 792);
        if (!(w > 0 && h > 0)) return std::nullopt;
        box = svgscene::Rect{0, 0, w, h};
      }
    }
    if (!std::isfinite(box.xmin) || !std::isfinite(box.ymin) || !std::isfinite(box.xmax) ||
        !std::isfinite(box.ymax))
      return std::nullopt;
    const std::optional<std::int64_t> width = pixel_count(std::ceil(box.xmax - box.xmin + 2));
    const std::optional<std::int64_t> height = pixel_count(std::ceil(box.ymax - box.ymin + 2));
    if (!width || !height || svg == nullptr) return std::nullopt;

    // What stays in the copy: the objects whole, the groups holding them
    // pruned the same way.
    const std::unordered_set<std::uint64_t> keep(nids.begin(), nids.end());
    std::unordered_set<std::uint64_t> ancestors;
    for (const std::uint64_t nid : nids) {
      std::uint64_t at = nid;
      for (int step = 0; step < kMaxAncestorSteps; ++step) {
        const Node* parent = scene.findParent(at);
        if (parent == nullptr) break;
        ancestors.insert(parent->nid);
        at = parent->nid;
      }
    }

    svgscene::Document copy = scene.document();
    Node* root_copy = svgscene::find_node(copy.root, svg->nid);
    if (root_copy == nullptr) return std::nullopt;
    // Recursion only runs down through kept groups, so its depth is bounded
    // by the ancestor walk above.
    std::function<void(Node&)> prune = [&](Node& element) {
      std::vector<Node> children;
      children.reserve(element.children.size());
      for (Node& child : element.children) {
        if (!child.is_element() || keep.count(child.nid) != 0) {
          children.push_back(std::move(child));
        } else if (ancestors.count(child.nid) != 0) {
          prune(child);
          children.push_back(std::move(child));
        } else if (is_kept_support(svgscene::local_name(child.name))) {
          children.push_back(std::move(child));
        }
      }
      element.children = std::move(children);
    };
    prune(*root_copy);

    const double x = box.xmin - 1;
    const double y = box.ymin - 1;
    const std::string wt = svgscene::format_number_g(static_cast<double>(*width));
    const std::string ht = svgscene::format_number_g(static_cast<double>(*height));
    norv_set_node_attr(*root_copy, "width", wt);
    norv_set_node_attr(*root_copy, "height", ht);
    norv_set_node_attr(*root_copy, "viewBox",
                       svgscene::format_number_g(x) + " " + svgscene::format_number_g(y) + " " + wt + " " + ht);
    norvEraseAttr(*root_copy, "x");
    norvEraseAttr(*root_copy, "y");
    norvEraseAttr(*root_copy, "style");
    bool has_xlink = false;
    bool has_xmlns = false;
    for (const svgscene::Attr& a : root_copy->attrs) {
      has_xlink = has_xlink || a.name == "xmlns:xlink";
      has_xmlns = has_xmlns || (svgscene::local_name(a.name) == "xmlns" && !a.value.empty());
    }
    if (!has_xlink) root_copy->attrs.push_back(svgscene::make_attr("xmlns:xlink", kXlinkNamespace));
    if (!has_xmlns) norv_set_node_attr(*root_copy, "xmlns", kSvgNamespace);

    std::optional<std::string> text = norv_text_result(svgscene::serialize_document(copy));
    if (!text || text->empty()) return std::nullopt;
    Dict plan = Dict::object();
    plan["svg"] = std::move(*text);
    plan["x"] = x;
    plan["y"] = y;
    plan["width"] = *width;
    plan["height"] = *height;
    return plan;
  });
}

Keys NorvSkiaModel::masterReplaceSelectionWithImage(const Keys& keys, const std::optional<std::string>& href,
                                                    double x, double y, double width, double height) {
  // Numbers that are not finite would be written as "0" and place an image
  // nobody can see in place of the objects.
  if (!href || href->empty() || !(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) ||
      !std::isfinite(x) || !std::isfinite(y))
    return {};
  return norv_command_frame(*this, keys, 1, [&](svgscene::Scene& scene, const NodeIds& nids,
                                                const svgscene::IdGenerator& next_id) -> CommandNids {
    // Painting order: the document 0, then every element before its
    // children, counting from 1.
    std::unordered_map<std::uint64_t, std::uint64_t> order;
    std::uint64_t counter = 1;
    order[scene.root().nid] = 0;
    for (const Node& top : scene.root().children) {
      if (!top.is_element()) continue;
      svgscene::search_preorder(top, [&](const Node& n, const Node*) {
        if (!n.is_element()) return svgscene::Visit::skip_children;
        order[n.nid] = counter++;
        return svgscene::Visit::descend;
      });
    }
    std::uint64_t topmost = 0;
    std::uint64_t best = 0;
    for (const std::uint64_t nid : nids) {
      const auto it = order.find(nid);
      if (it != order.end() && it->second >= best) {
        best = it->second;
        topmost = nid;
      }
    }
    if (topmost == 0) return std::nullopt;
    // When the topmost object lies inside another of the objects, the image
    // takes the outermost such object's place: inside it, it would go with it.
    const std::unordered_set<std::uint64_t> chosen(nids.begin(), nids.end());
    std::uint64_t anchor = topmost;
    for (const Node* p = scene.findParent(topmost); p != nullptr; p = scene.findParent(p->nid))
      if (chosen.count(p->nid) != 0) anchor = p->nid;
    std::uint64_t parent = 0;
    std::size_t index = 0;
    if (!svgscene::find_parent_nid(scene.root(), anchor, parent, index)) return std::nullopt;

    const Node image = norv_make_element(
        "image", {{"x", svgscene::format_number_g(x)},
                  {"y", svgscene::format_number_g(y)},
                  {"width", svgscene::format_number_g(width)},
                  {"height", svgscene::format_number_g(height)},
                  {"id", next_id()},
                  {"style", "pointer-events:inherit"},
                  {"preserveAspectRatio", "none"},
                  {"xlink:href", *href}});
    svgscene::Transaction tx(scene, "Rasterize");
    const std::uint64_t image_nid = tx.insertNode(parent, index, image);
    if (image_nid == 0) return std::nullopt;
    // The reference is written with the xlink prefix; a document that never
    // declared it would no longer read as namespace-well-formed XML.
    if (const Node* svg = svgscene::scene_svg_root(scene); svg != nullptr && svgscene::find_attr(*svg, "xlink") == nullptr)
      tx.setAttr(svg->nid, "xmlns:xlink", kXlinkNamespace);
    for (const std::uint64_t nid : nids)
      if (scene.findNode(nid) != nullptr) tx.removeNode(nid);
    tx.setSelection({image_nid});
    if (tx.pending().empty()) {
      tx.rollback();
      return std::nullopt;
    }
    tx.commit();
    return NodeIds{image_nid};
  });
}

}  // namespace vectormodel
