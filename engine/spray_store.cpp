/*
 * Reads the spray settings from the user defaults, writes changes back and builds the JSON
 * parameters of a stroke. Loading goes through typed readers that put a fallback in place of a
 * missing or mistyped entry. Setters change the field first and then write it out, so a field may
 * hold an out-of-range number; strokeParams does the limiting when a stroke needs the values. With
 * no defaults object the store runs on its fallbacks and keeps changes in memory only.
 */
#include "engine/spray_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

#include "util/defaults.h"

namespace engine {

namespace {

// Steps of 45 degrees, clockwise on screen because y grows downwards. "all" is left out on purpose
// of the lookup, which then yields -1.
constexpr std::array<std::pair<std::string_view, double>, 8> kDirections = {{
    {"right", 0},   {"down-right", 45}, {"down", 90},    {"down-left", 135},
    {"left", 180},  {"up-left", 225},   {"up", 270},     {"up-right", 315},
}};

// The size does not use this prefix: its key is "NorvSpraySize", without the dot.
std::string key_for(std::string_view name) { return "NorvSpray." + std::string(name); }

// A stored number of any value, else the default.
double load_double(const kb::Defaults* d, std::string_view name, double fallback) {
  if (d == nullptr) return fallback;
  const auto v = d->object(key_for(name));
  return v.is_number() ? v.get<double>() : fallback;
}

std::string load_string(const kb::Defaults* d, std::string_view name, const char* fallback) {
  if (d == nullptr) return fallback;
  const auto v = d->object(key_for(name));
  return v.is_string() ? v.get<std::string>() : std::string(fallback);
}

// The result of the write is dropped, so a failed write leaves the new value in memory only.
void store_double(std::string_view name, double v) {
  if (auto d = kb::Defaults::standard()) (void)d->setDouble(key_for(name), v);
}

void store_string(std::string_view name, const std::string& v) {
  if (auto d = kb::Defaults::standard()) (void)d->setString(key_for(name), v);
}

// Clamped; a value that is not a number takes the lower bound.
double clamp_or_low(double v, double low, double high) { return std::isnan(v) ? low : std::clamp(v, low, high); }

}  // namespace

double sprayDirectionDegrees(std::string_view name) {
  for (const auto& [n, degrees] : kDirections)
    if (n == name) return degrees;
  return -1;
}

NorvSprayStore& NorvSprayStore::shared() {
  static NorvSprayStore* store = new NorvSprayStore();  // lives as long as the process
  return *store;
}

void NorvSprayStore::load() {
  // The shared pointer is held for the whole function because the raw pointer d is used down to
  // the seed.
  const std::shared_ptr<kb::Defaults> holder = kb::Defaults::standard();
  const kb::Defaults* d = holder.get();
  // Zero doubles as "nothing stored": a missing, zero or negative size becomes 15.
  const double stored_size = d ? d->doubleOr("NorvSpraySize", 0) : 0;
  size_ = stored_size > 0 ? stored_size : 15;
  density_ = load_double(d, "density", 20);
  dot_size_ = load_double(d, "dotSize", 1);
  dot_variance_ = load_double(d, "dotVar", 1);
  opacity_ = load_double(d, "opacity", 1);
  opacity_var_ = load_double(d, "opacityVar", 0);
  edge_fade_ = load_double(d, "edgeFade", 0);
  spread_ = load_double(d, "spread", 90);
  shape_ = load_string(d, "shape", "circle");
  origin_ = load_string(d, "origin", "even");
  direction_ = load_string(d, "direction", "all");
  rotate_ = load_string(d, "rotate", "off");
  // A seed of 0 or less counts as absent. The drawn replacement is not written back, so a later
  // load draws again until setSeed stores one.
  const std::int64_t stored_seed = d ? d->intOr("NorvSpray.seed", 0) : 0;
  seed_ = stored_seed > 0 ? stored_seed : drawSeed();
}

void NorvSprayStore::setSize(double v) {
  // Only the stored copy is raised to 1: after setSize(0.4), size() gives 0.4, but the next load
  // gives 1.
  size_ = v;
  if (auto d = kb::Defaults::standard()) (void)d->setDouble("NorvSpraySize", std::max(v, 1.0));
}
void NorvSprayStore::setDensity(double v) { store_double("density", density_ = v); }
void NorvSprayStore::setDotSize(double v) { store_double("dotSize", dot_size_ = v); }
void NorvSprayStore::setDotVariance(double v) { store_double("dotVar", dot_variance_ = v); }
void NorvSprayStore::setOpacity(double v) { store_double("opacity", opacity_ = v); }
void NorvSprayStore::setOpacityVar(double v) { store_double("opacityVar", opacity_var_ = v); }
void NorvSprayStore::setEdgeFade(double v) { store_double("edgeFade", edge_fade_ = v); }
void NorvSprayStore::setSpread(double v) { store_double("spread", spread_ = v); }
// The argument is the assigned member itself, so the text is read after the move into shape_ has
// finished.
void NorvSprayStore::setShape(std::string v) { store_string("shape", shape_ = std::move(v)); }
void NorvSprayStore::setOrigin(std::string v) { store_string("origin", origin_ = std::move(v)); }
void NorvSprayStore::setDirection(std::string v) { store_string("direction", direction_ = std::move(v)); }
void NorvSprayStore::setRotate(std::string v) { store_string("rotate", rotate_ = std::move(v)); }
void NorvSprayStore::setSeed(std::int64_t v) {
  seed_ = v;
  if (auto d = kb::Defaults::standard()) (void)d->setInt("NorvSpray.seed", v);
}

// Goes through the setters so the defaults are overwritten too. The values must match the
// fallbacks in load.
void NorvSprayStore::resetToPlain() {
  setDensity(20);
  setDotSize(1);
  setDotVariance(1);
  setOpacity(1);
  setOpacityVar(0);
  setEdgeFade(0);
  setSpread(90);
  setShape("circle");
  setOrigin("even");
  setDirection("all");
  setRotate("off");
}

bool NorvSprayStore::hasNonPlainOptions() const {
  // Density, dot size, dot variance and spread are not looked at, so changing only those still
  // counts as plain.
  return shape_ != "circle" || origin_ != "even" || direction_ != "all" || rotate_ != "off" || edge_fade_ != 0 ||
         opacity_var_ != 0 || opacity_ != 1;
}

std::int64_t NorvSprayStore::drawSeed() {
  std::random_device source;
  // 0..999998 plus 1 gives 1..999999, so a drawn seed passes the "above 0" test in load.
  std::uniform_int_distribution<std::int64_t> pick(0, 999998);
  return pick(source) + 1;
}

nlohmann::ordered_json NorvSprayStore::strokeParams(double width) const {
  nlohmann::ordered_json p = nlohmann::ordered_json::object();
  p["width"] = width;
  // 20.5 becomes 21; 0.4 rounds to 0 and is then raised to 1.
  const double density = std::round(density_);  // halves away from zero
  p["density"] = std::isnan(density) ? 1.0 : std::max(density, 1.0);
  p["dotWidth"] = std::isnan(dot_size_) ? 0.25 : std::max(dot_size_, 0.25);
  // The comparison is false for a value that is not a number as well, so that case also ends at 0.
  p["dotVariance"] = dot_variance_ >= 0 ? dot_variance_ : 0.0;
  p["opacity"] = clamp_or_low(opacity_, 0.05, 1);
  p["opacityVar"] = clamp_or_low(opacity_var_, 0, 1);
  p["edgeFade"] = clamp_or_low(edge_fade_, 0, 1);
  p["shape"] = shape_;
  p["origin"] = origin_;
  // The name is sent as an angle: "down" gives 90, "all" gives -1.
  p["direction"] = sprayDirectionDegrees(direction_);
  p["spread"] = clamp_or_low(spread_, 1, 360);
  p["rotate"] = rotate_;
  p["seed"] = seed_;
  return p;
}

}  // namespace engine
