// Operations that replace the selected objects by others: Reset Bounding
// Box, Expand, Create Outlines and Rasterize; and the document's image list
// for the Links palette, which rasterizing refreshes.
#include <cmath>
#include <cstdio>

#include "canvas/export/export_limits.h"
#include "canvas/export/raster_export.h"
#include "engine/error_report.h"
#include "engine/norv_skia_engine.h"
#include "util/klogger.h"
#include "util/string_ext.h"

namespace engine {

namespace {

void raster_done(const Done& done) {
  if (done) done();
}

// The plan's number under `key`, when it is one.
std::optional<double> plan_number(const Dict& plan, const char* key) {
  auto it = plan.find(key);
  if (it == plan.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The pixel side the export draws for a length in page units at `ppi`:
// rounded half away from zero, at least 1.
double raster_side(double units, double ppi) {
  const double r = std::round(units * ppi / 72);
  return r > 1 ? r : 1;
}

}  // namespace

void NorvSkiaEngine::js_reset_bounding_box_a(Done done) {
  const Keys ids = editSelectionIds([&](const Keys& sel) { return native_model->masterResetBoundingBox(sel); });
  // Shapes may have been replaced by new paths with new keys.
  if (!ids.empty() && onApplySelectionNids) onApplySelectionNids(ids);
  raster_done(done);
}

void NorvSkiaEngine::js_expand_selection_a(bool outlineStroke, Count done) {
  std::int64_t count = 0;
  if (!haveMasterAfterRecovery()) {
    reportDeadPath("skia:js_expand_selection_a(outlineStroke:)");
  } else {
    count = static_cast<std::int64_t>(editSelectionIds([&](const Keys& sel) {
                                        return native_model->masterExpandSelection(sel, outlineStroke);
                                      }).size());
  }
  if (done) done(count);
}

void NorvSkiaEngine::js_create_outlines_a(Count done) {
  const auto ids = editSelectionIds([&](const Keys& sel) { return native_model->masterCreateOutlines(sel); });
  if (done) done(static_cast<std::int64_t>(ids.size()));
}

double NorvSkiaEngine::rasterizeResolution(double ppi) {
  if (!std::isfinite(ppi) || ppi < 1) return 144;
  return ppi > 2400 ? 2400 : ppi;
}

void NorvSkiaEngine::js_rasterize_selection_a(double ppi, bool whiteBackground, TextAnswer done) {
  auto end = [&](std::optional<std::string> refusal = std::nullopt) {
    if (done) done(std::move(refusal));
  };
  const Keys sel = selectionForEdit();
  if (sel.empty()) return end();

  const std::optional<Dict> plan = native_model->masterRasterizePlan(sel);
  const auto svg = plan ? plan->find("svg") : Dict::const_iterator();
  const std::optional<double> x = plan ? plan_number(*plan, "x") : std::nullopt;
  const std::optional<double> y = plan ? plan_number(*plan, "y") : std::nullopt;
  const std::optional<double> w = plan ? plan_number(*plan, "width") : std::nullopt;
  const std::optional<double> h = plan ? plan_number(*plan, "height") : std::nullopt;
  if (!plan || svg == plan->end() || !svg->is_string() || !x || !y || !w || !h || *w <= 0 || *h <= 0) {
    ALog().xwarning("rasterize: no measurable painted box for the selection");
    return end();
  }
  const double res = rasterizeResolution(ppi);

  // A raster past the export cap would fail only after the renderer had
  // asked for gigabytes; refuse it up front, naming the size, with nothing
  // drawn and the document as it was.
  const double pw = raster_side(*w, res), ph = raster_side(*h, res);
  if (!svgexport::check_export_size(pw, ph).empty()) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "Rasterize: at %g ppi the image would be %.0f \xC3\x97 %.0f pixels, more than the largest image "
                  "that can be made (%lld pixels a side, %lld pixels in all). Choose a lower resolution.",
                  res, pw, ph, static_cast<long long>(svgexport::kExportMaxSide),
                  static_cast<long long>(svgexport::kExportMaxPixels));
    ALog().xwarning(text);
    return end(kb_localized(text, {}, {}, {}, "rasterize refused"));
  }

  svgexport::ExportOptions options;
  options.dpi = res;
  options.normalize = true;
  // Drawn straight onto opaque white rather than flattened afterwards: the
  // same pixels and size, without decoding the PNG again.
  options.opaque_background = whiteBackground;
  // A page-sized raster at print resolution has tens of millions of pixels:
  // trying every filter on every row at the default level takes longer than
  // drawing them, for files only about a sixth smaller.
  options.png_level = 3;
  options.png_filters = gfx::PngFilters::up;
  std::string png;
  if (!svgexport::render_png(svg->get_ref<const std::string&>(), std::string(), options, png) || png.empty()) {
    ALog().xwarning("rasterize: the native renderer produced no PNG for the selection");
    return end();
  }
  const std::string href = "data:image/png;base64," + to_base64(png);
  png.clear();
  png.shrink_to_fit();
  const Keys ids = native_model->masterReplaceSelectionWithImage(sel, href, *x, *y, *w, *h);
  if (ids.empty()) return end();
  syncWebMirrorAfterCommit(ids);
  js_list_images_a();
  end();
}

void NorvSkiaEngine::js_list_images_a(Done done) {
  if (!native_model->hasMaster()) recoverMasterIfMissing();
  std::vector<NorvLinkItem> items;
  if (native_model->hasMaster())
    if (std::optional<std::string> text = native_model->serializeMaster()) items = linkItemsFromSVG(*text);
  if (auto dm = gui_delegatex()) dm->wire_links_vm(items);
  raster_done(done);
}

}  // namespace engine
