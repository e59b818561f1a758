/*
 * Starts a shape dialog's fields from what was last confirmed for the same kind, and turns them
 * back into points on OK. Two maps shared by the whole process, keyed by kind, carry the values
 * from one dialog to the next: the constructor reads them and a successful confirm writes them.
 * They hold points, so a later dialog in another unit shows the same lengths.
 */
#include "docmanager/shape_dialog_model.h"

#include <algorithm>
#include <utility>

namespace {

// What the dialog last confirmed, per kind, in points; never saved.
std::map<std::string, std::pair<double, double>>& shape_size_memory() {
  static std::map<std::string, std::pair<double, double>> m;
  return m;
}
std::map<std::string, std::map<std::string, double>>& shape_param_memory() {
  static std::map<std::string, std::map<std::string, double>> m;
  return m;
}

}  // namespace

NorvShapeDialogModel::NorvShapeDialogModel(std::string kind, NorvSetupUnits units)
    : kind_(std::move(kind)), units_(units) {
  const double f = norv_points_per_unit(units_);
  auto size = shape_size_memory().find(kind_);
  // Points divided by points per unit: with 72 points to the unit, a remembered 144 shows as 2. A
  // kind not yet confirmed starts at 100 points.
  width = (size != shape_size_memory().end() ? size->second.first : 100) / f;
  height = (size != shape_size_memory().end() ? size->second.second : 100) / f;
  std::map<std::string, double> params;
  if (auto it = shape_param_memory().find(kind_); it != shape_param_memory().end()) params = it->second;
  auto param = [&](const char* key, double fallback) {
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
  };
  corner = param("rx", kind_ == "rect" ? 0 : 10) / f;
  radius = param("r", 50) / f;
  radius2 = param("r2", 25) / f;
  sides = static_cast<std::int64_t>(param("sides", 6));
  points = static_cast<std::int64_t>(param("points", 5));
}

std::optional<std::map<std::string, double>> NorvShapeDialogModel::confirm() const {
  const double f = norv_points_per_unit(units_);
  auto pt = [f](double v) { return v * f; };
  const bool radial = kind_ == "polygon" || kind_ == "star";
  // Written as a negated "greater than" so that NaN is refused too. Returning here leaves the
  // remembered values untouched.
  if (radial ? !(radius > 0) : !(width > 0 && height > 0)) return std::nullopt;
  std::map<std::string, double> r;
  if (kind_ == "polygon") {
    r["r"] = pt(radius);
    r["sides"] = static_cast<double>(std::max<std::int64_t>(3, sides));
  } else if (kind_ == "star") {
    r["r"] = pt(radius);
    r["r2"] = pt(radius2);
    r["points"] = static_cast<double>(std::max<std::int64_t>(3, points));
  } else {
    r["w"] = pt(width);
    r["h"] = pt(height);
    if (kind_ == "roundedrect") r["rx"] = std::max(0.0, pt(corner));
    // A plain rectangle carries "rx" only when it is above 0, whereas a rounded one always has it,
    // raised to at least 0.
    if (kind_ == "rect" && corner > 0) r["rx"] = pt(corner);
  }
  if (!radial) shape_size_memory()[kind_] = {pt(width), pt(height)};
  shape_param_memory()[kind_] = {{"r", pt(radius)},
                                 {"r2", pt(radius2)},
                                 {"sides", static_cast<double>(sides)},
                                 {"points", static_cast<double>(points)},
                                 {"rx", pt(corner)}};
  return r;
}

void NorvShapeDialogModel::forgetRemembered() {
  shape_size_memory().clear();
  shape_param_memory().clear();
}
