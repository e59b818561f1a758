/*
 * Does the arithmetic, reading and storing behind the dialogs: it converts a move between offsets
 * and polar form, turns a JSON specification into typed transform values, and fills the Document
 * Setup model. Grid values pass through a snapshot both ways, read from the view preferences and
 * written to the user defaults, and the limits here are applied on writing, not in the model.
 * Loading the page size and loading the grid values touch different fields, so either may come
 * first.
 */
#include "docmanager/dialog_models.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "docmanager/view_prefs.h"
#include "engine/lm_settings.h"
#include "util/defaults.h"

namespace docmanager {

namespace {

// Multiplying by this turns radians into degrees; dividing turns degrees into radians.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

std::shared_ptr<kb::Defaults> defaults() { return kb::Defaults::standard(); }

// NaN and both infinities also become the lower limit, so no such value reaches the defaults
// through here.
double at_least(double v, double lo) { return std::isfinite(v) ? std::max(v, lo) : lo; }
// Clamps before narrowing: 0 becomes 1 and 500 becomes 100.
std::int32_t subdivisions(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 100)); }

}  // namespace

void NorvMoveModel::syncFromOffsets() {
  distance = std::hypot(horizontal, vertical);
  angle = std::atan2(-vertical, horizontal) * kDegrees;
}

// Distance 10 at 30 degrees gives about 8.66 across and -5 down, that is, upwards. Distance and
// angle stay as given.
void NorvMoveModel::syncFromPolar() {
  horizontal = distance * std::cos(angle / kDegrees);
  vertical = -distance * std::sin(angle / kDegrees);
}

NorvTransformSpec read_transform_spec(const nlohmann::ordered_json& spec) {
  NorvTransformSpec s;
  if (!spec.is_object()) return s;
  auto text = [&](const char* key, std::string& out) {
    if (auto it = spec.find(key); it != spec.end() && it->is_string()) out = it->get<std::string>();
  };
  auto real = [&](const char* key, double& out) {
    if (auto it = spec.find(key); it != spec.end() && it->is_number()) out = it->get<double>();
  };
  text("kind", s.kind);
  real("sx", s.sx);
  // Must stand between the two reads: {"sx":150} gives 150 by 150, and a numeric "sy" of 80 then
  // overrides the copy.
  s.sy = s.sx;
  real("sy", s.sy);
  real("angle", s.angle);
  text("axis", s.axis);
  return s;
}

// Built once, on the first call. The setup model stores an index into this list, so the order
// matters.
const std::vector<NorvArtboardPreset>& norv_artboard_presets() {
  static const std::vector<NorvArtboardPreset> presets = {
      {"Letter", 612, 792},  {"Legal", 612, 1008},  {"Tabloid", 792, 1224}, {"A3", 842, 1191},
      {"A4", 595, 842},      {"A5", 420, 595},      {"B5", 499, 709},
  };
  return presets;
}

void NorvDocumentSetupModel::load(double canvasWidth, double canvasHeight) {
  usePageSetup = false;
  readFromPrinter.reset();
  pageToSelection = false;
  // Otherwise the earlier size stays, and the preset and orientation are worked out from that.
  if (canvasWidth > 0 && canvasHeight > 0) {
    width = canvasWidth;
    height = canvasHeight;
  }
  size = -1;
  const auto& presets = norv_artboard_presets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const double a = presets[i].width, b = presets[i].height;
    // Half a point of tolerance absorbs rounding. A page of 792 by 612 matches Letter turned
    // round, index 0, and becomes landscape below; a square page counts as portrait.
    if ((std::abs(width - a) < 0.5 && std::abs(height - b) < 0.5) ||
        (std::abs(width - b) < 0.5 && std::abs(height - a) < 0.5))
      size = static_cast<int>(i);
  }
  orientation = height < width ? NorvOrientation::landscape : NorvOrientation::portrait;
  units = norv_units_from_abbreviation(LmPrefUIObj::shared().settings.units).value_or(NorvSetupUnits::points);
}

void NorvDocumentSetupModel::load_grid_defaults() {
  const NorvGridSnapshot s = NorvGridSnapshot::read();
  pageMargin = s.pageMargin;
  showGrid = s.showGrid;
  snapToGrid = s.snapToGrid;
  gridSize = s.gridStep;
  snapStep = s.snapStep;
  subdivX = s.subdivX;
  subdivY = s.subdivY;
  gridOriginMargin = s.originMargin;
}

void NorvDocumentSetupModel::store_grid_defaults() const {
  NorvGridSnapshot s;
  s.showGrid = showGrid;
  s.snapToGrid = snapToGrid;
  s.pageMargin = pageMargin;
  s.gridStep = gridSize;
  s.snapStep = snapStep;
  s.subdivX = subdivX;
  s.subdivY = subdivY;
  s.originMargin = gridOriginMargin;
  s.write();
}

NorvGridSnapshot NorvGridSnapshot::read() {
  NorvGridSnapshot s;
  s.showGrid = view_prefs::flag(view_prefs::kShowGrid, false);
  s.snapToGrid = view_prefs::flag(view_prefs::kSnapGrid, false);
  s.pageMargin = view_prefs::page_margin();
  s.gridStep = view_prefs::grid_step();
  s.snapStep = view_prefs::snap_step();
  s.subdivX = view_prefs::grid_subdiv_x();
  s.subdivY = view_prefs::grid_subdiv_y();
  s.originMargin = view_prefs::grid_origin_margin();
  return s;
}

void NorvGridSnapshot::write() const {
  auto d = defaults();
  // Without a defaults store nothing is written, the origin setting included.
  if (!d) return;
  (void)d->setDouble(view_prefs::kPageMargin, at_least(pageMargin, 0));
  (void)d->setDouble(view_prefs::kGridStep, at_least(gridStep, 0.01));
  (void)d->setDouble(view_prefs::kSnapStep, at_least(snapStep, 0.01));
  (void)d->setInt(view_prefs::kGridSubdivX, subdivisions(subdivX));
  (void)d->setInt(view_prefs::kGridSubdivY, subdivisions(subdivY));
  view_prefs::set_grid_origin_margin(originMargin);
  (void)d->setBool(view_prefs::kShowGrid, showGrid);
  (void)d->setBool(view_prefs::kSnapGrid, snapToGrid);
}

}  // namespace docmanager
