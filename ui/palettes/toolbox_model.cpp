/*
 * Answers the toolbox's questions from the document that doc() finds at each call, and forwards
 * clicks to that document or its engine. Nothing about the document is stored, so a change of
 * document shows at the next call. Without one, reads give fallback or empty values and actions do
 * nothing.
 */
#include "ui/palettes/toolbox_model.h"

#include "docmanager/norv_doc_manager.h"
#include "docmanager/norv_tool.h"
#include "engine/norv_skia_engine.h"
#include "engine/svg_info_panel_protocol.h"
#include "ui/palettes/fallback_models.h"

namespace ui {

NorvToolboxModel::NorvToolboxModel(ActiveDoc activeDoc) : active_doc_(std::move(activeDoc)) {}

docmanager::NorvDocManager* NorvToolboxModel::doc() const {
  return active_doc_ ? active_doc_() : docmanager::PaletteRegistry::shared().activeDoc();
}

const std::vector<NorvToolboxItem>& NorvToolboxModel::items() {
  static const std::vector<NorvToolboxItem> list = [] {
    std::vector<NorvToolboxItem> out;
    bool pendingSeparator = false;
    for (const docmanager::NorvToolMenuRow& row : docmanager::norv_tools_menu_rows()) {
      // A separator on a skipped raster row carries over to the next vector row: "rect", a raster
      // row with a separator, then "star" puts it before "star". A leading one is dropped because
      // the list is still empty.
      pendingSeparator = pendingSeparator || row.separator_before;
      if (docmanager::norv_tool_is_raster(row.tool)) continue;
      out.push_back({std::string(docmanager::norv_tool_raw_value(row.tool)),
                     std::string(docmanager::norv_tool_title(row.tool)), docmanager::norv_tool_key(row.tool),
                     pendingSeparator && !out.empty()});
      pendingSeparator = false;
    }
    return out;
  }();
  return list;
}

const docmanager::SVGToolVM& NorvToolboxModel::toolModel() const {
  auto* d = doc();
  return d ? d->svg_tool_sui_vm : fallbackToolModel();
}

std::string NorvToolboxModel::currentTool() const { return toolModel().svg_current_tool.get(); }

void NorvToolboxModel::choose(const std::string& tool) {
  if (auto* d = doc()) d->select_tool(tool);
}

bool NorvToolboxModel::openToolDialog(const std::string& tool) {
  auto* d = doc();
  if (!d) return false;
  if (tool == "rect" || tool == "roundedrect" || tool == "ellipse" || tool == "polygon" || tool == "star") {
    d->open_shape_dialog_on_page(tool);
    return true;
  }
  if (tool == "xrotate" || tool == "xscale" || tool == "xreflect" || tool == "xshear") {
    // Dropping the first letter turns "xrotate" into "rotate", the name passed to the dialog.
    d->x_transform_dialog(tool.substr(1));
    return true;
  }
  return false;
}

std::string NorvToolboxModel::paint(bool stroke) const {
  auto* d = doc();
  if (!d) return {};
  return stroke ? d->svg_info_panel_sui_vm.strokeHex.get() : d->svg_info_panel_sui_vm.fillHex.get();
}

void NorvToolboxModel::pickPaint(bool stroke) {
  auto* d = doc();
  if (!d) return;
  // The present paint is passed along with the flag saying whether stroke or fill is being picked.
  d->current_skia_engine()->panelProtocol()->show_color_picker(paint(stroke), stroke);
}

}  // namespace ui
