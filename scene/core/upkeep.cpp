/*
 * Keeps linked texts and the objects they depend on consistent by adding further edits to a
 * transaction that is still open. Both passes leave early when no text carries data-norv-area,
 * then walk the tree once to collect candidates and an id lookup, and compare these with the ids
 * the transaction has touched. Edits come only after the deciding is done, since the lookups
 * describe the tree as it was during the walk. The area pass sets frame attributes itself, while
 * the wrap pass hands each affected text to the installed hook.
 */
#include "scene/core/upkeep.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/number_text.h"
#include "scene/core/scene.h"
#include "scene/core/text_chars.h"
#include "scene/core/transaction.h"
#include "scene/core/tree_search.h"

namespace svgscene {

namespace {

// ===========================================================================
// Small helpers
// ===========================================================================

AreaWrapReflow& reflow_slot() {
  // Built on first use, so the slot exists even when a static initialiser elsewhere installs the
  // hook.
  static AreaWrapReflow slot;
  return slot;
}

bool is_text_element(const Node& n) { return n.is_element() && n.tag == ElementKind::text; }

// Drops a single leading hash, so "#frame1" and "frame1" name the same element.
std::string_view strip_hash(std::string_view s) {
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  return s;
}

// A decimal floating-point number after optional blanks, read as far as it
// goes; `pos` moves past it. Locale-independent.
std::optional<double> read_upkeep_number(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && is_ascii_space(s[pos])) ++pos;
  double v = 0;
  // "inf" and "nan" are not numbers here: they would reach the file as such.
  const std::size_t used = scan_finite_decimal(s.substr(pos), v);
  // On failure `pos` may already have moved past the blanks, so a caller cannot retry from the old
  // position.
  if (used == 0) return std::nullopt;
  pos += used;
  return v;
}

// "W,H": W, then at once a comma, then H; both finite and positive.
bool parse_area(std::string_view s, double& w, double& h) {
  // Blanks may precede either number but not the comma: "200, 100" is read as 200 and 100, "200
  // ,100" is refused. Whatever follows the second number is ignored. `w` and `h` are written only
  // on success.
  std::size_t pos = 0;
  auto a = read_upkeep_number(s, pos);
  if (!a || pos >= s.size() || s[pos] != ',') return false;
  ++pos;
  auto b = read_upkeep_number(s, pos);
  if (!b) return false;
  if (!std::isfinite(*a) || !std::isfinite(*b) || !(*a > 0) || !(*b > 0)) return false;
  w = *a;
  h = *b;
  return true;
}

// A frame coordinate rounded to hundredths, without trailing zeros
// (12.50 -> "12.5", 12.00 -> "12").
std::string format_frame_number(double v) {
  return rounded_fixed_text(v, 2);
}

TouchedIds touched_so_far(const Transaction& tx) {
  TouchedIds ids;
  tx.pending().collectTouched(ids);
  return ids;
}

// One frame attribute that has been decided but not yet set; an absent `value` removes the
// attribute.
struct PendingEdit {
  std::uint64_t nid;
  const char* name;
  std::optional<std::string> value;
};

}  // namespace

// ===========================================================================
// Hook
// ===========================================================================

void set_area_wrap_reflow(AreaWrapReflow fn) { reflow_slot() = std::move(fn); }

bool has_area_wrap_reflow() { return static_cast<bool>(reflow_slot()); }

// Only the presence of the attributes counts here. An empty link or area still passes and is
// dropped later, when area_text_upkeep finds no frame or cannot parse the size.
bool is_area_text(const Node& node) {
  return is_text_element(node) && find_attr(node, "data-norv-area-shape") && find_attr(node, "data-norv-area");
}

// ===========================================================================
// Area-frame pass
// ===========================================================================

namespace {

// Both kinds of linked text carry data-norv-area. The scene remembers when a
// walk found none, so documents without them pay nothing per commit.
bool has_linked_text(Scene& scene) {
  if (scene.linkedTextsAbsent()) return false;
  const bool any = search_preorder(static_cast<const Node&>(scene.root()), [](const Node& n, const Node*) {
    return is_text_element(n) && find_attr(n, "data-norv-area") ? Visit::stop : Visit::descend;
  });
  scene.setLinkedTextsAbsent(!any);
  return any;
}

}  // namespace

void area_text_upkeep(Scene& scene, Transaction& tx) {
  if (!has_linked_text(scene)) return;
  Node& root = scene.root();

  // A node with the parent the search reported, kept because the pairing below needs to know
  // whether text and frame are siblings.
  struct Placed {
    const Node* node;
    const Node* parent;
  };
  std::vector<Placed> texts;
  // The keys are views of id strings, not copies, so this map must not be consulted once
  // attributes start to change.
  std::unordered_map<std::string_view, Placed> by_id;
  search_preorder(static_cast<const Node&>(root), [&](const Node& n, const Node* parent) {
    if (n.is_element()) {
      if (is_area_text(n)) texts.push_back({&n, parent});
      const auto& id = get_attr(n, "id");
      if (!id.empty()) by_id.emplace(id, Placed{&n, parent});  // the first wins
    }
    return Visit::descend;
  });
  // Checked before the touched ids are gathered, which spares that work when there is nothing to
  // place.
  if (texts.empty()) return;
  const TouchedIds touched = touched_so_far(tx);
  if (touched.empty()) return;

  std::vector<PendingEdit> edits;
  for (const Placed& t : texts) {
    const Node& text = *t.node;
    auto f = by_id.find(strip_hash(get_attr(text, "data-norv-area-shape")));
    if (f == by_id.end()) continue;
    const Node& frame = *f->second.node;
    if (!frame.is_element() || frame.tag != ElementKind::rect) continue;
    // A frame may point back at its text. If that link names another text, the frame is left
    // alone; a frame without the link is accepted.
    const std::string_view back = strip_hash(get_attr(frame, "data-norv-area-text"));
    if (!back.empty() && back != get_attr(text, "id")) continue;
    // With a common parent both share one coordinate system, so position and transform can be
    // carried over without conversion.
    if (!t.parent || f->second.parent != t.parent) continue;
    if (!touched.count(text.nid) && !touched.count(frame.nid)) continue;
    double w = 0, h = 0;
    if (!parse_area(get_attr(text, "data-norv-area"), w, h)) continue;
    // The frame sits half a unit inside the area on each side: a text at x 10, y 20 with area
    // "200,100" gives a frame at 10.5, 20.5 sized 199 by 99. Sizes are held at 1 or more, so a
    // width of 1.5 yields 1 rather than 0.5.
    const double x = attr_number(text, "x", 0) + 0.5;
    const double y = attr_number(text, "y", 0) + 0.5;
    if (!std::isfinite(x) || !std::isfinite(y)) continue;

    const std::pair<const char*, double> wanted[] = {
        {"x", x}, {"y", y}, {"width", std::max(w - 1, 1.0)}, {"height", std::max(h - 1, 1.0)}};
    for (const auto& [name, v] : wanted) {
      // NaN as the fallback makes the comparison below false, so a missing coordinate is written
      // instead of passing for equal.
      const double cur = attr_number(frame, name, std::numeric_limits<double>::quiet_NaN());
      if (find_attr(frame, name) && std::fabs(cur - v) < 1e-6) continue;
      edits.push_back({frame.nid, name, format_frame_number(v)});
    }
    // Compared as text, with absence counting as a value: a text without a transform takes the
    // transform off its frame.
    auto text_tf = find_attr_value(text, "transform");
    if (text_tf != find_attr_value(frame, "transform")) edits.push_back({frame.nid, "transform", std::move(text_tf)});
  }

  // Applied only now: the collected pointers stay valid while deciding.
  for (const PendingEdit& e : edits) {
    if (e.value)
      tx.setAttr(e.nid, e.name, std::string_view(*e.value));
    else
      tx.setAttr(e.nid, e.name, std::nullopt);
  }
}

// ===========================================================================
// Wrap pass
// ===========================================================================

void text_wrap_upkeep(Scene& scene, Transaction& tx) {
  if (!has_area_wrap_reflow()) return;
  if (!has_linked_text(scene)) return;
  const AreaWrapReflow hook = reflow_slot();  // a copy: the hook may replace the slot
  Node& root = scene.root();

  struct Wrapping {
    std::uint64_t nid;
    std::vector<std::string> targets;
  };
  std::unordered_map<std::uint64_t, std::uint64_t> parent_of;  // element -> nearest element ancestor (0: none)
  std::unordered_map<std::string, std::uint64_t> by_id;
  std::unordered_set<std::uint64_t> present;
  std::vector<Wrapping> texts;

  search_preorder(static_cast<const Node&>(root), [&](const Node& n, const Node* parent) {
    // Recorded before the element check, because ids of other node kinds can be touched too and
    // would otherwise look deleted further down.
    present.insert(n.nid);
    if (!n.is_element()) return Visit::descend;
    // Only elements and the document node have children, so the parent is
    // the nearest element ancestor unless it is the document node.
    parent_of.emplace(n.nid, parent && parent->is_element() ? parent->nid : 0);
    const auto& id = get_attr(n, "id");
    // With duplicate ids the first in document order is kept, as in the area pass.
    if (!id.empty()) by_id.emplace(id, n.nid);
    if (is_text_element(n) && find_attr(n, "data-norv-area")) {
      const auto& list = get_attr(n, "data-norv-wrap-targets");
      Wrapping w{n.nid, {}};
      std::size_t i = 0;
      // Splits at blanks and commas; neighbouring separators give empty pieces, which are dropped.
      // "#a, #b" yields "a", an empty piece between comma and blank, then "b".
      while (i < list.size()) {
        std::size_t j = i;
        while (j < list.size() && list[j] != ' ' && list[j] != '\t' && list[j] != '\n' && list[j] != ',') ++j;
        std::string_view piece = strip_hash(std::string_view(list).substr(i, j - i));
        if (!piece.empty()) w.targets.emplace_back(piece);
        i = j + 1;
      }
      if (!w.targets.empty()) texts.push_back(std::move(w));
    }
    return Visit::descend;
  });
  if (texts.empty()) return;
  // Gathered anew rather than shared with the area pass, so a frame which that pass has just moved
  // counts as touched when a text wraps around it.
  const TouchedIds touched = touched_so_far(tx);
  if (touched.empty()) return;

  // A touched id that is no longer in the tree means some node was removed; id 0 is skipped, as it
  // names no node.
  bool all_present = true;
  for (std::uint64_t id : touched) {
    if (id != 0 && !present.count(id)) {
      all_present = false;
      break;
    }
  }

  std::vector<std::uint64_t> marked;
  for (const Wrapping& w : texts) {
    for (const std::string& target : w.targets) {
      auto f = by_id.find(target);
      bool hit = false;
      if (f == by_id.end()) {
        // The deleted node cannot be matched to the target's name any more, so any removal makes a
        // text with an unresolved target wrap again, at worst needlessly.
        hit = !all_present;  // the target may just have been deleted
      } else {
        // Climbs from the target to the topmost element, because moving a group shifts a target
        // inside it without touching the target itself.
        for (std::uint64_t id = f->second; id != 0;) {
          if (touched.count(id)) {
            hit = true;
            break;
          }
          auto p = parent_of.find(id);
          id = p == parent_of.end() ? 0 : p->second;
        }
      }
      if (hit) {
        marked.push_back(w.nid);
        break;
      }
    }
  }
  // Runs after all the marking and by id, since the hook may edit the tree. Each text is marked at
  // most once, in document order, and edits made by the hook mark no further texts.
  for (std::uint64_t nid : marked) hook(scene, tx, nid);
}

}  // namespace svgscene
