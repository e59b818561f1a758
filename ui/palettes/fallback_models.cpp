/*
 * Builds each model in a function-local static, so it is constructed once even when threads race
 * to the first call. The objects are never deleted, so references to them stay valid while other
 * statics are destroyed at exit.
 */
#include "ui/palettes/fallback_models.h"

#include <string>

#include "docmanager/norv_tool.h"

namespace ui {

docmanager::SVGToolVM& fallbackToolModel() {
  static docmanager::SVGToolVM* model = [] {
    auto* m = new docmanager::SVGToolVM;
    m->svg_is_photo.set(true);
    m->svg_current_tool.set(std::string(docmanager::norv_tool_raw_value(docmanager::norv_tool::tool_marquee_rect)));
    return m;
  }();
  return *model;
}

docmanager::SVGInfoPanelVM& fallbackInfoModel() {
  static auto* model = new docmanager::SVGInfoPanelVM;
  return *model;
}

docmanager::NorvLayersVM& fallbackLayersModel() {
  static auto* model = new docmanager::NorvLayersVM;
  return *model;
}

docmanager::NorvMeasureVM& fallbackMeasureModel() {
  static auto* model = new docmanager::NorvMeasureVM;
  return *model;
}

}  // namespace ui
