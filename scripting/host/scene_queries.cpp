// The read-only tree functions of `__scene`: lookups, navigation over
// element nodes, descendant search, transforms and the document text. They
// answer from the scene's indexes, so a call costs the node's depth, not
// the document's size.
#include "scene/core/writer.h"
#include "scripting/host/run_ctx.h"

namespace svgscene {

namespace {

// The handle a comparison among siblings uses: an inserted created node
// compares by the scene node it became.
std::uint64_t comparable(RunCtx& ctx, std::uint64_t h) {
  // A handle that does not resolve to a scene node is returned as it is, so two pending nodes
  // compare by their table handles.
  const Ref r = resolve(ctx, h);
  return r.kind == Ref::Kind::scene ? r.id : h;
}

// Appends matches in document order, without the start node: a g holding rect and path, followed
// by a circle, is visited as g, rect, path, circle. Each stack level keeps a list of siblings and
// the index of the next one to visit.
void collect_descendants(RunCtx& ctx, const Ref& r, const std::vector<std::string_view>& names,
                         std::vector<std::uint64_t>& out) {
  // An explicit stack: documents nest deeper than the native stack allows.
  std::vector<std::pair<std::vector<std::uint64_t>, std::size_t>> stack;
  stack.emplace_back(element_children(ctx, r), 0);
  while (!stack.empty()) {
    auto& [kids, next] = stack.back();
    if (next == kids.size()) {
      stack.pop_back();
      continue;
    }
    // Advance next before anything is pushed: emplace_back may move the stack's storage, after
    // which kids and next no longer refer to anything.
    const std::uint64_t h = kids[next++];
    const Ref k = resolve(ctx, h);
    const std::string tag = local_tag(ctx, k);
    for (std::string_view n : names)
      if (n == tag) {
        out.push_back(h);
        // One match is enough, so a filter that repeats a name does not list the node twice.
        break;
      }
    std::vector<std::uint64_t> below = element_children(ctx, k);
    if (!below.empty()) stack.emplace_back(std::move(below), 0);
  }
}

}  // namespace

// The name "svgcontent" is answered with the run's root whatever ids the document holds. An id on
// something other than an element counts as not found.
std::uint64_t scene_get_element_by_id(RunCtx& ctx, std::string_view id) {
  if (id == "svgcontent") return ctx.root_id;
  const Node* n = ctx.scene->findById(id);
  return n && n->is_element() ? n->nid : 0;
}

std::uint64_t scene_current_layer(RunCtx& ctx) {
  // A script may have removed the layer during the run, so the stored id is confirmed against the
  // scene before it is given out.
  return ctx.current_layer_id != 0 && ctx.scene->findNode(ctx.current_layer_id) ? ctx.current_layer_id : 0;
}

// Keeps the selection's order and drops ids that no longer exist in the scene.
std::vector<std::uint64_t> scene_selection(RunCtx& ctx) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t id : ctx.selection)
    if (id != 0 && id < kCreatedBase && ctx.scene->findNode(id)) out.push_back(id);
  return out;
}

// A pending node answers from its entry and gives 0 while it is detached; an inserted one answers
// from the tree.
std::uint64_t scene_parent(RunCtx& ctx, std::uint64_t h) {
  const Ref r = resolve(ctx, h);
  if (r.kind == Ref::Kind::created) return ctx.created[r.id].parent;
  if (r.kind != Ref::Kind::scene) return 0;
  const Node* p = ctx.scene->findParent(r.id);
  return p ? p->nid : 0;
}

std::uint64_t scene_first_child(RunCtx& ctx, std::uint64_t h) {
  const std::vector<std::uint64_t> kids = element_children(ctx, resolve(ctx, h));
  return kids.empty() ? 0 : kids.front();
}

// Looks at the sign of step alone, positive for the next sibling and otherwise the previous one.
// It finds the node in its parent's element list, so text between siblings is skipped, and either
// end gives 0.
std::uint64_t scene_sibling(RunCtx& ctx, std::uint64_t h, int step) {
  const std::uint64_t parent = scene_parent(ctx, h);
  if (parent == 0) return 0;
  const std::vector<std::uint64_t> kids = element_children(ctx, resolve(ctx, parent));
  const std::uint64_t want = comparable(ctx, h);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (comparable(ctx, kids[i]) != want) continue;
    if (step > 0) return i + 1 < kids.size() ? kids[i + 1] : 0;
    return i > 0 ? kids[i - 1] : 0;
  }
  return 0;
}

std::string scene_tag(RunCtx& ctx, std::uint64_t h) { return local_tag(ctx, resolve(ctx, h)); }

std::vector<std::uint64_t> scene_children(RunCtx& ctx, std::uint64_t h) {
  return element_children(ctx, resolve(ctx, h));
}

// Splits the filter at commas and spaces, in runs of any length: "rect, path" gives rect and path.
// Names must equal the local tag exactly, and a filter without names gives an empty result, not
// all descendants.
std::vector<std::uint64_t> scene_descendants(RunCtx& ctx, std::uint64_t h, std::string_view filter) {
  std::vector<std::string_view> names;
  std::size_t i = 0;
  while (i < filter.size()) {
    while (i < filter.size() && (filter[i] == ',' || filter[i] == ' ')) ++i;
    std::size_t j = i;
    while (j < filter.size() && filter[j] != ',' && filter[j] != ' ') ++j;
    if (j > i) names.push_back(filter.substr(i, j - i));
    i = j;
  }
  std::vector<std::uint64_t> out;
  if (names.empty()) return out;
  const Ref r = resolve(ctx, h);
  if (r) collect_descendants(ctx, r, names, out);
  return out;
}

// Writes the document tree, so created nodes that have not been inserted are absent from the text.
std::string scene_serialize(RunCtx& ctx) { return serialize_document(ctx.scene->document()); }

Mat3 scene_matrix(RunCtx& ctx, std::uint64_t h) {
  Mat3 m;
  const Ref r = resolve(ctx, h);
  if (r.kind != Ref::Kind::scene) return m;
  std::vector<const Node*> chain;
  if (!ctx.scene->pathTo(r.id, chain)) return m;
  // Multiplies in chain order, each new transform on the right. Swapping the operands would
  // compose the transforms in the opposite order.
  for (const Node* n : chain) m = mat_mul(m, node_transform(*n));
  return m;
}

}  // namespace svgscene
