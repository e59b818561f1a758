#pragma once
// Spray strokes: small filled dots scattered around the pointer during a drag.
// The dot generator runs once per sample point (all calls of one drag share
// one random source and one set of used positions); the spray command then
// inserts one group holding one small element per dot as one undoable step
// labelled "Spray".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scene/core/command_result.h"
#include "scene/core/scene.h"
#include "scene/path/pencil_stroke.h"  // IdSource

namespace svgscene {

// The spray settings; the field names are the keys of the settings
// dictionary, the initialisers the defaults of a missing key.
struct SprayParams {
  double width = 0;          // diameter of the spray area; not positive: default
  std::int32_t density = 20; // attempts per sample point; below 2 means 1
  double dotWidth = 1;       // circle radius / outer radius of a shape
  double dotVariance = 1;    // random size variation; 0: every dot dotWidth
  double opacity = 1;        // opacity of the whole group
  std::int32_t shape = 0;    // 0 circle, 1 square, 2 triangle, 3 diamond, 4 star, 5 cross, 6 hexagon
  std::int32_t origin = 0;   // 0 uniform over the disc, 1 towards the centre, 2 towards the rim
  std::int32_t rotate = 0;   // 1: random rotation per non-circle dot
  double direction = -1;     // degrees from +x towards +y; negative: all directions
  double spread = 90;        // degrees of the fan, clamped to [1, 360]
  double edgeFade = 0;       // opacity fall-off towards the rim, clamped to [0, 1]
  double opacityVar = 0;     // random opacity variation, clamped to [0, 1]
};

struct SprayDot {
  double x = 0;         // whole numbers
  double y = 0;
  double size = 0;      // a multiple of 0.25
  double rotation = 0;  // degrees, 0 or a multiple of 0.1 in [0, 360)
  double opacity = 1;   // a multiple of 0.001 in [0.05, 1]

  friend bool operator==(const SprayDot&, const SprayDot&) = default;
};

// The positions already sprayed during one drag, as "x|y" texts (numbers
// through stroke_number_text). A dot never lands twice on one position.
class SprayUsedPositions {
 public:
  bool contains(const std::string& key) const { return index_.count(key) != 0; }
  void add(std::string key);
  const std::vector<std::string>& texts() const { return texts_; }  // in placing order
  std::size_t size() const { return texts_.size(); }

 private:
  std::vector<std::string> texts_;
  std::unordered_set<std::string> index_;
};

struct [[nodiscard]] SprayResult : CommandResult {
  std::uint64_t nid = 0;  // the new group
};

// A uniform double in [0, 1) per call.
using RandomSource = std::function<double()>;

// MT19937-64 seeded with `seed` when it is a positive number (truncated to an
// unsigned 64-bit integer), else with one value from /dev/urandom; each number
// is one 64-bit output times 2^-64.
RandomSource make_spray_random(double seed);

// `width` when positive, else max(10, 10 * scale) for a positive scale, else
// max(10, 15).
double spray_diameter(const SprayParams& params, double scale);

// Tries `density` dots around (cx, cy) within `diameter`, drawing random
// numbers in a fixed order per attempt (angle, radius, then size, rotation and
// opacity only where they vary), and appends the dots placed.
void spray_dots(const SprayParams& params, const RandomSource& random, SprayUsedPositions& used,
                std::vector<SprayDot>& dots, double cx, double cy, double diameter);

// The "d" text of a non-circle dot: the shape's vertices scaled by the size,
// rotated and moved to the dot, numbers to thousandths: "M..L..Z".
std::string spray_shape_d(std::int32_t shape, const SprayDot& dot);

// Builds <g id fill stroke="none" style="pointer-events:inherit"
// [fill-opacity]> with one circle or path per dot and inserts it as child
// `index` of `parent` in one transaction labelled "Spray" (the selection is
// not changed). No dots, or a parent that does not exist: ok = false and the
// scene is untouched.
SprayResult spray_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index,
                         const std::vector<SprayDot>& dots, std::string_view fill, std::int32_t shape,
                         const IdSource& ids, double group_opacity);

}  // namespace svgscene
