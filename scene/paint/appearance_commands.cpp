/*
 * Changes how nodes look by writing attributes and inline style declarations. Commands such as
 * set_opacity() check their input and drop ids that no longer resolve, then open one labelled
 * transaction, make their edits and end in finish(); refused input returns before a transaction
 * exists. The readers for opacity and blend mode look at the inline style before the plain
 * attribute, so several writers clean the style as well. An edit may move node storage, which is
 * why nodes are looked up by id again instead of being held across edits.
 */
#include "scene/paint/appearance_commands.h"

#include <array>
#include <cmath>

#include "scene/core/number_text.h"
#include "scene/core/text_chars.h"
#include "scene/paint/color_value.h"

namespace svgscene {
namespace {

constexpr std::array<std::string_view, 16> kCssModes = {
    "normal", "multiply",   "screen",     "overlay",    "darken", "lighten",    "color-dodge", "color-burn",
    "hard-light", "soft-light", "difference", "exclusion", "hue", "saturation", "color", "luminosity"};
// No name is in both tables, so the table a mode is found in decides how set_blend_mode() stores
// it.
constexpr std::array<std::string_view, 14> kOperators = {"clear",    "src",     "dst",      "src-over", "dst-over",
                                                         "src-in",   "dst-in",  "src-out",  "dst-out",  "src-atop",
                                                         "dst-atop", "xor",     "plus",     "modulate"};

bool is_css_mode(std::string_view m) {
  for (auto v : kCssModes)
    if (v == m) return true;
  return false;
}
bool is_operator(std::string_view m) {
  for (auto v : kOperators)
    if (v == m) return true;
  return false;
}

// Keeps the order of the ids and any duplicates.
std::vector<std::uint64_t> existing(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> out;
  for (auto nid : nids)
    if (find_node(scene.root(), nid) != nullptr) out.push_back(nid);
  return out;
}

// Every value was already there: a success that made no edit.
CommandResult already_set() {
  CommandResult r;
  r.ok = true;
  return r;
}

CommandResult finish(Transaction& tx) {
  CommandResult r;
  r.ok = true;
  // The count is of edits still pending, so it has to be taken before commit().
  r.changed = static_cast<std::int32_t>(tx.pending().size());
  tx.commit();
  return r;
}

// Replaces a listed group by the non-group elements below it and passes other nodes through as
// they are. Ids that resolve to nothing are dropped.
std::vector<std::uint64_t> stroke_targets(const Scene& scene, const std::vector<std::uint64_t>& nids) {
  std::vector<std::uint64_t> out;
  for (auto nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n == nullptr) continue;
    if (n->is_element() && local_name(n->name) == "g")
      collect_stroke_targets(*n, out);
    else
      out.push_back(nid);
  }
  return out;
}

}  // namespace

// Fixed labels are matched on the trimmed, lower-cased name. Otherwise the name is turned into
// words: "xlink:href" loses everything up to the colon and gives "Href".
std::string undo_label_for_attr(std::string_view name) {
  std::size_t b = 0, e = name.size();
  while (b < e && static_cast<unsigned char>(name[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(name[e - 1]) <= 32) --e;
  const std::string key = ascii_lower(name.substr(b, e - b));
  static const std::array<std::pair<std::string_view, std::string_view>, 8> kRows = {{
      {"fill", "Fill Color"},
      {"stroke", "Stroke Color"},
      {"opacity", "Opacity"},
      {"mix-blend-mode", "Blend Mode"},
      {"stroke-width", "Stroke Weight"},
      {"marker-start", "Start Marker"},
      {"marker-mid", "Mid Marker"},
      {"marker-end", "End Marker"},
  }};
  for (const auto& [k, v] : kRows)
    if (k == key) return std::string(v);
  std::string_view rest = key;
  // The prefix is 10 characters long, and substr() clamps, so shorter names simply fail to match.
  if (rest.substr(0, 10) == "data-norv-") rest.remove_prefix(10);
  if (const auto colon = rest.find(':'); colon != std::string_view::npos) rest.remove_prefix(colon + 1);
  std::string out;
  bool upper = true;
  for (char c : rest) {
    if (c == ' ' || c == '-' || c == '.' || c == '_') {
      out += ' ';
      upper = true;
      continue;
    }
    // Only a letter that starts a word is raised. Any other character ends the start of the word
    // too, so "2nd" stays "2nd".
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper = false;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? std::string("Change") : out;
}

StyleDeclarations parse_style_declarations(std::string_view text) {
  StyleDeclarations out;
  std::size_t pos = 0;
  // With `<=`, empty text or text ending in ";" yields one last empty piece, which has no colon
  // and is skipped. When no ";" is left, pos becomes size + 1 and the loop ends.
  while (pos <= text.size()) {
    std::size_t semi = text.find(';', pos);
    if (semi == std::string_view::npos) semi = text.size();
    const std::string_view piece = text.substr(pos, semi - pos);
    pos = semi + 1;
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = trim_lower(piece.substr(0, colon));
    if (name.empty()) continue;
    // The split is at the first colon, so later colons stay in the value. Repeated names are all
    // kept, in order.
    out.emplace_back(std::move(name), std::string(trim_ascii_space(piece.substr(colon + 1))));
  }
  return out;
}

std::string format_style_declarations(const StyleDeclarations& decls) {
  std::string out;
  for (const auto& [n, v] : decls) {
    if (!out.empty()) out += ' ';
    out += n;
    out += ": ";
    out += v;
    out += ';';
  }
  return out;
}

// The private attribute comes first, but counts only when it names a known operator. Then come the
// first non-empty inline declaration and the plain attribute.
std::string effective_blend_mode(const Node& node) {
  const std::string norv = trim_lower(get_attr(node, "data-norv-blend"));
  if (is_operator(norv)) return norv;
  for (const auto& [n, v] : parse_style_declarations(get_attr(node, "style")))
    if (n == "mix-blend-mode" && !v.empty()) return ascii_lower(v);
  if (const auto a = find_attr_value(node, "mix-blend-mode"); a && !a->empty()) return trim_lower(*a);
  return "normal";
}

double node_opacity(const Node& node) {
  for (const auto& [n, v] : parse_style_declarations(get_attr(node, "style"))) {
    if (n != "opacity") continue;
    // A declaration that does not read as a number is passed over, and the search goes on to later
    // ones and then the attribute.
    if (const std::optional<double> x = leading_number(v)) return *x;
  }
  if (const auto a = find_attr_value(node, "opacity"); a && !a->empty()) {
    if (const std::optional<double> x = leading_number(*a)) return *x;
  }
  return 1.0;
}

void set_presentation_attribute(Transaction& tx, const Node& node, std::string_view name,
                                std::optional<std::string_view> value) {
  const std::uint64_t nid = node.nid;
  // Read the style before editing: the edit may move the node's storage.
  const std::string style = get_attr(node, "style");
  // `node` must not be used after this call; the saved id and style copy serve the rest.
  tx.setAttr(nid, name, value);
  if (style.empty()) return;
  StyleDeclarations decls = parse_style_declarations(style);
  const std::string key = trim_lower(name);
  const auto before = decls.size();
  std::erase_if(decls, [&](const auto& d) { return d.first == key; });
  // Nothing was dropped, so the style is left as written: no extra edit is counted and its spacing
  // is not reformatted.
  if (decls.size() == before) return;
  // An emptied style is removed rather than left behind as an empty attribute.
  if (decls.empty())
    tx.setAttr(nid, "style", std::nullopt);
  else
    tx.setAttr(nid, "style", format_style_declarations(decls));
}

CommandResult set_attribute_on_nodes(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                                     std::optional<std::string_view> value, const std::string& label) {
  if (nids.empty()) return {};
  Transaction tx(scene, label);
  for (auto nid : nids)
    if (find_node(scene.root(), nid) != nullptr) tx.setAttr(nid, name, value);
  return finish(tx);
}

CommandResult change_attribute(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                               std::optional<std::string_view> value) {
  const auto kept = existing(scene, nids);
  if (kept.empty()) return {};
  if (name == "opacity" && value) {
    // Unreadable text becomes NaN, which equals nothing, so the shortcut below is not taken and
    // the edit goes ahead.
    const double x = leading_number(*value).value_or(std::nan(""));
    bool all_equal = true;
    for (auto nid : kept)
      if (!(node_opacity(*find_node(scene.root(), nid)) == x)) all_equal = false;
    if (all_equal) return already_set();
  }
  return set_attribute_on_nodes(scene, kept, name, value, undo_label_for_attr(name));
}

CommandResult set_text_attribute(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                                 std::optional<std::string_view> value) {
  const auto kept = existing(scene, nids);
  if (kept.empty()) return {};
  Transaction tx(scene, undo_label_for_attr(name));
  for (auto nid : kept) {
    const Node* n = find_node(scene.root(), nid);
    // Also drops a same-named inline declaration, which would otherwise go on overriding the new
    // attribute value.
    if (n != nullptr) set_presentation_attribute(tx, *n, name, value);
  }
  return finish(tx);
}

void collect_stroke_targets(const Node& node, std::vector<std::uint64_t>& out) {
  // Iterative: any nesting depth is safe.
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return false;
    // Groups are left out but still entered, as are the children of listed elements.
    if (local_name(n.name) != "g") out.push_back(n.nid);
    return true;
  });
}

CommandResult set_stroke_attribute(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view name,
                                   std::string_view value) {
  const auto targets = stroke_targets(scene, nids);
  if (targets.empty()) return {};
  return set_attribute_on_nodes(scene, targets, name, value, undo_label_for_attr(name));
}

CommandResult set_opacity(Scene& scene, const std::vector<std::uint64_t>& nids, double percent) {
  // Percent becomes a fraction, 25 giving 0.25. There is no clamping, so 150 is stored as 1.5.
  const std::string text = format_number_g(percent * 0.01);
  const auto kept = existing(scene, nids);
  if (kept.empty()) return {};
  // Parsed back from the text, so the comparison uses the number as it would be stored, after any
  // rounding by the formatter.
  const double x = leading_number(text).value_or(std::nan(""));
  bool all_equal = true;
  for (auto nid : kept)
    if (!(node_opacity(*find_node(scene.root(), nid)) == x)) all_equal = false;
  if (all_equal) return already_set();
  Transaction tx(scene, undo_label_for_attr("opacity"));
  for (auto nid : kept) {
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr) set_presentation_attribute(tx, *n, "opacity", text);
  }
  return finish(tx);
}

CommandResult set_blend_mode(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode_in) {
  const std::string mode = trim_lower(mode_in);
  const bool op = is_operator(mode);
  if (!op && !is_css_mode(mode)) return {};
  const auto kept = existing(scene, nids);
  if (kept.empty()) return {};
  Transaction tx(scene, "Blend Mode");
  for (auto nid : kept) {
    const Node* n = find_node(scene.root(), nid);
    // Nodes already showing the mode get no edit, so `changed` stays 0 when that holds for all of
    // them.
    if (n == nullptr || effective_blend_mode(*n) == mode) continue;
    StyleDeclarations decls = parse_style_declarations(get_attr(*n, "style"));
    std::erase_if(decls, [](const auto& d) { return d.first == "mix-blend-mode"; });
    // "normal" is expressed by having no declaration, and an operator is no CSS value, so neither
    // goes into the style.
    if (!op && mode != "normal") decls.emplace_back("mix-blend-mode", mode);
    if (decls.empty())
      tx.setAttr(nid, "style", std::nullopt);
    else
      tx.setAttr(nid, "style", format_style_declarations(decls));
    // One place is left holding the mode. Going from multiply to src-over drops the style
    // declaration and sets the private attribute; going back has to clear that attribute, because
    // effective_blend_mode() reads it first.
    tx.setAttr(nid, "mix-blend-mode", std::nullopt);
    if (op)
      tx.setAttr(nid, "data-norv-blend", mode);
    else
      tx.setAttr(nid, "data-norv-blend", std::nullopt);
  }
  return finish(tx);
}

CommandResult set_knockout(Scene& scene, const std::vector<std::uint64_t>& nids, bool on) {
  if (nids.empty()) return {};
  // Only groups can take the setting; other nodes in the selection are ignored, and without any
  // group no transaction is opened.
  std::vector<std::uint64_t> groups;
  for (auto nid : nids) {
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr && n->is_element() && local_name(n->name) == "g") groups.push_back(nid);
  }
  if (groups.empty()) return {};
  Transaction tx(scene, "Knockout Group");
  for (auto nid : groups) {
    if (on)
      tx.setAttr(nid, "data-norv-knockout", "1");
    else
      tx.setAttr(nid, "data-norv-knockout", std::nullopt);
    // Looked up again because the edit above may have moved the node. The second attribute has to
    // go as well: panel_knockout() falls back to it when the first is missing, so switching off
    // would otherwise have no effect there.
    const Node* n = find_node(scene.root(), nid);
    if (n != nullptr && !get_attr(*n, "data-knockout").empty()) tx.setAttr(nid, "data-knockout", std::nullopt);
  }
  return finish(tx);
}

CommandResult set_stroke_align(Scene& scene, const std::vector<std::uint64_t>& nids, std::string_view mode_in) {
  const std::string mode = trim_lower(mode_in);
  if (mode != "center" && mode != "inside" && mode != "outside") return {};
  const auto targets = stroke_targets(scene, nids);
  if (targets.empty()) return {};
  // An empty optional removes the attribute, which is how center is stored; panel_stroke_align()
  // reads a missing value as center. The view points into `mode`, which must live until the call
  // below returns.
  std::optional<std::string_view> value;
  if (mode != "center") value = mode;
  return set_attribute_on_nodes(scene, targets, "data-norv-stroke-align", value, "Stroke Align");
}

}  // namespace svgscene
