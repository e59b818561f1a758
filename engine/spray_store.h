#pragma once
// NorvSprayStore: the spray tool's settings for the whole application, kept
// in the user defaults (keys "NorvSpraySize" and "NorvSpray.<name>") and
// turned into the parameter dictionary of a spray stroke. The Spray palette
// edits the same instance; every change is stored at once.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Degrees from +x towards +y (down) of a direction name; -1 ("all around")
// for "all" and every name outside the table.
double sprayDirectionDegrees(std::string_view name);

class NorvSprayStore {
 public:
  static NorvSprayStore& shared();

  // Reads every setting from the standard user defaults again (the shared
  // instance does it once, when it is created).
  void load();

  double size() const { return size_; }
  double density() const { return density_; }
  double dot_size() const { return dot_size_; }
  double dot_variance() const { return dot_variance_; }
  double opacity() const { return opacity_; }
  double opacity_var() const { return opacity_var_; }
  double edge_fade() const { return edge_fade_; }
  double spread() const { return spread_; }
  const std::string& shape() const { return shape_; }
  const std::string& origin() const { return origin_; }
  const std::string& direction() const { return direction_; }
  const std::string& rotate() const { return rotate_; }
  std::int64_t seed() const { return seed_; }

  // Each setter stores its key at once; the size is stored not below 1.
  void setSize(double v);
  void setDensity(double v);
  void setDotSize(double v);
  void setDotVariance(double v);
  void setOpacity(double v);
  void setOpacityVar(double v);
  void setEdgeFade(double v);
  void setSpread(double v);
  void setShape(std::string v);
  void setOrigin(std::string v);
  void setDirection(std::string v);
  void setRotate(std::string v);
  void setSeed(std::int64_t v);

  // Back to the plain spray; size and seed stay.
  void resetToPlain();
  bool hasNonPlainOptions() const;
  // A seed in 1..999999 from the system's random source.
  static std::int64_t drawSeed();

  // The thirteen stroke parameters for a spray of that width, clamped.
  nlohmann::ordered_json strokeParams(double width) const;

 private:
  NorvSprayStore() { load(); }
  double size_ = 15, density_ = 20, dot_size_ = 1, dot_variance_ = 1, opacity_ = 1, opacity_var_ = 0,
         edge_fade_ = 0, spread_ = 90;
  std::string shape_ = "circle", origin_ = "even", direction_ = "all", rotate_ = "off";
  std::int64_t seed_ = 1;
};

}  // namespace engine
