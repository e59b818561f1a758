// Text and font functions of `__scene`: the text content of an element,
// styled runs stored as tspans, a family's variation axes and the list of
// installed fonts.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "scene/core/text_codecs.h"
#include "scripting/host/run_ctx.h"
#include "scripting/host/text_engine_shared.h"

namespace svgscene {

namespace {

// Takes plain text and escapes it, so callers must not escape it first.
Node text_node(std::string_view raw) {
  Node t;
  t.kind = NodeKind::text;
  t.text = SmallString(escape_xml_text(raw));
  return t;
}

// Needs a scene Ref and an open transaction, and tests for neither. The ids are copied first
// because each removal changes the list being read. Nodes of every kind go, not just text.
void clear_children(RunCtx& ctx, const Ref& r) {
  std::vector<std::uint64_t> ids;
  for (const Node& c : r.node->children) ids.push_back(c.nid);
  for (std::uint64_t id : ids) ctx.transaction->removeNode(id);
}

// Passes style and fill down as the values in force; a tspan's own attribute replaces the outer
// one whole, with no merging of style properties. A tspan with fill red holding "a" and an inner
// tspan with a style holding "b" gives two runs, both red, the second with that style. Elements
// other than tspan are skipped with their contents.
void collect_runs(const Node& parent, const std::string& style, const std::string& fill, std::vector<TextRun>& out) {
  for (const Node& c : parent.children) {
    if (c.kind == NodeKind::text) {
      std::string text = decode_entities(c.text.view());
      if (!text.empty()) out.push_back({std::move(text), style, fill});
    } else if (c.is_element() && local_name(c.name.view()) == "tspan") {
      const Attr* s = find_attr(c, "style");
      const Attr* f = find_attr(c, "fill");
      collect_runs(c, s ? s->value.str() : style, f ? f->value.str() : fill, out);
    }
  }
}

std::string json_string_or_empty(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Unpacks four bytes, highest first: 0x77676874 becomes "wght". Zero gives an empty string, which
// scene_font_axes then drops by its length test.
std::string tag_text(std::uint32_t tag) {
  if (tag == 0) return {};
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((tag >> shift) & 0xFF);
  return s;
}

}  // namespace

std::string scene_get_text(RunCtx& ctx, std::uint64_t h) { return eff_text(ctx, resolve(ctx, h)); }

// On a scene node the old children go entirely, nested elements included, and an empty text leaves
// the node without children. On a created node the entry's own text changes and its created
// children stay.
void scene_set_text(RunCtx& ctx, std::uint64_t h, std::string_view text) {
  const Ref r = resolve(ctx, h);
  if (r.kind == Ref::Kind::created) {
    ctx.created[r.id].text = std::string(text);
    return;
  }
  if (r.kind != Ref::Kind::scene || !ctx.transaction) return;
  clear_children(ctx, r);
  if (!text.empty()) ctx.transaction->insertNode(r.id, 0, text_node(text));
}

std::vector<TextRun> scene_text_runs(RunCtx& ctx, std::uint64_t h) {
  std::vector<TextRun> out;
  const Ref r = resolve(ctx, h);
  if (r.kind == Ref::Kind::created) {
    if (!ctx.created[r.id].text.empty()) out.push_back({ctx.created[r.id].text, "", ""});
  } else if (r.kind == Ref::Kind::scene) {
    collect_runs(*r.node, "", "", out);
  }
  return out;
}

void scene_set_text_runs(RunCtx& ctx, std::uint64_t h, std::string_view json) {
  const nlohmann::json runs = nlohmann::json::parse(json, nullptr, false);
  // Tested before anything is cleared, so malformed JSON leaves the existing text in place, while
  // an empty array empties a scene node.
  if (!runs.is_array()) return;
  const Ref r = resolve(ctx, h);
  // An entry has room for one plain text, so the runs are joined and their styles and fills
  // dropped.
  if (r.kind == Ref::Kind::created) {
    std::string text;
    for (const auto& e : runs)
      if (e.is_object() && e.contains("text") && e["text"].is_string()) text += e["text"].get<std::string>();
    ctx.created[r.id].text = std::move(text);
    return;
  }
  if (r.kind != Ref::Kind::scene || !ctx.transaction) return;
  clear_children(ctx, r);
  // Counts the runs inserted, not the array's items, so skipped items leave no gap: "a", an empty
  // text and "b" land at 0 and 1.
  std::uint64_t k = 0;
  for (const auto& e : runs) {
    if (!e.is_object()) continue;
    const std::string text = json_string_or_empty(e, "text");
    if (text.empty()) continue;
    const std::string style = json_string_or_empty(e, "style");
    const std::string fill = json_string_or_empty(e, "fill");
    Node n;
    if (!style.empty() || !fill.empty()) {
      n.kind = NodeKind::element;
      n.name = SmallString("tspan");
      n.tag = ElementKind::tspan;
      if (!fill.empty()) n.attrs.push_back(written_attr("fill", fill));
      if (!style.empty()) n.attrs.push_back(written_attr("style", style));
      // Without this, XML white space handling could drop spaces at the edges of a run and join
      // words across two runs.
      n.attrs.push_back(written_attr("xml:space", "preserve"));
      n.tail = SmallString(">");
      n.close_text = SmallString("</tspan>");
      n.children.push_back(text_node(text));
    } else {
      n = text_node(text);
    }
    ctx.transaction->insertNode(r.id, k++, std::move(n));
  }
}

std::vector<FontAxis> scene_font_axes(std::string_view family) {
  std::vector<FontAxis> out;
  TextEngine* engine = shared_script_text_engine();
  if (family.empty() || !engine) return out;
  for (const FontAxisInfo& a : engine->variation_axes(family, 400, 0)) {
    std::string tag = tag_text(a.tag);
    if (tag.size() != 4) continue;
    out.push_back({std::move(tag), a.minimum, a.def, a.maximum, a.hidden});
  }
  return out;
}

// The list is built once per process and then shared, so fonts installed later do not appear. It
// is allocated and not freed, which keeps the returned reference valid for good, and call_once
// covers first calls from several threads.
const std::vector<InstalledFont>& scene_font_list() {
  static std::once_flag once;
  static std::vector<InstalledFont>* list = new std::vector<InstalledFont>;
  std::call_once(once, [] {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FAMILY, FC_STYLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, os);
    auto text = [](FcPattern* p, const char* object) {
      FcChar8* s = nullptr;
      // The string belongs to the pattern, so it is copied here, before the font set is destroyed.
      return FcPatternGetString(p, object, 0, &s) == FcResultMatch && s ? std::string(reinterpret_cast<char*>(s))
                                                                       : std::string();
    };
    for (int i = 0; set && i < set->nfont; ++i) {
      InstalledFont f{text(set->fonts[i], FC_POSTSCRIPT_NAME), text(set->fonts[i], FC_FAMILY),
                      text(set->fonts[i], FC_STYLE)};
      // An entry needs both a name and a family to be listed, and names that start with a dot are
      // left out.
      if (f.name.empty() || f.family.empty() || f.name[0] == '.' || f.family[0] == '.') continue;
      if (f.style.empty()) f.style = "Regular";
      list->push_back(std::move(f));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pattern);
    // Sorts by family and then by name; entries equal in both keep the order in which fontconfig
    // gave them.
    std::stable_sort(list->begin(), list->end(), [](const InstalledFont& a, const InstalledFont& b) {
      return a.family != b.family ? a.family < b.family : a.name < b.name;
    });
  });
  return *list;
}

}  // namespace svgscene
