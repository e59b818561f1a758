#include "scene/effects/referenced_defs.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <vector>

#include "scene/core/writer.h"
#include "scene/effects/node_build.h"

namespace svgscene {

namespace {

void add_id(std::vector<std::string>& ids, std::string_view id) {
  if (id.empty()) return;
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
}

// "url(" blanks, an optional quote, "#", then the id up to ")", a quote or a
// blank.
void gather_url_refs(std::string_view text, std::vector<std::string>& ids) {
  std::size_t pos = 0;
  while ((pos = text.find("url(", pos)) != std::string_view::npos) {
    std::size_t p = pos + 4;
    while (p < text.size() && is_markup_blank(text[p])) ++p;
    if (p < text.size() && (text[p] == '"' || text[p] == '\'')) ++p;
    if (p >= text.size() || text[p] != '#') {
      pos += 4;
      continue;
    }
    const std::size_t start = ++p;
    while (p < text.size() && text[p] != ')' && text[p] != '"' && text[p] != '\'' && !is_markup_blank(text[p])) ++p;
    add_id(ids, text.substr(start, p - start));
    pos = p;
  }
}

// "=" directly followed by a quote and "#": the id runs to the same quote.
void gather_attr_refs(std::string_view text, std::vector<std::string>& ids) {
  std::size_t pos = 0;
  while ((pos = text.find('=', pos)) != std::string_view::npos) {
    if (pos + 2 >= text.size() || (text[pos + 1] != '"' && text[pos + 1] != '\'') || text[pos + 2] != '#') {
      ++pos;
      continue;
    }
    const char quote = text[pos + 1];
    const std::size_t start = pos + 3;
    std::size_t end = text.find(quote, start);
    if (end == std::string_view::npos) end = text.size();
    add_id(ids, text.substr(start, end - start));
    pos = end;
  }
}

}  // namespace

std::string collect_referenced_defs(const Node& root, std::string_view markup, std::size_t limit) {
  std::string output;
  if (markup.empty()) return output;
  // Texts still to scan; every entry but the first is a definition already in
  // the output, so the list is bounded by the limit.
  std::deque<std::string> work;
  work.emplace_back(markup);
  std::unordered_set<std::string> seen;
  while (!work.empty()) {
    const std::string text = std::move(work.front());
    work.pop_front();
    std::vector<std::string> ids;
    gather_url_refs(text, ids);
    gather_attr_refs(text, ids);
    for (const std::string& id : ids) {
      if (!seen.insert(id).second) continue;
      const Node* def = find_element_by_id(root, id);
      if (def == nullptr) continue;
      const std::string_view name = local_name(def->name);
      if (name == "svg" || name == "defs") continue;
      std::string serialised = serialize_node(clone_without_nids(*def));
      if (serialised.empty() || serialised.size() > limit || output.size() > limit - serialised.size()) continue;
      output += serialised;
      work.push_back(std::move(serialised));
    }
  }
  return output;
}

}  // namespace svgscene
