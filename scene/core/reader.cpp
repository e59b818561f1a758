#include "scene/core/reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "scene/core/text_chars.h"
#include "scene/core/writer.h"

namespace svgscene {

namespace {

// Position of `c` in [from, to) of `s`, or `to` when absent.
inline std::size_t find_byte(std::string_view s, std::size_t from, std::size_t to, char c) {
  if (from >= to) return to;
  const void* hit = std::memchr(s.data() + from, c, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : to;
}

// End (one past) of the first occurrence of `delim` at or after `from`, or the
// end of the text.
inline std::size_t end_after(std::string_view s, std::size_t from, std::string_view delim) {
  if (from > s.size()) return s.size();
  const std::size_t at = s.find(delim, from);
  return at == std::string_view::npos ? s.size() : at + delim.size();
}

inline bool starts_with_at(std::string_view s, std::size_t pos, std::string_view prefix) {
  return s.size() - pos >= prefix.size() && s.compare(pos, prefix.size(), prefix) == 0;
}

class Reader {
 public:
  // With `shared`, the text of `shared`: long texts of the tree view it.
  explicit Reader(std::string_view text, const SharedText* shared = nullptr, std::size_t attr_room = 0)
      : s_(text), shared_(shared), attr_room_(attr_room) {
    open_.push_back({&doc_.root, nullptr});
    kids_.emplace_back();
  }

  Document run() {
    const std::size_t n = s_.size();
    while (pos_ < n) {
      if (s_[pos_] != '<' || lone_lt(pos_)) {
        add_leaf(NodeKind::text, text_end(pos_ + 1));
        ++doc_.counts.texts;
        continue;
      }
      ++markup_read_;
      if (starts_with_at(s_, pos_, "<!--")) {
        add_leaf(NodeKind::comment, end_after(s_, pos_ + 4, "-->"));
        ++doc_.counts.comments;
      } else if (starts_with_at(s_, pos_, "<![CDATA[")) {
        add_leaf(NodeKind::cdata, end_after(s_, pos_ + 9, "]]>"));
        ++doc_.counts.cdatas;
      } else if (starts_with_at(s_, pos_, "<?")) {
        add_leaf(NodeKind::pi, end_after(s_, pos_ + 2, "?>"));
        ++doc_.counts.pis;
      } else if (starts_with_at(s_, pos_, "<!")) {
        add_leaf(NodeKind::decl, declaration_end());
        ++doc_.counts.decls;
      } else if (starts_with_at(s_, pos_, "</")) {
        end_tag();
      } else {
        start_tag();
      }
    }
    doc_.counts.unclosed = static_cast<std::uint32_t>(open_.size() - 1);
    while (open_.size() > 1) pop_open();
    finish_children(0);
    return std::move(doc_);
  }

 private:
  struct Open {
    Node* node;
    // Stack positions of open elements with this element's local name; the
    // last entry is this element. Null for the root.
    std::vector<std::uint32_t>* same_name;
  };

  // Children of an open element are collected in a scratch list of its depth
  // and moved into the element, at their exact count, when it closes: the
  // scratch lists keep their capacity, so growing a child list costs no
  // repeated allocation. Only the top of the stack gains children, and the
  // open element of each depth is the last entry of the list below it, so the
  // Node pointers held in the stack stay valid.
  Node& append_child(NodeKind kind) {
    std::vector<Node>& list = kids_[open_.size() - 1];
    if (list.size() == list.capacity() && list.size() >= kLongList) grow_long_list(list);
    Node& node = list.emplace_back();
    node.kind = kind;
    node.nid = next_id_++;
    return node;
  }

  // A long list grows eightfold instead of doubling, and never beyond the
  // most nodes the rest of the text can hold (two per "<" left: the markup
  // and the text before it). Each growth leaves the old storage behind,
  // which the allocator may keep: doubling a list of a hundred thousand
  // nodes would leave about as much again.
  static constexpr std::size_t kLongList = 1024;
  void grow_long_list(std::vector<Node>& list) {
    if (lt_left_ == kUncounted) {
      lt_left_ = static_cast<std::size_t>(std::count(s_.begin() + static_cast<std::ptrdiff_t>(pos_), s_.end(), '<'));
      markup_counted_ = markup_read_;
    }
    const std::size_t read_since = markup_read_ - markup_counted_;
    const std::size_t markup_left = lt_left_ > read_since ? lt_left_ - read_since : 0;
    list.reserve(list.size() + std::min(list.size() * 7, std::max(2 * markup_left + 1, kLongList)));
  }

  void finish_children(std::size_t depth) {
    std::vector<Node>& from = kids_[depth];
    std::vector<Node>& to = open_[depth].node->children;
    // A long list is handed over whole: moving it would briefly hold both and
    // touch as much memory again. Its spare room, never written, takes
    // address space but no memory.
    if (to.empty() && from.size() >= 1024) {
      to.swap(from);
      from = std::vector<Node>();
      return;
    }
    to.reserve(to.size() + from.size());
    for (Node& c : from) to.push_back(std::move(c));
    from.clear();
  }

  void pop_open() {
    finish_children(open_.size() - 1);
    open_.back().same_name->pop_back();
    open_.pop_back();
  }

  void push_open(Node& el, std::string_view local) {
    auto& same = open_by_name_[local];
    same.push_back(static_cast<std::uint32_t>(open_.size()));
    open_.push_back({&el, &same});
    if (kids_.size() < open_.size()) kids_.emplace_back();
  }

  // The `n` bytes of the input at `from`, as a view when the input is shared.
  void take(SmallString& to, std::size_t from, std::size_t n) {
    if (shared_) to.assign_shared(*shared_, from, n);
    else to.assign(s_.data() + from, n);
  }

  void add_leaf(NodeKind kind, std::size_t end) {
    Node& node = append_child(kind);
    take(node.text, pos_, end - pos_);
    pos_ = end;
  }

  // A "<" that cannot open markup (no name, "!", "?" or "/" after it, as in
  // "a < b" inside a script) is text.
  bool lone_lt(std::size_t at) const {
    if (at + 1 >= s_.size()) return false;  // a final "<" is an unterminated tag, kept as text anyway
    const auto c = static_cast<unsigned char>(s_[at + 1]);
    const bool name_start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    return !name_start && c != '!' && c != '?' && c != '/';
  }

  // End of a run of text starting before `from`: the next "<" that opens markup.
  std::size_t text_end(std::size_t from) const {
    const std::size_t n = s_.size();
    for (;;) {
      const std::size_t lt = find_byte(s_, from, n, '<');
      if (lt == n || !lone_lt(lt)) return lt;
      from = lt + 1;
    }
  }

  // "<!" declarations: the first ">" outside square brackets ends them, so a
  // DOCTYPE's internal subset stays in one piece. Nothing inside is expanded.
  std::size_t declaration_end() const {
    std::size_t depth = 0;
    for (std::size_t i = pos_ + 2; i < s_.size(); ++i) {
      const char c = s_[i];
      if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        return i + 1;
      }
    }
    return s_.size();
  }

  void end_tag() {
    const std::size_t n = s_.size();
    const std::size_t gt = find_byte(s_, pos_ + 2, n, '>');
    const std::size_t end = gt == n ? n : gt + 1;
    std::size_t a = pos_ + 2;
    while (a < gt && is_blank(s_[a])) ++a;
    std::size_t b = a;
    while (b < gt && !is_blank(s_[b])) ++b;
    const std::string_view local = local_name(s_.substr(a, b - a));

    auto it = open_by_name_.find(local);
    if (it != open_by_name_.end() && !it->second.empty()) {
      const std::uint32_t depth = it->second.back();
      take(open_[depth].node->close_text, pos_, end - pos_);
      // Elements above the match are closed implicitly and keep no end tag.
      while (open_.size() > depth) pop_open();
    } else {
      add_leaf(NodeKind::stray_end, end);
      ++doc_.counts.stray_ends;
    }
    pos_ = end;
  }

  void start_tag() {
    const std::size_t n = s_.size();
    const std::size_t lt = pos_;
    std::size_t name_end = lt + 1;
    while (name_end < n) {
      const char c = s_[name_end];
      if (is_blank(c) || c == '/' || c == '>') break;
      ++name_end;
    }

    // The first ">" outside quoted runs closes the tag.
    std::size_t gt = name_end;
    while (gt < n) {
      const char c = s_[gt];
      if (c == '>') break;
      if (c == '"' || c == '\'') {
        const std::size_t close = find_byte(s_, gt + 1, n, c);
        gt = close == n ? n : close + 1;
      } else {
        ++gt;
      }
    }
    if (gt >= n) {
      // An unterminated start tag: keep the rest as text and stop reading.
      add_leaf(NodeKind::text, n);
      ++doc_.counts.texts;
      return;
    }

    Node& el = append_child(NodeKind::element);
    const std::string_view name = s_.substr(lt + 1, name_end - lt - 1);
    take(el.name, lt + 1, name_end - lt - 1);
    el.self_closing = s_[gt - 1] == '/';
    const std::size_t region_end = el.self_closing ? gt - 1 : gt;
    read_attributes(el, name_end, region_end, gt);

    el.tag = element_kind(name);
    ++doc_.counts.elements;
    if (el.tag == ElementKind::other) {
      ++doc_.counts.other_elements;
      tally_other(local_name(name));
    } else {
      ++doc_.counts.listed_elements;
    }

    pos_ = gt + 1;
    if (!el.self_closing) push_open(el, local_name(name));
  }

  void read_attributes(Node& el, std::size_t from, std::size_t region_end, std::size_t gt) {
    std::size_t a = from;
    std::size_t last_end = from;  // where the tail starts
    // Bytes that belong to no attribute lead the next one (or the tail); they
    // run from `carry_from` up to where that one's blanks start.
    std::size_t carry_from = std::string_view::npos;
    while (a < region_end) {
      const std::size_t lead_start = a;
      while (a < region_end && is_blank(s_[a])) ++a;
      if (a == region_end) break;
      const std::size_t name_start = a;
      while (a < region_end) {
        const char c = s_[a];
        if (is_blank(c) || c == '/' || c == '=' || c == '>') break;
        ++a;
      }
      if (a == name_start) {
        // "/", "=" or a quoted ">" where a name should start: kept, with the
        // blanks before it, in front of what follows.
        ++a;
        if (carry_from == std::string_view::npos) carry_from = lead_start;
        last_end = a;
        continue;
      }

      Attr& at = attrs_.emplace_back();
      const std::size_t lead_from = carry_from == std::string_view::npos ? lead_start : carry_from;
      carry_from = std::string_view::npos;
      at.set_lead(s_.substr(lead_from, name_start - lead_from));
      take(at.name, name_start, a - name_start);
      const std::size_t after_name = a;
      while (a < region_end && is_blank(s_[a])) ++a;
      // The fields alone give the source text back when "=" follows the name
      // directly, the value is quoted and closed, and writing the value
      // escapes exactly what the source escaped: then no copy of the source
      // is kept (`raw()` stays empty).
      bool rebuilds = true;
      if (a < region_end && s_[a] == '=') {
        at.has_value = true;
        rebuilds = a == after_name;
        ++a;
        if (a < region_end && is_blank(s_[a])) rebuilds = false;
        while (a < region_end && is_blank(s_[a])) ++a;
        std::size_t vs = a;
        std::size_t ve = a;
        if (a < region_end && (s_[a] == '"' || s_[a] == '\'')) {
          at.quote = s_[a];
          vs = a + 1;
          ve = find_byte(s_, vs, region_end, at.quote);
          if (ve >= region_end) rebuilds = false;
          a = ve < region_end ? ve + 1 : region_end;
        } else {
          at.quote = 0;
          rebuilds = false;
          while (ve < region_end && !is_blank(s_[ve]) && s_[ve] != '>') ++ve;
          a = ve;
        }
        const std::string_view v = s_.substr(vs, ve - vs);
        if (find_byte(v, 0, v.size(), '&') == v.size()) {
          take(at.value, vs, ve - vs);
          if (rebuilds && find_byte(v, 0, v.size(), '<') != v.size()) rebuilds = false;
        } else {
          at.value = unescape_attr_value(v);
          if (rebuilds) {
            Attr probe;
            probe.has_value = true;
            probe.quote = at.quote;
            probe.value = at.value;
            probe.dirty = true;
            rebuilds = attr_text(probe) == std::string("=").append(1, at.quote).append(v).append(1, at.quote);
          }
        }
      } else {
        at.has_value = false;
        at.quote = '"';
        a = after_name;  // the blanks belong to the next attribute's lead
      }
      if (!rebuilds) take(at.raw_storage(), lead_from, a - lead_from);
      at.dirty = false;
      last_end = a;
    }
    if (!attrs_.empty() || attr_room_ > 0) {
      el.attrs.reserve(attrs_.size() + attr_room_);
      for (Attr& at : attrs_) el.attrs.push_back(std::move(at));
      attrs_.clear();
    }
    const std::size_t tail_from = carry_from == std::string_view::npos ? last_end : carry_from;
    take(el.tail, tail_from, gt + 1 - tail_from);
  }

  void tally_other(std::string_view local) {
    auto [it, inserted] = other_index_.try_emplace(local, static_cast<std::uint32_t>(doc_.other_names.size()));
    if (inserted) {
      doc_.other_names.emplace_back(local);
      doc_.other_counts.push_back(1);
    } else {
      ++doc_.other_counts[it->second];
    }
  }

  std::string_view s_;
  const SharedText* shared_;
  std::size_t attr_room_;
  std::size_t pos_ = 0;
  std::uint64_t next_id_ = 2;  // the root has 1
  // Markup read so far (every node that starts with "<"), and the count of
  // "<" left in the text when first needed (by grow_long_list).
  static constexpr std::size_t kUncounted = static_cast<std::size_t>(-1);
  std::size_t markup_read_ = 0;
  std::size_t lt_left_ = kUncounted;
  std::size_t markup_counted_ = 0;
  Document doc_;
  std::vector<Open> open_;               // open_[0] is the root
  std::vector<std::vector<Node>> kids_;  // children collected per open depth
  std::vector<Attr> attrs_;              // attributes of the tag being read
  // Keys view the input text, which outlives the reader.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> open_by_name_;
  std::unordered_map<std::string_view, std::uint32_t> other_index_;
};

}  // namespace

Document parse_document(std::string_view text) { return Reader(text).run(); }

Document parse_document(const char* text) { return Reader(text).run(); }

std::optional<std::size_t> truncated_at_line(std::string_view text) {
  if (parse_document(text).counts.unclosed == 0) return std::nullopt;
  std::string_view body = text;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  std::size_t line = 1;
  for (const char c : body) line += c == '\n' ? 1 : 0;
  return line;
}

Document parse_document(std::string_view text, const ReadOptions& options) {
  return Reader(text, nullptr, options.attr_room).run();
}

Document parse_document(std::string&& text) { return parse_document(std::move(text), ReadOptions{}); }

Document parse_document(std::string&& text, const ReadOptions& options) {
  SharedText* shared = SharedText::adopt(std::move(text));
  struct Hold {
    SharedText* p;
    ~Hold() { p->release(); }
  } hold{shared};
  return Reader(std::string_view(shared->data(), shared->size()), shared, options.attr_room).run();
}

std::string unescape_attr_value(std::string_view text) {
  std::string out;
  std::size_t amp = find_byte(text, 0, text.size(), '&');
  if (amp == text.size()) return std::string(text);
  out.reserve(text.size());
  std::size_t from = 0;
  struct Entity {
    std::string_view name;
    char ch;
  };
  static constexpr Entity kEntities[] = {
      {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'},
  };
  while (amp < text.size()) {
    out.append(text.data() + from, amp - from);
    std::size_t next = amp + 1;
    char replacement = '&';
    for (const Entity& e : kEntities) {
      if (text.compare(amp, e.name.size(), e.name) == 0) {
        replacement = e.ch;
        next = amp + e.name.size();
        break;
      }
    }
    out.push_back(replacement);
    from = next;
    amp = find_byte(text, from, text.size(), '&');
  }
  out.append(text.data() + from, text.size() - from);
  return out;
}

}  // namespace svgscene
