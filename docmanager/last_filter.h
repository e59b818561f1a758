#pragma once
// The Filter menu's last applied filter, remembered for the whole program
// so the last-filter command can repeat it.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace docmanager {

struct NorvLastFilter {
  enum class Kind { adjustColors, colorsKind, blendColors, dropShadow, arrowheads, imageEffects };
  Kind kind = Kind::colorsKind;
  // adjustColors: saturateOnly, hue, saturation, brightness; colorsKind:
  // kind; blendColors: axis; dropShadow: dx, dy, blur, color, opacity;
  // arrowheads: start, end; imageEffects: settings.
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  std::string description() const;
  // The title the Filter menu shows for it ("Blend Horizontally").
  std::string title() const;
  // The menu action of the filter's own command, and the represented
  // object its menu item carries (none for most).
  std::string validatedAction() const;
  std::optional<std::string> probeRepresentedObject() const;
};

// Replaces the remembered filter and logs it.
void record_last_filter(NorvLastFilter filter);
const std::optional<NorvLastFilter>& last_filter();
void forget_last_filter();

}  // namespace docmanager
