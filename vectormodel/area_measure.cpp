#include "vectormodel/area_measure.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "scene/core/style_values.h"
#include "scene/text/area/area_measure.h"  // area_letter_spacing_px, area_word_spacing_px
#include "scene/text/text_engine.h"
#include "scene/text/text_font.h"

namespace vectormodel {

namespace {

NorvAreaMeasure& override_slot() {
  static NorvAreaMeasure slot;
  return slot;
}

// The engine lives from its first use to the end of the process; the
// measurers hold a plain pointer to it.
svgscene::TextEngine* shared_engine() {
  static std::once_flag once;
  static std::unique_ptr<svgscene::TextEngine> engine;
  std::call_once(once, [] { engine = std::make_unique<svgscene::TextEngine>(); });
  return engine.get();
}

// CSS weight of a font-weight text: bold spellings 700, a number from 1 on
// (capped at the CSS maximum), anything else the normal 400.
int css_weight(std::string_view text) {
  if (text == "700" || text == "bold" || text == "bolder") return 700;
  if (text.empty()) return 400;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return 400;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
  (void)end;
  if (ec == std::errc::result_out_of_range) return 1000;
  if (ec != std::errc() || value < 1) return 400;
  return value > 1000 ? 1000 : value;
}

svgscene::TextFont text_font(const svgscene::AreaFont& area) {
  svgscene::TextFont font;  // "Sans", 24, 400, upright, no spacing, kerning on, normal width
  if (!area.family.empty()) font.familyList = area.family;
  font.size = area.size;
  font.cssWeight = css_weight(area.weight);
  if (area.style == "italic")
    font.slant = 1;
  else if (area.style == "oblique")
    font.slant = 2;
  font.letterSpacing = svgscene::area_letter_spacing_px(area);
  font.wordSpacing = svgscene::area_word_spacing_px(area);
  if (!area.stretch.empty()) svgscene::parse_font_stretch(area.stretch, font.width, font.stretchPct);
  if (!area.variation_settings.empty()) font.axes = svgscene::parse_font_variation_settings(area.variation_settings);
  font.hScale = area.hscale;
  font.kern = area.kerning;
  return font;
}

}  // namespace

NorvAreaMeasure norv_area_measure() {
  if (override_slot()) return override_slot();
  svgscene::TextEngine* engine = shared_engine();
  if (engine == nullptr || engine->font_manager() == nullptr || !engine->has_shaper())
    return [](const std::string&, const svgscene::AreaFont&) { return 0.0; };
  return [engine](const std::string& text, const svgscene::AreaFont& font) -> double {
    if (text.empty()) return 0.0;
    return engine->measure(text, text_font(font)).advance;
  };
}

void norv_set_area_measure_override(NorvAreaMeasure measure) { override_slot() = std::move(measure); }

}  // namespace vectormodel
