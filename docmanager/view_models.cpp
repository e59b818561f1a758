/*
 * Converts the active paint to and from its text form and carries out the state changes of the
 * model behind the vector palettes. Live metrics are cleared either at once by a new report or
 * later through the queue, and a token counter makes an outdated delayed clear do nothing.
 */
#include "docmanager/view_models.h"

namespace docmanager {

std::optional<SVGPanelEnumColorType> svg_panel_color_type(std::string_view raw) {
  if (raw == "fill") return SVGPanelEnumColorType::fill;
  if (raw == "stroke") return SVGPanelEnumColorType::stroke;
  return std::nullopt;
}

std::string_view svg_panel_color_type_raw(SVGPanelEnumColorType t) {
  return t == SVGPanelEnumColorType::stroke ? "stroke" : "fill";
}

void SVGInfoPanelVM::set_svg_panel(std::optional<engine::SVGSelectedPanel> panel) {
  svg_panel.set(std::move(panel));
  if (live_metrics.get()) {
    ++live_metrics_clear_token;
    live_metrics.set(std::nullopt);
  }
}

void SVGInfoPanelVM::schedule_live_metrics_clear() {
  if (!live_metrics.get()) return;
  const std::int64_t token = ++live_metrics_clear_token;
  if (!queue) return;
  std::weak_ptr<SVGInfoPanelVM*> weak = self_;
  // The weak handle expires with the model, so a clear that is still waiting then finds nothing to
  // touch.
  queue->postDelayed(kLiveMetricsLinger, [weak, token] {
    auto self = weak.lock();
    if (self && (*self)->live_metrics_clear_token == token) (*self)->live_metrics.set(std::nullopt);
  });
}

void SVGInfoPanelVM::set_active_paint(SVGPanelEnumColorType paint) {
  const SVGPanelEnumColorType before = active_paint.get();
  active_paint.set(paint);
  // Setting the same paint again does not call back.
  if (active_paint.get() != before && onActivePaintChanged)
    onActivePaintChanged(std::string(svg_panel_color_type_raw(active_paint.get())));
}

}  // namespace docmanager
