/*
 * Copies, moves and frees document trees without recursing on depth, keeps the blanks before an
 * attribute in a compact form, and answers name, attribute and element-kind queries. Node copies
 * run on a stack of source and destination pairs, while destruction and move assignment both hand
 * the old children to release_children. In Attr, lead_form_ decides how lead_ and extra_ are read,
 * so the three have to change together. The attribute lookups all go through the const find_attr
 * and share its first-match rule.
 */
#include "scene/core/node.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "scene/core/number_text.h"

namespace svgscene {

// ---------------------------------------------------------------------------
// Node: iterative copy and destruction
// ---------------------------------------------------------------------------

namespace {

// Tears a subtree down without recursion: every node's children are moved
// onto a work list before the node itself is destroyed, so each destructor
// that runs sees no grandchildren.
void release_children(std::vector<Node>& kids) noexcept {
  bool deep = false;
  for (const Node& c : kids) {
    if (!c.children.empty()) {
      deep = true;
      break;
    }
  }
  if (!deep) return;  // the vector's own destruction is one level only
  std::vector<std::vector<Node>> work;
  work.push_back(std::move(kids));
  kids.clear();
  while (!work.empty()) {
    // The list is moved out of `work` before the loop, since push_back may reallocate `work`. For
    // a > b > c, the batch holding a queues b's list and then dies, the batch holding b queues
    // c's, and so on, so each destructor finds no children and returns at once.
    std::vector<Node> batch = std::move(work.back());
    work.pop_back();
    for (Node& c : batch) {
      if (!c.children.empty()) {
        work.push_back(std::move(c.children));
        c.children.clear();
      }
    }
    // `batch` goes here; its nodes have no children left.
  }
}

}  // namespace

// Leaves `children` empty, which lets the public copy constructor and the copy loop build single
// nodes without recursing. The nid is copied as well, so a copied subtree carries the same ids as
// its source.
Node::Node(const Node& other, ShallowTag)
    : kind(other.kind),
      tag(other.tag),
      self_closing(other.self_closing),
      text(other.text),
      name(other.name),
      close_text(other.close_text),
      attrs(other.attrs),
      tail(other.tail),
      nid(other.nid) {}

Node::Node(const Node& other) : Node(other, ShallowTag{}) { copy_children_from(other); }

void Node::copy_children_from(const Node& other) {
  struct Pair {
    const Node* src;
    Node* dst;
  };
  std::vector<Pair> work;
  work.push_back({&other, this});
  while (!work.empty()) {
    // Taken by value, because the push_back below can reallocate the stack.
    Pair p = work.back();
    work.pop_back();
    const std::vector<Node>& from = p.src->children;
    if (from.empty()) continue;
    // Reserved up front, so the addresses taken below stay valid.
    p.dst->children.reserve(from.size());
    for (const Node& c : from) {
      // The child goes in without its own children; they are filled in when its pair is popped.
      // The last pushed subtree is completed first, but every child list is still written in
      // source order.
      p.dst->children.push_back(Node(c, ShallowTag{}));
      if (!c.children.empty()) work.push_back({&c, &p.dst->children.back()});
    }
  }
}

Node& Node::operator=(const Node& other) {
  if (this == &other) return *this;
  // Copy first: `other` may live inside this node's own subtree.
  Node copy(other);
  *this = std::move(copy);
  return *this;
}

Node& Node::operator=(Node&& other) noexcept {
  // Without this check a self-move would shift the children into `old` and then free them.
  if (this == &other) return *this;
  // Keep the old subtree alive until the fields are taken over: `other` may be
  // one of its descendants. Its destruction is iterative.
  std::vector<Node> old = std::move(children);
  children.clear();
  kind = other.kind;
  text = std::move(other.text);
  tag = other.tag;
  name = std::move(other.name);
  close_text = std::move(other.close_text);
  self_closing = other.self_closing;
  attrs = std::move(other.attrs);
  tail = std::move(other.tail);
  nid = other.nid;
  children = std::move(other.children);
  other.children.clear();
  release_children(old);
  return *this;
}

Node::~Node() { release_children(children); }

// ---------------------------------------------------------------------------
// Attr: the lead and the source text
// ---------------------------------------------------------------------------

Attr::Attr(const Attr& other)
    : name(other.name),
      value(other.value),
      extra_(other.extra_ ? std::make_unique<Extra>(*other.extra_) : nullptr),
      lead_form_(other.lead_form_),
      quote(other.quote),
      has_value(other.has_value),
      dirty(other.dirty) {
  std::memcpy(lead_, other.lead_, sizeof lead_);
}

Attr::Attr(Attr&& other) noexcept
    : name(std::move(other.name)),
      value(std::move(other.value)),
      extra_(std::move(other.extra_)),
      lead_form_(other.lead_form_),
      quote(other.quote),
      has_value(other.has_value),
      dirty(other.dirty) {
  std::memcpy(lead_, other.lead_, sizeof lead_);
  // The source has just lost its extra block, so its form is reset to an empty lead rather than
  // left pointing at that block.
  other.lead_form_ = 0;
}

Attr& Attr::operator=(const Attr& other) {
  if (this == &other) return *this;
  name = other.name;
  value = other.value;
  // An existing block is reused and its contents overwritten; one is allocated only when this
  // attribute has none. The two attributes never share a block.
  if (!other.extra_) {
    extra_.reset();
  } else if (extra_) {
    *extra_ = *other.extra_;
  } else {
    extra_ = std::make_unique<Extra>(*other.extra_);
  }
  std::memcpy(lead_, other.lead_, sizeof lead_);
  lead_form_ = other.lead_form_;
  quote = other.quote;
  has_value = other.has_value;
  dirty = other.dirty;
  return *this;
}

Attr& Attr::operator=(Attr&& other) noexcept {
  if (this == &other) return *this;
  name = std::move(other.name);
  value = std::move(other.value);
  extra_ = std::move(other.extra_);
  std::memcpy(lead_, other.lead_, sizeof lead_);
  lead_form_ = other.lead_form_;
  other.lead_form_ = 0;
  quote = other.quote;
  has_value = other.has_value;
  dirty = other.dirty;
  return *this;
}

void Attr::swap(Attr& other) noexcept {
  name.swap(other.name);
  value.swap(other.value);
  extra_.swap(other.extra_);
  char lead[sizeof lead_];
  std::memcpy(lead, lead_, sizeof lead_);
  std::memcpy(lead_, other.lead_, sizeof lead_);
  std::memcpy(other.lead_, lead, sizeof lead_);
  std::swap(lead_form_, other.lead_form_);
  std::swap(quote, other.quote);
  // has_value and dirty are bit-fields, which cannot bind to the references std::swap takes, so
  // they are exchanged by hand.
  const bool v = has_value;
  has_value = other.has_value;
  other.has_value = v;
  const bool d = dirty;
  dirty = other.dirty;
  other.dirty = d;
}

std::size_t Attr::lead_size() const noexcept {
  if (lead_form_ <= kLeadMax) return lead_form_;
  if (lead_form_ == kInExtra) return extra_ ? extra_->lead.size() : 0;
  std::uint16_t count;
  // The count starts at an odd place inside a char array, so it is read bytewise instead of
  // through a uint16_t pointer. A form of kRun + 1 with a count of 8 gives a size of 9.
  std::memcpy(&count, lead_ + 3, sizeof count);
  return static_cast<std::size_t>(lead_form_ - kRun) + count;
}

void Attr::append_lead(std::string& out) const {
  if (lead_form_ <= kLeadMax) {
    out.append(lead_, lead_form_);
  } else if (lead_form_ == kInExtra) {
    if (extra_) out.append(extra_->lead.view());
  } else {
    std::uint16_t count;
    std::memcpy(&count, lead_ + 3, sizeof count);
    out.append(lead_, static_cast<std::size_t>(lead_form_ - kRun));
    out.append(count, lead_[2]);
  }
}

std::string Attr::lead() const {
  std::string out;
  append_lead(out);
  return out;
}

void Attr::set_lead(std::string_view lead) {
  // An old lead in the extra block is emptied first, so that it does not linger there when the new
  // one fits in the record.
  if (lead_form_ == kInExtra && extra_) extra_->lead.clear();
  if (lead.size() <= kLeadMax) {
    std::memcpy(lead_, lead.data(), lead.size());
    lead_form_ = static_cast<std::uint8_t>(lead.size());
    // This must follow the change of lead_form_, because drop_empty_extra() keeps the block for as
    // long as the form is kInExtra.
    drop_empty_extra();
    return;
  }
  // A newline (or CR LF, or nothing) followed by an indent of one character.
  for (std::size_t prefix = 0; prefix <= 2; ++prefix) {
    // The lead has at least 6 characters here, so lead[prefix] is in range. For a newline and 8
    // spaces, prefix 0 fails at the first space; prefix 1 matches and stores the newline in
    // lead_[0], the space in lead_[2] and the count 8. The prefix characters themselves are not
    // checked, so any one or two may precede the run.
    const std::size_t count = lead.size() - prefix;
    // A larger count does not fit the two bytes kept for it, so such a lead goes to the extra
    // block.
    if (count > 0xffff) break;
    const char c = lead[prefix];
    if (lead.find_first_not_of(c, prefix) != std::string_view::npos) continue;
    std::memcpy(lead_, lead.data(), prefix);
    lead_[2] = c;
    const auto n = static_cast<std::uint16_t>(count);
    std::memcpy(lead_ + 3, &n, sizeof n);
    lead_form_ = static_cast<std::uint8_t>(kRun + prefix);
    drop_empty_extra();
    return;
  }
  extra().lead.assign(lead);
  lead_form_ = kInExtra;
}

void Attr::set_raw(std::string_view raw) {
  if (raw.empty()) {
    clear_raw();
    return;
  }
  extra().raw.assign(raw);
}

// Creates the block if there is none, and the block stays even if the caller writes nothing into
// it, until clear_raw() or an in-record set_lead() drops it.
SmallString& Attr::raw_storage() { return extra().raw; }

void Attr::clear_raw() noexcept {
  if (!extra_) return;
  extra_->raw.clear();
  drop_empty_extra();
}

Attr::Extra& Attr::extra() {
  if (!extra_) extra_ = std::make_unique<Extra>();
  return *extra_;
}

void Attr::drop_empty_extra() noexcept {
  // The block has two possible users, the raw text and a long lead, and is freed only when neither
  // needs it.
  if (extra_ && extra_->raw.empty() && lead_form_ != kInExtra) extra_.reset();
}

Document::Document() {
  // A Node starts out as an element with nid 0, meaning unassigned, so the root's kind and id have
  // to be set here.
  root.kind = NodeKind::document;
  root.tag = ElementKind::other;
  root.nid = 1;
}

// ---------------------------------------------------------------------------
// Names and attribute accessors
// ---------------------------------------------------------------------------

std::string_view local_name(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool is_element_named(const Node& node, std::string_view local) {
  return node.is_element() && local_name(node.name) == local;
}

std::size_t child_position(const Node& parent, std::uint64_t nid) {
  for (std::size_t i = 0; i < parent.children.size(); ++i)
    if (parent.children[i].nid == nid) return i;
  return parent.children.size();
}

const Attr* find_attr(const Node& node, std::string_view local) {
  // No local name has a colon (looked for by hand: the names are short).
  for (const char c : local) {
    // has_local_name() relies on a query without a colon: given "xlink:href" it would match an
    // attribute written exactly so. Such a query is turned away here.
    if (c == ':') return nullptr;
  }
  for (const Attr& a : node.attrs)
    if (has_local_name(a.name, local)) return &a;
  return nullptr;
}

Attr* find_attr(Node& node, std::string_view local) {
  // Casting const away is valid because the node was passed in as non-const.
  return const_cast<Attr*>(find_attr(static_cast<const Node&>(node), local));
}

Attr& insert_attr(Node& node, std::size_t index, Attr attr) {
  std::vector<Attr>& attrs = node.attrs;
  // Growing the list moves the attributes, so pointers and references from earlier lookups on this
  // node must not be used after an insertion. `attr` is taken by value, so it may be a copy of one
  // of the node's own attributes.
  if (attrs.size() == attrs.capacity()) attrs.reserve(attrs.size() + 2);
  index = std::min(index, attrs.size());
  return *attrs.insert(attrs.begin() + static_cast<std::ptrdiff_t>(index), std::move(attr));
}

// Unlike get_attr(), this tells a missing attribute (nullopt) from one present with an empty
// value.
std::optional<std::string> find_attr_value(const Node& node, std::string_view local) {
  if (const Attr* a = find_attr(node, local)) return a->value.str();
  return std::nullopt;
}

const SmallString& get_attr(const Node& node, std::string_view local) {
  // Static, so the reference returned for a missing attribute outlives the call.
  static const SmallString empty;
  const Attr* a = find_attr(node, local);
  return a ? a->value : empty;
}

const SmallString& href(const Node& node) { return get_attr(node, "href"); }

double attr_number(const Node& node, std::string_view local, double fallback) {
  const Attr* a = find_attr(node, local);
  return a ? read_leading_number(a->value, fallback) : fallback;
}

double read_leading_number(std::string_view s, double fallback) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  // A number beyond the double range reads as no number, not as infinity.
  double v = 0;
  bool out_of_range = false;
  // For empty or all-blank text, i equals s.size(); substr accepts that position and gives an
  // empty view.
  if (scan_decimal(s.substr(i), v, &out_of_range) == 0 || out_of_range) return fallback;
  return v;
}

// ---------------------------------------------------------------------------
// Element kinds
// ---------------------------------------------------------------------------

bool is_basic_shape(ElementKind k) {
  switch (k) {
    case ElementKind::path:
    case ElementKind::rect:
    case ElementKind::circle:
    case ElementKind::ellipse:
    case ElementKind::line:
    case ElementKind::polyline:
    case ElementKind::polygon:
      return true;
    default:
      return false;
  }
}

namespace {

// The position of each name is the numeric value of its ElementKind, and both lookups below depend
// on it. A new named kind has to be added at the same position here and in the enum, and
// filter_primitive and other must stay past the end of the array.
constexpr std::array<std::string_view, 23> kKindNames = {
    "svg",      "g",       "path",           "rect",           "circle", "ellipse",
    "line",     "polyline", "polygon",       "text",           "tspan",  "image",
    "use",      "defs",    "linearGradient", "radialGradient", "stop",   "pattern",
    "clipPath", "filter",  "meshgradient",   "meshrow",        "meshpatch",
};

const std::unordered_map<std::string_view, ElementKind>& kind_table() {
  // Built once; function-local statics are initialised thread-safely.
  static const std::unordered_map<std::string_view, ElementKind> table = [] {
    // The keys are views of string literals, which last for the whole program, so the table owns
    // no text.
    std::unordered_map<std::string_view, ElementKind> t;
    t.reserve(kKindNames.size() * 2);
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
      t.emplace(kKindNames[i], static_cast<ElementKind>(i));
    return t;
  }();
  return table;
}

}  // namespace

ElementKind element_kind(std::string_view tag_name) {
  const std::string_view local = local_name(tag_name);
  const auto& table = kind_table();
  if (auto it = table.find(local); it != table.end()) return it->second;
  // "feGaussianBlur" has a capital third letter and counts as a filter primitive; "feed" does not
  // and falls through to other. Names in the table were matched before this, and the match is
  // case-sensitive, so "Rect" is also other.
  if (local.size() >= 3 && local[0] == 'f' && local[1] == 'e' && local[2] >= 'A' && local[2] <= 'Z')
    return ElementKind::filter_primitive;
  return ElementKind::other;
}

std::string_view element_kind_name(ElementKind kind) {
  const auto v = static_cast<std::uint32_t>(kind);
  // The bounds check keeps filter_primitive (23) and other (24) from indexing the 23 names.
  if (v < kKindNames.size()) return kKindNames[v];
  if (kind == ElementKind::filter_primitive) return "fe*";
  return "unknown";
}

std::size_t count_elements_of_kind(const Node& node, ElementKind kind) {
  std::size_t n = 0;
  walk_preorder(node, [&](const Node& x, std::size_t) {
    // The node kind is tested too because `tag` defaults to other: without it, counting other
    // would include texts, comments and the document root.
    if (x.kind == NodeKind::element && x.tag == kind) ++n;
    return true;
  });
  return n;
}

}  // namespace svgscene
