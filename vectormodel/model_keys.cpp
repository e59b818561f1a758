// Node keys: the "data-norv-nid" texts by which callers name elements.
// Resolving keys to node ids, giving keys to elements that lack one,
// renumbering repeated keys, and giving content elements ids.
//
// Keys and ids written here go straight into the tree, outside every
// transaction: they are names, not edits, and undoing an edit must not take
// away the name a caller already holds.
#include <charconv>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/path/element_builders.h"
#include "util/string_ext.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

using svgscene::Node;

namespace {

std::string decimal(std::int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

const svgscene::SmallString* key_value(const Node& n) {
  const svgscene::Attr* a = svgscene::find_attr(n, kNidAttr);
  return a ? &a->value : nullptr;
}

bool has_key(const Node& n) {
  const svgscene::SmallString* v = key_value(n);
  return v && !v->empty();
}

// Pre-order walk that carries whether a node lies inside a defs element.
// The stack holds one frame per open level, not the pending siblings: a
// flat drawing's hundred thousand top-level nodes would otherwise all sit
// on it at once.
template <class Fn>
void walk_with_defs_flag(Node& root, Fn&& fn) {
  struct Frame {
    Node* n;
    std::size_t next;
    bool in_defs;  // of the children
  };
  std::vector<Frame> stack;
  auto enter = [&](Node& n, bool in_defs) {
    fn(n, in_defs);
    if (!n.children.empty())
      stack.push_back({&n, 0, in_defs || (n.is_element() && svgscene::local_name(n.name) == "defs")});
  };
  enter(root, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    const bool in_defs = f.in_defs;
    enter(f.n->children[f.next++], in_defs);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

std::uint64_t norv_node_id_for_key(const Node& root, std::string_view key) {
  // A scene's root is answered from the scene's key index.
  const Node* n = svgscene::find_element_by_name(root, kNidAttr, key);
  return n ? n->nid : 0;
}

NodeIds norv_nids_from_keys(const svgscene::Scene& scene, const Keys& keys) {
  NodeIds out;
  out.reserve(keys.size());
  for (const std::string& k : keys) {
    if (k.empty()) continue;
    if (const Node* n = scene.findByKey(k)) out.push_back(n->nid);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Key numbers
// ---------------------------------------------------------------------------

std::optional<std::int64_t> norv_key_number(std::string_view value) {
  std::int64_t v = 0;
  const char* first = value.data();
  const char* last = first + value.size();
  if (first == last) return std::nullopt;
  const auto res = std::from_chars(first, last, v, 10);
  if (res.ec != std::errc{} || res.ptr != last) return std::nullopt;
  return v;
}

void norv_set_nid_key(Node& node, std::string_view key) {
  for (svgscene::Attr& a : node.attrs) {
    if (a.name == kNidAttr) {
      a.value.assign(key);
      a.has_value = true;
      if (a.quote == 0) a.quote = '"';
      a.clear_raw();
      a.dirty = true;
      return;
    }
  }
  svgscene::Attr a;
  a.set_lead(" ");
  a.name = std::string(kNidAttr);
  a.has_value = true;
  a.quote = '"';
  a.value.assign(key);
  a.dirty = true;
  svgscene::append_attr(node, std::move(a));
}

void norv_set_nid_key(svgscene::Scene& scene, Node& node, std::string_view key) {
  norv_set_nid_key(node, key);
  scene.noteNamesChanged(node);
}

std::optional<std::string> norv_take_key(std::int64_t& counter) {
  if (counter == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  if (counter < 0) counter = 0;  // keys count up from 1
  ++counter;
  return decimal(counter);
}

std::int64_t norv_dedupe_nids(Node& node, std::int64_t counter) {
  // In a scene, the key index answers which element holds a key first in
  // document order; elsewhere the keys seen so far are remembered. The
  // remembered texts are the tree's own, unchanged while the walk runs.
  svgscene::Scene* scene = svgscene::Scene::owning(node);
  std::unordered_set<std::string_view> seen;
  walk_with_defs_flag(node, [&](Node& n, bool) {
    if (!n.is_element()) return;
    const svgscene::SmallString* v = key_value(n);
    if (!v || v->empty()) return;
    if (scene ? scene->holdsKeyFirst(n, *v) : seen.insert(*v).second) return;
    if (auto key = norv_take_key(counter)) {
      norv_set_nid_key(n, *key);
      if (scene) scene->noteNamesChanged(n);
      else seen.insert(*key_value(n));
    }
  });
  return counter;
}

bool norv_is_keyed_tag(const Node& node) {
  static const std::unordered_set<std::string_view> tags = {"path",     "rect", "circle", "ellipse", "line",
                                                            "polyline", "polygon", "text", "tspan", "image",
                                                            "use",      "g",    "a"};
  return node.is_element() && tags.count(svgscene::local_name(node.name)) != 0;
}

Keys norv_keys_from_nids(svgscene::Scene& scene, const NodeIds& nids) {
  Keys out;
  std::optional<std::int64_t> m;  // the largest key, asked for only when a node needs one
  for (const std::uint64_t nid : nids) {
    Node* n = scene.findNode(nid);
    if (!n) continue;
    std::string key;
    if (const svgscene::SmallString* v = key_value(*n); v && !v->empty()) {
      key = *v;
    } else {
      if (!m) m = scene.largestKeyNumber();
      if (auto fresh = norv_take_key(*m)) {
        key = *fresh;
        norv_set_nid_key(scene, *n, key);
      }
    }
    out.push_back(kb::is_valid_utf8(key) ? key : std::string{});
  }
  return out;
}

std::vector<std::string> norv_draw_ids(const svgscene::Scene& scene, std::size_t count) {
  svgscene::IdAllocator ids(scene);
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(ids.next());
  return out;
}

// ---------------------------------------------------------------------------
// Seeding keys and ids
// ---------------------------------------------------------------------------

void NorvSkiaModel::masterSeedUnmarkedNids() {
  no_throw_void([&] {
    if (!_st->doc.master) return;
    Node& root = _st->doc.master->root();
    std::int64_t counter = norv_dedupe_nids(root, _st->doc.master->largestKeyNumber());
    walk_with_defs_flag(root, [&](Node& n, bool in_defs) {
      if (!n.is_element() || has_key(n)) return;
      const bool takes = !svgscene::get_attr(n, "id").empty() || (!in_defs && norv_is_keyed_tag(n));
      if (!takes) return;
      if (auto key = norv_take_key(counter)) norv_set_nid_key(*_st->doc.master, n, *key);
    });
  });
}

std::int64_t NorvSkiaModel::masterEnsureElementIds() {
  return no_throw(std::int64_t{0}, [&]() -> std::int64_t {
    if (!_st->doc.master) return 0;
    svgscene::IdAllocator ids(*_st->doc.master);
    std::int64_t count = 0;
    walk_with_defs_flag(_st->doc.master->root(), [&](Node& n, bool in_defs) {
      if (!n.is_element() || in_defs) return;
      const std::string_view local = svgscene::local_name(n.name);
      if (local == "defs" || local == "tspan" || !norv_is_keyed_tag(n)) return;
      if (!svgscene::get_attr(n, "id").empty()) return;
      const std::string id = ids.next();
      for (const svgscene::Attr& a : n.attrs)
        if (a.name == "id") return;  // present but empty: left as it is
      svgscene::append_attr(n, svgscene::make_attr("id", id));
      _st->doc.master->noteNamesChanged(n);
      ++count;
    });
    return count;
  });
}

}  // namespace vectormodel
