// The page size of the document, read from the attributes of the scene's
// root svg element: width and height in user units (a "px" suffix allowed),
// else the viewBox's size, else US Letter.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/norv_skia_engine.h"
#include "scene/core/node.h"
#include "scene/structure/layers.h"

namespace engine {
namespace {

constexpr std::pair<double, double> kLetterPage{612, 792};

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The whole text as one number, nothing before or after it.
std::optional<double> whole_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A length of the root: blanks around it dropped and every "px" removed; a
// length in another unit does not count.
std::optional<double> root_length(const svgscene::Node& root, std::string_view name) {
  const std::optional<std::string> value = svgscene::find_attr_value(root, name);
  if (!value) return std::nullopt;
  std::string text(trimmed(*value));
  for (std::size_t at; (at = text.find("px")) != std::string::npos;) text.erase(at, 2);
  return whole_number(trimmed(text));
}

}  // namespace

std::pair<double, double> NorvSkiaEngine::documentPageSize() const {
  const svgscene::Scene* scene = native_model->masterSceneOpaquePtr();
  if (!scene) return kLetterPage;
  const svgscene::Node* root = svgscene::scene_svg_root(*scene);
  if (!root) return kLetterPage;
  const std::optional<double> w = root_length(*root, "width"), h = root_length(*root, "height");
  if (w && h && *w > 0 && *h > 0) return {*w, *h};
  const std::optional<std::string> box = svgscene::find_attr_value(*root, "viewBox");
  if (!box) return kLetterPage;
  std::vector<double> numbers;
  std::string_view rest(*box);
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of(" ,");
    const std::string_view piece = rest.substr(0, cut);
    if (auto v = whole_number(trimmed(piece))) numbers.push_back(*v);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0) return {numbers[2], numbers[3]};
  return kLetterPage;
}

}  // namespace engine
