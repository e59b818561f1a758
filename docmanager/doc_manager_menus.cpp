// The Tools, Font and Size menus, and the rows of the menu actions this
// file and its neighbours (LUT preview, second canvas window) run.
#include <cctype>
#include <charconv>

#include "docmanager/command_table.h"
#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/norv_tool.h"
#include "engine/lm_settings.h"
#include "util/string_ext.h"

namespace docmanager {

constexpr std::size_t kRecentFontFamilies = 10;

void NorvDocManager::x_select_tool_menu(const std::string& raw) {
  if (auto tool = norv_tool_from_raw(raw)) select_tool(std::string(norv_tool_raw_value(*tool)));
}

namespace {

bool same_family_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// The family moves to the front of the recent families (at most ten, names
// compared without case).
void note_recent_font_family(const std::string& raw) {
  const std::string family = kb_trim(raw);
  if (family.empty() || family == "\xE2\x80\x94 mixed \xE2\x80\x94") return;
  LmPrefUIObj& prefs = LmPrefUIObj::shared();
  nlohmann::ordered_json& stored = prefs.settings.extra["recent_font_families"];
  std::vector<std::string> recent{family};
  if (stored.is_array())
    for (const auto& v : stored)
      if (v.is_string() && !same_family_name(v.get<std::string>(), family) && recent.size() < kRecentFontFamilies)
        recent.push_back(v.get<std::string>());
  stored = recent;
  prefs.save_pref();
}

std::vector<std::string> recent_font_families() {
  std::vector<std::string> out;
  const auto& extra = LmPrefUIObj::shared().settings.extra;
  auto it = extra.find("recent_font_families");
  if (it != extra.end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string() && out.size() < kRecentFontFamilies) out.push_back(v.get<std::string>());
  return out;
}

void NorvDocManager::x_set_font_menu(const std::string& family) {
  // Items that are not families (headers) carry this mark.
  if (family.empty() || family.front() == '\x1D') return;
  note_recent_font_family(family);
  // A live preview from the font menu applies the family itself as it ends.
  if (NorvFontPreview::shared()->commit(family)) return;
  engine_task([family](engine::NorvSkiaEngine& e) { e.js_set_font_family_a(family); });
}

void NorvDocManager::x_set_font_size_menu(const std::string& size) {
  std::int64_t points = 0;
  const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), points);
  if (size.empty() || ec != std::errc() || end != size.data() + size.size() || points <= 0) return;
  engine_task([points](engine::NorvSkiaEngine& e) { e.js_set_font_size_a(points); });
}

void NorvDocManager::x_text_align(const std::string& code) {
  if (code.empty()) return;
  engine_task([code](engine::NorvSkiaEngine& e) { e.js_set_text_align_a(code); });
}

void NorvDocManager::x_change_case(const std::string& mode) {
  // The text being edited converts its own characters first (the engine
  // asks it), then the selected text objects.
  if (mode.empty()) return;
  engine_task([mode](engine::NorvSkiaEngine& e) { e.js_set_text_case_a(mode); });
}

void add_menu_commands(NorvCommandTable& t) {
  // Items whose represented object is their argument.
  auto with_argument = [](void (NorvDocManager::*fn)(const std::string&)) {
    return [fn](NorvDocManager& m, const NorvCommand& c) {
      if (c.represented) (m.*fn)(*c.represented);
    };
  };
  t.add({"x_select_tool_menu", with_argument(&NorvDocManager::x_select_tool_menu), {}});
  t.add({"x_set_font_menu", with_argument(&NorvDocManager::x_set_font_menu), {}});
  t.add({"x_set_font_size_menu", with_argument(&NorvDocManager::x_set_font_size_menu), {}});
  t.add({"x_text_align", with_argument(&NorvDocManager::x_text_align), {}});
  t.add({"x_change_case", with_argument(&NorvDocManager::x_change_case), {}});
  t.add({"x_toggle_lut_preview", [](NorvDocManager& m, const NorvCommand&) { m.x_toggle_lut_preview(); }, {}});
  t.add({"x_open_gpu_window", [](NorvDocManager& m, const NorvCommand&) { m.open_gpu_window(true); }, {}});
}

}  // namespace docmanager
