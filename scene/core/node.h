#pragma once
// The loss-free document tree of the scene engine.
//
// A document is read into `Node` records that keep every byte of the source
// text (see reader.h), so an unedited tree is written back unchanged
// (writer.h) and an edited one changes only where it was edited.
//
// Trees can be arbitrarily deep (hostile or machine-made files nest 100 000
// levels and more), so nothing here recurses on depth: copying and destroying
// a Node walk the subtree with an explicit stack, and so do the tree walks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/small_string.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

enum class NodeKind : std::uint8_t {
  document = 0,   // only children; exactly one, the root
  element = 1,    // name, attributes, start-tag pieces, children, end tag
  text = 2,       // character data exactly as read (entities not decoded)
  comment = 3,    // "<!--" ... "-->" inclusive
  cdata = 4,      // "<![CDATA[" ... "]]>" inclusive
  pi = 5,         // "<?" ... "?>" inclusive (the XML declaration is one)
  decl = 6,       // "<!" declarations, e.g. a DOCTYPE with internal subset
  stray_end = 7,  // an end tag that closed no open element
};

// Kind of an element, looked up by the local name of its tag (exact,
// case-sensitive). The enumerators carry the local names; the snake_case
// spellings are aliases for callers that prefer them.
enum class ElementKind : std::uint8_t {
  svg = 0,
  g = 1,
  path = 2,
  rect = 3,
  circle = 4,
  ellipse = 5,
  line = 6,
  polyline = 7,
  polygon = 8,
  text = 9,
  tspan = 10,
  image = 11,
  use = 12,
  defs = 13,
  linearGradient = 14,
  radialGradient = 15,
  stop = 16,
  pattern = 17,
  clipPath = 18,
  filter = 19,
  meshgradient = 20,
  meshrow = 21,
  meshpatch = 22,
  filter_primitive = 23,  // "fe" + upper-case letter + anything ("feGaussianBlur")
  other = 24,             // everything else, the empty name included

  linear_gradient = linearGradient,
  radial_gradient = radialGradient,
  clip_path = clipPath,
  mesh_gradient = meshgradient,
  mesh_row = meshrow,
  mesh_patch = meshpatch,
};

// One attribute of a start tag, with its exact source text.
//
// A large drawing holds a few attributes for every element, so the record
// is kept to 48 bytes: the blanks before the name live in the record itself
// when short or a run of one character after at most two others (a newline
// and an indent), and what is rarely needed (any other lead, the source text
// of an attribute whose fields would not give it back byte for byte) in a
// block of its own.
class Attr {
 public:
  SmallString name;   // qualified name as written ("xlink:href")
  SmallString value;  // value with the five predefined entities decoded

 private:
  struct Extra {
    SmallString lead;  // when not kept in the record
    SmallString raw;
  };
  std::unique_ptr<Extra> extra_;
  // The lead: kLeadMax bytes or fewer in lead_ (form = their count); a run
  // (form = kRun + prefix length): the prefix in lead_[0..], the repeated
  // byte in lead_[2], its count in lead_[3..4]; or in extra_ (kInExtra).
  char lead_[5] = {};
  std::uint8_t lead_form_ = 0;

 public:
  char quote = '"';            // '"' or '\'' around the value; 0 when unquoted; '"' for a bare name
  bool has_value : 1 = false;  // an "=" followed the name
  bool dirty : 1 = false;      // changed since reading: the writer rebuilds it from the fields

  Attr() = default;
  Attr(const Attr& other);
  Attr(Attr&& other) noexcept;
  Attr& operator=(const Attr& other);
  Attr& operator=(Attr&& other) noexcept;
  ~Attr() = default;
  // Trades every field with `other` (cheaper than three moves).
  void swap(Attr& other) noexcept;

  // Blanks before the name.
  std::size_t lead_size() const noexcept;
  void append_lead(std::string& out) const;
  std::string lead() const;
  void set_lead(std::string_view lead);

  // Source text (lead, name, blanks, "=", blanks, quoted value) when the
  // fields would not give it back byte for byte; empty when they do, which
  // spares a second copy of most values.
  std::string_view raw() const noexcept { return extra_ ? extra_->raw.view() : std::string_view(); }
  void set_raw(std::string_view raw);
  // The source text's storage, for the reader to fill (as a view of the
  // read text where it can).
  SmallString& raw_storage();
  void clear_raw() noexcept;

 private:
  static constexpr std::uint8_t kLeadMax = 5;
  static constexpr std::uint8_t kRun = 0x40;
  static constexpr std::uint8_t kInExtra = 0xff;
  Extra& extra();
  void drop_empty_extra() noexcept;
};

static_assert(sizeof(Attr) == 48);

// A large document holds hundreds of thousands of nodes (a whitespace text
// between every two elements included): the small fields share one word.
struct Node {
  NodeKind kind = NodeKind::element;
  ElementKind tag = ElementKind::other;
  bool self_closing = false;           // the start tag ended in "/>"
  SmallString text;                    // source text of kinds text..stray_end
  SmallString name;                    // qualified tag name of an element
  SmallString close_text;              // end tag as read; empty when self-closing or never closed
  std::vector<Attr> attrs;             // document order
  SmallString tail;                    // after the last attribute through ">" (blanks, "/", ">")
  std::uint64_t nid = 0;               // in-memory node id; 0 = not assigned yet
  std::vector<Node> children;          // owned; copying a Node deep-copies its subtree

  Node() = default;
  // Deep copy and destruction are iterative, so any depth is safe.
  Node(const Node& other);
  Node(Node&& other) noexcept = default;
  Node& operator=(const Node& other);
  Node& operator=(Node&& other) noexcept;
  ~Node();

  bool is_element() const { return kind == NodeKind::element; }

 private:
  struct ShallowTag {};
  // Copies every field except the children.
  Node(const Node& other, ShallowTag);
  void copy_children_from(const Node& other);
};

// Counters the reader fills in, in this order.
struct DocumentCounts {
  std::uint32_t elements = 0;
  std::uint32_t listed_elements = 0;  // elements of a kind other than `other`
  std::uint32_t other_elements = 0;   // elements of kind `other`
  std::uint32_t texts = 0;
  std::uint32_t comments = 0;
  std::uint32_t cdatas = 0;
  std::uint32_t pis = 0;
  std::uint32_t decls = 0;
  std::uint32_t stray_ends = 0;
  std::uint32_t unclosed = 0;  // elements still open at the end of the text
};

// The result of reading a text.
struct Document {
  Node root;  // kind document, nid 1, strings empty; children are the top-level nodes
  DocumentCounts counts;
  std::vector<std::string> other_names;     // distinct local names of `other` elements, first-seen order
  std::vector<std::uint32_t> other_counts;  // occurrences per entry of other_names

  Document();
};

// ---------------------------------------------------------------------------
// Names and attribute accessors
// ---------------------------------------------------------------------------

// Text after the last ':' of a qualified name; the whole name without one.
std::string_view local_name(std::string_view qualified);
// local_name(qualified) == local for a `local` without ':' (no local name
// has one), without looking for the last colon of every name compared.
// Inline: attribute scans ask it of every name.
inline bool has_local_name(std::string_view qualified, std::string_view local) {
  if (qualified.size() < local.size()) return false;
  const std::size_t prefix = qualified.size() - local.size();
  // The last letters first: most names compared differ there.
  if (!local.empty() && (qualified.back() != local.back() ||
                         std::memcmp(qualified.data() + prefix, local.data(), local.size() - 1) != 0)) {
    return false;
  }
  return prefix == 0 || qualified[prefix - 1] == ':';
}
// An element whose local name is `local`.
bool is_element_named(const Node& node, std::string_view local);
// The index of the child with id `nid` among the parent's children;
// children.size() when none has it.
std::size_t child_position(const Node& parent, std::uint64_t nid);

// Attribute lookups compare each attribute's local name with `local` byte for
// byte; the query itself is not reduced ("href" finds "xlink:href", but
// "xlink:href" finds nothing). The first match in document order wins.
const Attr* find_attr(const Node& node, std::string_view local);
Attr* find_attr(Node& node, std::string_view local);
std::optional<std::string> find_attr_value(const Node& node, std::string_view local);
// Inserts `attr` at `index` (appends when beyond the end). Attribute lists
// are read at their exact size and gain an attribute or two later (keys,
// ids): room grows by two instead of doubling, which would cost a whole
// second list per element of a large document.
Attr& insert_attr(Node& node, std::size_t index, Attr attr);
inline Attr& append_attr(Node& node, Attr attr) { return insert_attr(node, node.attrs.size(), std::move(attr)); }
// The value, or a reference to an empty string when absent. The reference is
// valid until the node's attributes change.
const SmallString& get_attr(const Node& node, std::string_view local);
const SmallString& href(const Node& node);
// Longest leading decimal number after leading blanks ("12.5px" -> 12.5);
// `fallback` when absent, empty or not a number.
double attr_number(const Node& node, std::string_view local, double fallback);
// The same reading for any text.
double read_leading_number(std::string_view text, double fallback);

ElementKind element_kind(std::string_view tag_name);
// path, rect, circle, ellipse, line, polyline and polygon.
bool is_basic_shape(ElementKind k);
// The local name of a kind, "fe*" for filter primitives, "unknown" above that.
std::string_view element_kind_name(ElementKind kind);
// Elements of `kind` in the subtree, `node` itself included.
std::size_t count_elements_of_kind(const Node& node, ElementKind kind);

// ---------------------------------------------------------------------------
// Iterative walks
// ---------------------------------------------------------------------------

namespace detail {
// Nodes visited by the iterative walks (walk_preorder, search_preorder) on
// this thread, for tests that check an edit visits only what it touches.
inline thread_local std::uint64_t walk_visits = 0;

struct WalkTally {
  std::uint64_t n = 0;
  ~WalkTally() { walk_visits += n; }
};
}  // namespace detail

// What a search's callback asks for after each node.
enum class Visit { descend, skip_children, stop };

namespace detail {

// The one iterative pre-order loop behind every walk and search:
// fn(node, parent, depth) for each node of the subtree in document order,
// `start` first with a null parent and depth 0. Returns true when fn stopped.
template <class NodeT, class Fn>
bool preorder(NodeT& start, Fn&& fn) {
  struct Frame {
    NodeT* n;
    std::size_t next;
  };
  WalkTally tally;
  ++tally.n;
  Visit v = fn(start, static_cast<NodeT*>(nullptr), std::size_t{0});
  if (v == Visit::stop) return true;
  if (v == Visit::skip_children || start.children.empty()) return false;
  std::vector<Frame> stack;
  stack.push_back({&start, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n->children.size()) {
      stack.pop_back();
      continue;
    }
    NodeT* parent = f.n;
    NodeT& child = parent->children[f.next++];
    ++tally.n;
    v = fn(child, parent, stack.size());
    if (v == Visit::stop) return true;
    if (v == Visit::descend && !child.children.empty()) stack.push_back({&child, 0});
  }
  return false;
}

}  // namespace detail

// Calls fn(node, depth) for every node of the subtree in document order
// (pre-order), `node` itself first with depth 0. When fn returns false the
// node's children are skipped. The tree must not be restructured during the
// walk (changing fields other than `children` is fine).
template <class NodeT, class Fn>
void walk_preorder(NodeT& node, Fn&& fn) {
  detail::preorder(node, [&](NodeT& n, NodeT*, std::size_t depth) {
    return fn(n, depth) ? Visit::descend : Visit::skip_children;
  });
}

}  // namespace svgscene
