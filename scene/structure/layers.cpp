/*
 * Finds, reads and builds the layers of a drawing, which are the titled groups directly under the
 * root svg, and brings a loaded document into that shape. Titles are stored in escaped form, so
 * names pass through escape_text on the way in and through decode_references on the way out. The
 * load pass, identify_layers, works in two stages whose order matters: it first wraps stray
 * content into new layers, then hands out ids to content below the root's children. Elements that
 * stood loose are reached by the second stage only because the first has moved them a level down.
 */
#include "scene/structure/layers.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/paint/paint_defs.h"

namespace svgscene {

namespace {

// Local names of the drawable content that must live inside a layer and
// that receives ids on load. Sorted for binary search.
constexpr std::string_view kContentTags[] = {
    "a",    "circle",   "ellipse",  "foreignObject", "g",    "image", "line", "path",
    "polygon", "polyline", "rect", "svg",           "text", "tspan", "use",
};

// The match is case-sensitive and on the local name. Elements outside the list, such as defs or
// title, are neither wrapped into a layer nor given an id by identify_layers.
bool is_content_tag(std::string_view local) {
  return std::binary_search(std::begin(kContentTags), std::end(kContentTags), local);
}

// Relies on the caller to have ruled out surrogates and values above 0x10FFFF. Example: 0xE9 takes
// the two-byte branch and gives C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the predefined entities and numeric references; anything that is
// not a well-formed reference is copied as it stands.
void decode_references(std::string_view text, std::string& out) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t semi = text.find(';', i + 1);
    // The longest code point, "&#x10FFFF;", has its semicolon 9 places after the ampersand, so 12
    // leaves room for a few leading zeros. With a semicolon farther off, the ampersand is taken as
    // plain text.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += text[i++];
      continue;
    }
    const std::string_view ref = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      // The parse must use up every digit, so "&#12z;" stays literal, as does a number too large
      // for 32 bits. Zero and surrogates are refused because they have no place in UTF-8 text.
      if (!digits.empty() && res.ec == std::errc() && res.ptr == digits.data() + digits.size() && cp != 0 &&
          cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        append_utf8(out, cp);
        done = true;
      }
    } else {
      for (const auto& [name, ch] : kEntities)
        if (ref == name) {
          out += ch;
          done = true;
          break;
        }
    }
    if (done) {
      // Jumping past the semicolon keeps decoded output from being read again: "&amp;lt;" becomes
      // "&lt;" and not "<".
      i = semi + 1;
    } else {
      // Only the ampersand is copied, so a reference that starts later in the rejected stretch is
      // still found: "&x&lt;" gives "&x<".
      out += text[i++];
    }
  }
}

}  // namespace

Node* scene_svg_root(Scene& scene) { return root_svg(scene.root()); }

const Node* scene_svg_root(const Scene& scene) { return root_svg(scene.root()); }

const Node* layer_title(const Node& layer) {
  for (const Node& c : layer.children)
    if (c.is_element() && local_name(c.name) == "title") return &c;
  return nullptr;
}

Node* layer_title(Node& layer) {
  for (Node& c : layer.children)
    if (c.is_element() && local_name(c.name) == "title") return &c;
  return nullptr;
}

// Only direct text children count. Each is decoded by itself, so a reference split over two text
// nodes stays literal.
std::string layer_title_text(const Node& title) {
  std::string out;
  for (const Node& c : title.children)
    if (c.kind == NodeKind::text) decode_references(c.text, out);
  return out;
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A title with no text is enough here, whereas identify_layers treats such a group as stray and
// wraps it.
bool is_layer_element(const Node& node) {
  return node.is_element() && local_name(node.name) == "g" && layer_title(node) != nullptr;
}

bool is_guides_layer(const Node& node) {
  return node.is_element() && local_name(node.name) == "g" &&
         (get_attr(node, "id") == vocab::guides_layer_id || !get_attr(node, vocab::data_norv_guides_layer).empty());
}

bool layer_visible(const Node& layer) { return get_attr(layer, "display") != "none"; }

// Either attribute locks the layer, so unlocking has to deal with both.
bool layer_locked(const Node& layer) {
  return get_attr(layer, vocab::data_norv_locked) == "true" || get_attr(layer, vocab::data_locked) == "true";
}

// Layers with an empty title are listed with an empty name, and the guides layer is not filtered
// out.
std::vector<LayerInfo> list_layers(const Scene& scene) {
  std::vector<LayerInfo> out;
  const Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return out;
  for (const Node& c : svg->children) {
    if (!c.is_element() || local_name(c.name) != "g") continue;
    const Node* title = layer_title(c);
    if (title == nullptr) continue;
    out.push_back({c.nid, layer_title_text(*title), layer_visible(c), layer_locked(c)});
  }
  return out;
}

std::string default_layer_name(std::uint64_t n) {
  // A 64-bit number has at most 20 digits, so the conversion cannot run out of room. to_chars
  // writes no terminator, hence the explicit end.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  return "Layer " + std::string(buf, res.ptr);
}

Node make_layer_element(std::string_view name) {
  Node layer = new_element("g");
  Node title = new_element(vocab::se_title);
  Node text;
  text.kind = NodeKind::text;
  text.text = escape_text(name);
  title.children.push_back(std::move(text));
  layer.children.push_back(std::move(title));
  return layer;
}

bool identify_layers(Scene& scene, const IdGenerator& next_id) {
  Node* svg = scene_svg_root(scene);
  if (svg == nullptr) return false;
  const std::uint64_t svg_nid = svg->nid;
  bool has_se = false;
  for (const Attr& a : svg->attrs) has_se = has_se || a.name == vocab::xmlns_se;

  // Runs of stray content: consecutive strays not separated by a named layer.
  std::set<std::string> names;
  // Node ids are kept instead of pointers, because wrapping one run shifts the root's children in
  // memory.
  std::vector<std::vector<std::uint64_t>> runs;
  bool run_open = false;
  bool saw_g = false;
  for (const Node& c : svg->children) {
    if (!c.is_element()) continue;
    const std::string_view ln = local_name(c.name);
    bool stray = false;
    if (ln == "g") {
      saw_g = true;
      const Node* title = layer_title(c);
      std::string name = title ? layer_title_text(*title) : std::string();
      // Untitled groups and groups with an empty title join the surrounding run as a whole.
      if (name.empty()) {
        stray = true;
      } else {
        names.insert(std::move(name));
        // Closing the run keeps painting order: for a rect, a named layer and a circle, the circle
        // gets a second new layer above the named one.
        run_open = false;
      }
    } else if (is_content_tag(ln)) {
      stray = true;
    }
    if (stray) {
      // Elements that are not content, such as defs, leave the run open, so strays on both sides
      // of them share one layer.
      if (!run_open) runs.emplace_back();
      runs.back().push_back(c.nid);
      run_open = true;
    }
  }

  bool changed = false;
  if (!saw_g || !runs.empty()) {
    Transaction tx(scene, "Identify Layers");
    // New layers carry an se:title, so the prefix has to be declared on the root before they are
    // inserted.
    if (!has_se) tx.setAttr(svg_nid, vocab::xmlns_se, editor_namespace_uri);
    std::uint64_t n = 1;
    // Skips names found in the document as well as those already handed out: with "Layer 1"
    // present, two runs get "Layer 2" and "Layer 3".
    auto next_name = [&] {
      while (names.count(default_layer_name(n))) ++n;
      std::string name = default_layer_name(n);
      names.insert(name);
      return name;
    };
    // Reached only when the root has neither a group nor other content.
    if (runs.empty()) {
      tx.insertNode(svg_nid, append_index, make_layer_element(next_name()));
    }
    for (const std::vector<std::uint64_t>& run : runs) {
      // The new layer takes the place of the run's first element; the run
      // moves in behind its title in one batch.
      const Node* first = scene.findNode(run.front());
      const Node* root_svg_node = scene.findParent(run.front());
      // The index is worked out afresh for each run, since earlier runs have shortened the list.
      // With A, B, a named layer and C, wrapping A and B moves C from index 3 to 2.
      const std::uint64_t at = first && root_svg_node ? static_cast<std::uint64_t>(first - root_svg_node->children.data())
                                                      : append_index;
      const std::uint64_t layer = tx.insertNode(svg_nid, at, make_layer_element(next_name()));
      tx.moveNodes(run, layer, 1);
    }
    changed = !tx.pending().empty();
    tx.commitWithoutUndo();
  }

  if (next_id) {
    // Seeded ids are part of reading the drawing, like the layers above: they
    // are written straight into the tree, with no record for undo (a record
    // per element would cost a large drawing more than its ids), and the
    // scene's name index is told of each.
    Node* root_svg_node = scene.findNode(svg_nid);
    for (Node& top : root_svg_node->children) {
      if (!top.is_element()) continue;
      walk_preorder(top, [&](Node& n, std::size_t depth) {
        // Depth 0 is the root's child itself, so a layer without an id stays without one. Content
        // inside a top-level defs does get ids.
        if (depth > 0 && n.is_element() && is_content_tag(local_name(n.name)) && get_attr(n, "id").empty()) {
          const std::string id = next_id();
          if (Attr* a = find_attr(n, "id")) {
            // Present but empty: it takes the value, as an edit would.
            a->value.assign(id);
            a->has_value = true;
            a->dirty = true;
          } else {
            append_attr(n, make_new_attr(n, "id", id));
          }
          scene.noteNamesChanged(n);
          changed = true;
        }
        return true;
      });
    }
  }
  return changed;
}

}  // namespace svgscene
