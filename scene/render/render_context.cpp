// The per-element dispatch of a drawing pass and the shared look-ups of the
// drawing context.
#include "scene/render/render_context.h"

#include <cmath>
#include <cstdlib>

#include "gfx/surface_budget.h"
#include "scene/core/non_rendering.h"
#include "scene/core/vocabulary.h"
#include "scene/core/tree_search.h"
#include "scene/render/element_effects.h"
#include "scene/render/lengths.h"
#include "scene/render/render_parts.h"
#include "scene/render/shape_drawing.h"
#include "scene/core/style_values.h"
#include "util/cancel_token.h"
#include "util/klogger.h"

namespace svgscene {

// The total and the per-key count move together; note_refused relies on the map entry to tell
// whether a key has been seen.
void note_unresolved(RenderStats& stats, std::string_view key) {
  ++stats.unresolved_total;
  ++stats.unresolved[std::string(key)];
}

std::string describe_node(const Node& node) {
  std::string out = "<" + node.name;
  const std::string& id = get_attr(node, "id");
  if (!id.empty()) out += " id=\"" + id + "\"";
  return out + ">";
}

// The count is read before note_unresolved raises it. Counting first would make the key look
// already reported, and the warning would never be logged.
void note_refused(RenderStats& stats, std::string_view key, const Node& node, std::string_view why) {
  auto it = stats.unresolved.find(std::string(key));
  if (it == stats.unresolved.end() || it->second == 0)
    ALog().log_warn("render: " + describe_node(node) + " " + std::string(why) + "; the rest of the drawing goes on");
  note_unresolved(stats, key);
}

namespace {

// Surfaces refused to an element's effects since the last report belong to
// it: counted under "surface-budget", logged once per pass.
void report_surface_refusals(RenderStats& stats, const Node& node) {
  // `reported` remembers how many refusals have been attributed so far. With 5 refusals and 3
  // reported, the two new ones add a single count for this node and `reported` becomes 5. Without
  // an active budget scope there is nothing to report.
  gfx::SurfaceBudgetScope* budget = gfx::SurfaceBudgetScope::current();
  if (!budget || budget->refusals() <= budget->reported) return;
  budget->reported = budget->refusals();
  note_refused(stats, "surface-budget", node,
               "needs surfaces beyond the budget of " + std::to_string(budget->budget()) +
                   " bytes per render for its effects; drawn without them");
}

// Marks the pass cancelled; the first element that meets the cancellation
// says where the pass stopped (in the debug log: tile caches cancel passes
// all the time, none of it is a fault).
void note_cancelled(RenderStats& stats, const Node& node) {
  // The flag is tested before it is set below, so later elements of the same pass add no further
  // log lines.
  if (!stats.cancelled)
    ALog().xdebug("render: cancelled before " + describe_node(node) + " after " + std::to_string(stats.drawn) +
                  " drawn elements");
  stats.cancelled = true;
}

}  // namespace

const Node* findSvgRoot(const Node& node) {
  const Node* found = nullptr;
  search_preorder(node, [&](const Node& n, const Node*) {
    if (!n.is_element() || n.tag != ElementKind::svg) return Visit::descend;
    found = &n;
    return Visit::stop;
  });
  return found;
}

// The index stores pointers into the tree, so it is valid only while those nodes stay where they
// are; rebuild it after nodes are moved or removed.
void build_id_index(const Node& node, IdIndex& index) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.is_element()) {
      const auto& id = get_attr(n, "id");
      if (!id.empty()) index.emplace(id, &n);  // the first element of an id stays
    }
    return true;
  });
}

// An empty id, a context without an index and an unknown id all give null, so callers need a
// single check.
const Node* find_by_id(const Ctx& ctx, std::string_view id) {
  if (id.empty() || !ctx.ids) return nullptr;
  auto it = ctx.ids->find(std::string(id));
  return it == ctx.ids->end() ? nullptr : it->second;
}

// Works in two steps: the declarations are collected into `storage`, then linked in front of
// `chain`. Prefixes are views into the attribute names of `node`, so the node must stay unchanged
// while the links are in use.
void push_namespace_declarations(const Node& node, std::vector<Ctx::NamespaceLink>& storage,
                                 const Ctx::NamespaceLink*& chain) {
  for (const Attr& a : node.attrs) {
    // Accepts "xmlns" itself and "xmlns:" with a prefix, but not a name such as "xmlnsfoo". The
    // size test comes first so that index 5 exists when it is read.
    if (!a.name.starts_with("xmlns") || (a.name.size() != 5 && a.name[5] != ':')) continue;
    if (storage.empty()) storage.reserve(node.attrs.size());  // links point into it
    const std::string_view prefix = a.name.size() > 6 ? std::string_view(a.name).substr(6) : std::string_view{};
    storage.push_back({prefix, trim_whitespace(a.value) == kSvgNamespace, nullptr});
  }
  // Each link becomes the new front, so the element's own declarations hide outer ones of the same
  // prefix.
  for (Ctx::NamespaceLink& l : storage) {
    l.up = chain;
    chain = &l;
  }
}

// The innermost declaration of the prefix decides. With xmlns:x bound to some other namespace,
// x:rect is foreign, while a plain rect still follows the default declaration.
bool in_foreign_namespace(const Ctx& ctx, const Node& node) {
  if (!ctx.namespaces) return false;
  const std::size_t colon = node.name.find(':');
  const std::string_view prefix =
      colon == std::string::npos ? std::string_view{} : std::string_view(node.name).substr(0, colon);
  for (const Ctx::NamespaceLink* l = ctx.namespaces; l != nullptr; l = l->up)
    if (l->prefix == prefix) return !l->svg;
  return false;  // undeclared: taken as SVG, as a document without xmlns is
}

// Depth, the chain of elements being drawn and the namespaces are carried over, so the recursion
// checks go on working inside the nested content.
Ctx nested_ctx(const Ctx& ctx, gfx::Canvas* canvas) {
  Ctx nested = ctx;
  nested.canvas = canvas;
  nested.bounds_out = nullptr;
  nested.only_nids = nullptr;
  nested.only_mode = 0;
  nested.paint_range = nullptr;
  return nested;
}

// Compares addresses, not ids. The walk is short, since draw_node adds one link per level and
// stops at kMaxDrawDepth.
bool is_being_drawn(const Ctx& ctx, const Node& node) {
  for (const Ctx::DrawingLink* l = ctx.drawing; l != nullptr; l = l->up)
    if (l->node == &node) return true;
  return false;
}

const Node* first_textpath_child(const Node& node) {
  for (const Node& c : node.children)
    if (c.is_element() && ascii_lower(local_name(c.name)) == "textpath") return &c;
  return nullptr;
}

gfx::Matrix to_sk_matrix(const Mat3& m) { return gfx::Matrix::MakeSVG(m.a, m.b, m.c, m.d, m.e, m.f); }

gfx::Rect to_sk_rect(const Rect& r) { return gfx::Rect::MakeLTRB(r.xmin, r.ymin, r.xmax, r.ymax); }

// A display found in the style attribute decides alone: style="display:inline" shows an element
// that also has display="none". The presentation attribute is consulted only when the style says
// nothing about display.
bool displayed(const Node& node) {
  const Attr* st = find_attr(node, "style");
  // Without a colon there can be no declaration, so parsing is skipped.
  if (st && st->has_value && st->value.find(':') != std::string::npos) {
    const StyleMap map = parse_style(st->value);
    auto it = map.find("display");
    if (it != map.end()) return trim_lower(it->second) != "none";
  }
  const Attr* d = find_attr(node, "display");
  return !(d && d->has_value && d->value == "none");
}

namespace {

// Depends on the order of ElementKind: the shape kinds must stay contiguous from path to polygon,
// and a kind inserted between them would count as a shape.
bool is_shape_kind(ElementKind k) { return k >= ElementKind::path && k <= ElementKind::polygon; }


// The user's language for systemLanguage: the first of LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG that names one, else English.
const std::string& user_language() {
  // Worked out once per process; later changes to the environment have no effect.
  static const std::string lang = [] {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(var);
      if (!v || !*v) continue;
      std::string t = ascii_lower(v);
      // Keeps just the leading language: "de_AT.UTF-8" becomes "de" and the list "fr:en" becomes
      // "fr".
      const std::size_t cut = t.find_first_of(":._@");
      if (cut != std::string::npos) t.resize(cut);
      for (char& ch : t)
        if (ch == '_') ch = '-';
      // "C.UTF-8" has been cut to "c" here. It names no language, so the next variable is tried.
      if (t.empty() || t == "c" || t == "posix") continue;
      return t;
    }
    return std::string("en");
  }();
  return lang;
}

// Without a dash the length is npos and the whole tag is kept. Trimming follows the cut, so "
// en-US" gives "en".
std::string primary_subtag(std::string_view tag) {
  const std::size_t dash = tag.find('-');
  return ascii_lower(trim_whitespace(tag.substr(0, dash)));
}

}  // namespace

bool conditions_pass(const Node& node) {
  // Presence alone fails the test, even with an empty value.
  if (const Attr* ext = find_attr(node, "requiredExtensions")) {
    (void)ext;  // no extensions are supported
    return false;
  }
  if (const Attr* lang = find_attr(node, "systemLanguage")) {
    const std::string user = primary_subtag(user_language());
    std::string_view list = lang->value;
    // Stays false for an empty list, so systemLanguage="" hides the element. For a user language
    // of "en", the list "fr, en-GB" matches at its second entry.
    bool any = false;
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view item = list.substr(0, comma);
      if (!trim_whitespace(item).empty() && primary_subtag(item) == user) any = true;
      // Must leave before remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
      // forever.
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
    if (!any) return false;
  }
  return true;
}

// Takes the first passing child in document order, not the best language match, so a child without
// conditions hides the alternatives after it.
const Node* switch_choice(const Node& sw) {
  for (const Node& c : sw.children) {
    if (!c.is_element()) continue;
    // Only elements that draw something can be chosen (unknown ones are skipped).
    if (c.tag == ElementKind::other) {
      // These containers have no kind of their own and arrive as `other`, so they are told apart
      // by name.
      const std::string name = ascii_lower(local_name(c.name));
      if (name != "a" && name != "switch" && name != "foreignobject") continue;
    }
    if (conditions_pass(c)) return &c;
  }
  return nullptr;
}

// Runs in a fixed order: pass limits and cancellation, then the tests that skip an element with
// its subtree, then changes to `ctx`, and last the canvas. Changes to `ctx` are undone by local
// guard objects, so an early return leaves the context as the caller had it and siblings are not
// affected.
void draw_node(Ctx& ctx, const Node& node, const ComputedStyle& parent_style, const Mat3& parent_matrix,
               int use_depth) {
  if (!node.is_element() || !ctx.canvas || !ctx.stats) return;
  RenderStats& stats = *ctx.stats;
  ++stats.elements;

  // Hostile documents: bounded stack depth and bounded work per pass.
  if (ctx.depth >= kMaxDrawDepth) {
    note_refused(stats, "depth-limit", node, "is nested deeper than " + std::to_string(kMaxDrawDepth) + " levels");
    return;
  }
  if (stats.elements > kMaxPassElements) {
    // Counted and logged once, unlike the depth limit: every element after the limit comes through
    // here, and counting each would say nothing new.
    if (stats.unresolved.find("element-limit") == stats.unresolved.end())
      note_refused(stats, "element-limit", node,
                   "is past the " + std::to_string(kMaxPassElements) + " elements one pass draws");
    return;
  }
  // A refusal before this element started was its parent's (a filter
  // layer the parent opened for its children).
  if (ctx.drawing && ctx.drawing->node) report_surface_refusals(stats, *ctx.drawing->node);
  // An interactive render stops at the next element once cancelled; the pass
  // says so, and its picture is not a whole frame.
  if (stats.cancelled || kb::cancel_requested()) {
    note_cancelled(stats, node);
    return;
  }

  // Elements of another namespace (by a declaration in scope, the element's
  // own included) are not SVG and draw nothing, their content included.
  std::vector<Ctx::NamespaceLink> declared;
  const Ctx::NamespaceLink* outer_namespaces = ctx.namespaces;
  push_namespace_declarations(node, declared, ctx.namespaces);
  // The links live in `declared`, on this stack frame, so the chain has to be reset before the
  // call ends. The guard is declared after the vector and therefore runs before the vector is
  // destroyed.
  struct NamespaceRestore {
    Ctx& c;
    const Ctx::NamespaceLink* up;
    ~NamespaceRestore() { c.namespaces = up; }
  } namespace_restore{ctx, outer_namespaces};
  if (in_foreign_namespace(ctx, node)) return;

  if (!displayed(node)) return;
  if (!conditions_pass(node)) return;
  if (get_attr(node, "id") == "norv_guides_layer" || find_attr(node, "data-norv-guides-layer")) return;
  const ElementKind kind = node.tag;
  // Definitions, paint servers and descriptive elements draw only through
  // references, or never.
  if (is_non_rendering(node)) return;

  if (ctx.paint_range && node.nid != 0) {
    auto it = ctx.paint_range->find(node.nid);
    if (it != ctx.paint_range->end()) {
      // Both ranges are half-open and a subtree without overlap is skipped. Numbers 10 to 15
      // against a wanted range of 15 to 20 draw nothing, against 14 to 20 they do. A container's
      // range covers its descendants, so the ancestors of a wanted node are still entered.
      if (ctx.range_from >= it->second.end || it->second.first >= ctx.range_to) return;
    }
  }

  bool restore_only_mode = false;
  std::int32_t saved_only_mode = ctx.only_mode;
  if (ctx.only_mode != 0 && ctx.only_nids) {
    const bool in = node.nid != 0 && ctx.only_nids->count(node.nid) > 0;
    // Mode 1 drops a named node with its whole subtree.
    if (ctx.only_mode == 1) {
      if (in) return;
    } else if (in) {
      // In mode 2 a named node is drawn whole, so the filter is switched off for its descendants,
      // which need not be named themselves.
      ctx.only_mode = 0;
      restore_only_mode = true;
    } else if (is_shape_kind(kind) || kind == ElementKind::text || kind == ElementKind::image ||
               kind == ElementKind::use) {
      // Unnamed content is left out, but other kinds, such as groups, go on, because named nodes
      // may lie deeper inside them.
      return;
    }
  }
  struct ModeRestore {
    Ctx& c;
    bool on;
    std::int32_t v;
    ~ModeRestore() {
      if (on) c.only_mode = v;
    }
  } mode_restore{ctx, restore_only_mode, saved_only_mode};

  // Only the outermost matching element sets the flag and clears it again. If a nested match did
  // so too, recolouring would end with that child and miss its later siblings.
  const bool set_recolor = !ctx.recolor_active && node.nid != 0 && ctx.recolor_nids &&
                           ctx.recolor_nids->count(node.nid) > 0;
  if (set_recolor) ctx.recolor_active = true;
  struct RecolorRestore {
    Ctx& c;
    bool on;
    ~RecolorRestore() {
      if (on) c.recolor_active = false;
    }
  } recolor_restore{ctx, set_recolor};

  ++ctx.depth;
  // The link sits on this stack frame and is unhooked by the guard below. It is added after the
  // tests above, so while those run ctx.drawing still names the parent.
  const Ctx::DrawingLink link{&node, ctx.drawing};
  ctx.drawing = &link;
  struct DepthRestore {
    Ctx& c;
    const Ctx::DrawingLink* up;
    ~DepthRestore() {
      --c.depth;
      c.drawing = up;
    }
  } depth_restore{ctx, link.up};

  gfx::Canvas& canvas = *ctx.canvas;
  const Mat3 own = around_transform_origin(node, node_transform(node), length_basis(ctx, parent_style));
  Mat3 world = mat_mul(parent_matrix, own);
  // Saves the canvas before the element's transform is applied, so that transform does not reach
  // the next sibling. `world` follows the same product for code that needs document coordinates.
  gfx::AutoCanvasRestore guard(&canvas, true);
  if (!is_identity(own)) canvas.concat(to_sk_matrix(own));

  if (!ctx.outline) {
    gfx::BlendMode mode = gfx::BlendMode::kSrcOver;
    if (resolve_blend_mode(node, mode)) {
      // The whole element is drawn into a layer and blended once. Blending its parts one by one
      // would let overlapping children blend with each other.
      gfx::Paint paint;
      paint.setBlendMode(mode);
      canvas.saveLayer(nullptr, &paint);
    }
  }

  auto as_group = [&]() {
    const ComputedStyle style = computed_style(parent_style, node);
    draw_group(ctx, node, style, world, use_depth);
  };

  // Shapes and groups are handed the element's own computed style; the nested svg, text, image and
  // use routines get the parent's style.
  switch (kind) {
    case ElementKind::svg:
      draw_nested_svg(ctx, node, parent_style, world, use_depth);
      break;
    case ElementKind::g:
      as_group();
      break;
    case ElementKind::path:
    case ElementKind::rect:
    case ElementKind::circle:
    case ElementKind::ellipse:
    case ElementKind::line:
    case ElementKind::polyline:
    case ElementKind::polygon: {
      const ComputedStyle style = computed_style(parent_style, node);
      draw_shape(ctx, node, style, world);
      break;
    }
    case ElementKind::text:
      draw_text_element(ctx, node, parent_style, world);
      break;
    case ElementKind::image:
      draw_image(ctx, node, parent_style, world);
      break;
    case ElementKind::use:
      draw_use(ctx, node, parent_style, world, use_depth);
      break;
    // Listed so that they do not reach the default branch, which would draw them as groups.
    case ElementKind::tspan:
    case ElementKind::meshgradient:
    case ElementKind::meshrow:
    case ElementKind::meshpatch:
      break;
    default: {
      // Compared by lower-cased local name, so a prefix or unusual letter case makes no
      // difference.
      const std::string name = ascii_lower(local_name(node.name));
      if (name == "a") {
        as_group();
      } else if (name == "switch") {
        // Draws its first child whose conditions hold, inside the switch's own group effects.
        const Node* chosen = switch_choice(node);
        const ComputedStyle style = computed_style(parent_style, node);
        if (chosen) draw_group(ctx, node, style, world, use_depth, chosen);
      } else if (name == "text") {
        draw_text_element(ctx, node, parent_style, world);
      } else if (name == "tspan") {
        // drawn only inside text
      } else if (name == "textpath" || name == "tref") {
        note_unresolved(stats, "text-advanced");
      } else {
        // An unknown element is treated as a group, so its children still show; as a direct child
        // of a switch it would have been passed over.
        as_group();
      }
      break;
    }
  }
  // The children have already reported their own refusals and moved the mark, so what is left here
  // belongs to this element.
  report_surface_refusals(stats, node);
  // The guard restores the blend layer and the save of this element.
}

}  // namespace svgscene
