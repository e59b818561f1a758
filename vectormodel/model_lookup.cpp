// Small lookups shared by every operation source of the master model.
#include <memory>

#include "scene/core/id_allocator.h"
#include "util/string_ext.h"
#include "vectormodel/model_internal.h"

namespace vectormodel {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string norv_attr_or_style(const svgscene::Node& element, std::string_view property) {
  const std::string& direct = svgscene::get_attr(element, property);
  if (!direct.empty()) return direct;
  if (property.empty()) return {};
  const std::string& style = svgscene::get_attr(element, "style");
  std::size_t from = 0;
  while (true) {
    const std::size_t at = style.find(property, from);
    if (at == std::string::npos) return {};
    from = at + property.size();
    // The name must start a declaration: at the start, after ';' or a blank.
    if (at > 0 && style[at - 1] != ';' && !is_blank(style[at - 1])) continue;
    std::size_t p = at + property.size();
    while (p < style.size() && is_blank(style[p])) ++p;
    if (p >= style.size() || style[p] != ':') continue;
    const std::size_t start = p + 1;
    const std::size_t end = style.find(';', start);
    const std::string_view value(style.data() + start, (end == std::string::npos ? style.size() : end) - start);
    return std::string(trim_blanks(value));
  }
}

svgscene::IdGenerator norv_id_generator(const svgscene::Scene& scene) {
  auto ids = std::make_shared<svgscene::IdAllocator>(scene);
  return [ids] { return ids->next(); };
}

std::optional<std::string> norv_text_result(std::string text) {
  if (!kb::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace vectormodel
