/*
 * Scatters random dots around a point and puts them into the scene. spray_dots draws positions,
 * sizes, rotations and opacities from a RandomSource and appends to the caller's list;
 * SprayUsedPositions carries the taken positions from one call to the next, so dots of later calls
 * avoid earlier ones. spray_stroke then turns the collected list into one group element and
 * inserts it in a single transaction. spray_shape_d supplies the outline of each dot that is not a
 * circle.
 */
#include "scene/path/spray_stroke.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "scene/core/transaction.h"
#include "scene/path/coord_format.h"
#include "scene/path/stroke_builders.h"

namespace svgscene {

// The set decides whether the key is new and the list keeps the order of first use. The insert
// must come before the move, which leaves `key` without a dependable value.
void SprayUsedPositions::add(std::string key) {
  if (!index_.insert(key).second) return;
  texts_.push_back(std::move(key));
}

// A positive seed gives a repeatable sequence, with its fraction cut off. Zero, a negative number
// or NaN takes the seed from the system's random device.
RandomSource make_spray_random(double seed) {
  std::uint64_t s = 0;
  if (seed > 0) {
    // Seeds from 2^64 up do not fit; they saturate rather than overflow.
    s = seed >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                        : static_cast<std::uint64_t>(seed);
  } else {
    std::random_device device("/dev/urandom");
    s = (static_cast<std::uint64_t>(device()) << 32) | device();
  }
  // The engine is shared, so copies of the returned function continue one sequence instead of each
  // replaying it.
  auto engine = std::make_shared<std::mt19937_64>(s);
  // Scales 64 random bits to the range 0 to 1. The upper end can occur, because the largest
  // integers round up to 2^64 as a double.
  return [engine]() { return std::ldexp(static_cast<double>((*engine)()), -64); };
}

double spray_diameter(const SprayParams& params, double scale) {
  if (params.width > 0) return params.width;
  // A scale of 2 gives 20, a scale of 0.5 is raised to 10, and without a positive scale the result
  // is 15.
  return std::max(10.0, scale > 0 ? 10.0 * scale : 15.0);
}

// The number of random draws per attempt depends on the settings and on `used`: a taken position
// costs two draws, while size, rotation and jitter draw only when switched on. Adding or
// reordering a draw changes the picture a given seed produces.
void spray_dots(const SprayParams& params, const RandomSource& random, SprayUsedPositions& used,
                std::vector<SprayDot>& dots, double cx, double cy, double diameter) {
  const double r = diameter / 2;
  const double fan = std::clamp(params.spread, 1.0, 360.0) * kPi / 180;
  const double heading = params.direction * kPi / 180;
  // The exponent shapes the distance from the centre. A draw of 0.5 lands at 0.33 of the radius
  // with 1.6, at 0.84 with 0.25, and at 0.71 with 0.5, which spreads dots evenly over the area.
  const double exponent = params.origin == 1 ? 1.6 : params.origin == 2 ? 0.25 : 0.5;
  const double fade = std::clamp(params.edgeFade, 0.0, 1.0);
  const double jitter = std::clamp(params.opacityVar, 0.0, 1.0);
  const bool fading = r > 0 && fade > 0;
  // Width 3 with variance 1 gives sizes from 2 to 4. Width 1 with variance 2 starts at the lower
  // limit 0.5 and still reaches 3.
  const double base = std::max(params.dotWidth - params.dotVariance, 0.5);
  const double span = params.dotWidth + params.dotVariance - base;
  const std::int32_t attempts = params.density < 2 ? 1 : params.density;

  for (std::int32_t attempt = 0; attempt < attempts; ++attempt) {
    const double u1 = random();
    // A negative direction means the full circle. Otherwise the fan is centred on the heading:
    // direction 90 with spread 60 covers 60 to 120 degrees.
    const double angle = params.direction < 0 ? 2 * kPi * u1 : heading + (u1 - 0.5) * fan;
    const double u2 = random();
    const double h = params.origin == 0 ? std::sqrt(u2) : std::pow(u2, exponent);
    const double x = std::floor(cx + std::cos(angle) * r * h + 0.5);
    const double y = std::floor(cy + std::sin(angle) * r * h + 0.5);

    // The key is built from the rounded position, and the bar keeps 1|23 apart from 12|3. A
    // duplicate uses up its attempt, so fewer dots than `density` may result.
    std::string key = stroke_number_text(x);
    key += '|';
    key += stroke_number_text(y);
    if (used.contains(key)) continue;
    used.add(std::move(key));

    double size = params.dotWidth;
    if (params.dotVariance != 0) size = base + random() * span;
    // Sizes snap to quarters: 2.3 becomes 2.25.
    size = std::floor(size * 4 + 0.5) / 4;

    double rotation = 0;
    if (params.rotate == 1 && params.shape != 0) rotation = std::floor(random() * 3600) / 10;

    double b = 1;
    if (fading) b = 1 - fade * std::min(h, 1.0);
    // The factor is centred on 1: a jitter of 0.2 ranges from 0.8 to 1.2. Results of 1 or more
    // become plain 1 below.
    if (jitter > 0) b *= (1 - jitter) + 2 * random() * jitter;
    const double opacity = b < 1 ? std::floor(std::clamp(b, 0.05, 1.0) * 1000 + 0.5) / 1000 : 1.0;

    dots.push_back({x, y, size, rotation, opacity});
  }
}

namespace {

struct Vertex {
  double x, y;
};

// Corners are relative to the dot's centre, with y pointing down, so 270 degrees is the top.
std::vector<Vertex> shape_vertices(std::int32_t shape, double r) {
  auto polar = [r](std::initializer_list<double> degrees) {
    std::vector<Vertex> v;
    for (double deg : degrees) {
      const double a = deg * kPi / 180;
      v.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return v;
  };
  switch (shape) {
    case 2: return polar({270, 30, 150});
    case 3: return polar({0, 90, 180, 270});
    case 4: {
      std::vector<Vertex> v;
      for (int i = 0; i < 10; ++i) {
        const double a = (-90.0 + 36.0 * i) * kPi / 180;
        // Tips at r alternate with inner corners at 0.45 r, which gives a five-pointed star
        // starting at the top.
        const double len = (i % 2 == 0) ? r : 0.45 * r;
        v.push_back({len * std::cos(a), len * std::sin(a)});
      }
      return v;
    }
    case 5: {
      const double c = 0.34 * r;
      return {{-c, -r}, {c, -r}, {c, -c}, {r, -c}, {r, c},  {c, c},
              {c, r},   {-c, r}, {-c, c}, {-r, c}, {-r, -c}, {-c, -c}};
    }
    case 6: return polar({0, 60, 120, 180, 240, 300});
    default: return polar({45, 135, 225, 315});  // 1 and any other non-circle value
  }
}

}  // namespace

std::string spray_shape_d(std::int32_t shape, const SprayDot& dot) {
  const double theta = dot.rotation * kPi / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  std::string d;
  bool first = true;
  for (const Vertex& v : shape_vertices(shape, dot.size)) {
    d += first ? 'M' : 'L';
    first = false;
    // Each corner is turned about the origin first and then moved to the dot, so the shape spins
    // in place.
    d += format_rounded_number(dot.x + v.x * c - v.y * s);
    d += ',';
    d += format_rounded_number(dot.y + v.x * s + v.y * c);
  }
  d += 'Z';
  return d;
}

SprayResult spray_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index,
                         const std::vector<SprayDot>& dots, std::string_view fill, std::int32_t shape,
                         const IdSource& ids, double group_opacity) {
  SprayResult result;
  if (dots.empty() || !ids) return result;

  Node group = new_element("g", {
                                    {"id", ids()},
                                    {"fill", std::string(fill)},
                                    {"stroke", "none"},
                                    {"style", "pointer-events:inherit"},
                                });
  if (group_opacity < 1) group.attrs.push_back(new_attr("fill-opacity", stroke_number_text(group_opacity)));

  group.children.reserve(dots.size());
  for (const SprayDot& dot : dots) {
    Node el = shape == 0 ? new_empty_element("circle", {{"cx", stroke_number_text(dot.x)},
                                                        {"cy", stroke_number_text(dot.y)},
                                                        {"r", stroke_number_text(dot.size)}})
                         : new_empty_element("path", {{"d", spray_shape_d(shape, dot)}});
    // Full opacity is the SVG default and needs no attribute.
    if (dot.opacity < 1) el.attrs.push_back(new_attr("fill-opacity", stroke_number_text(dot.opacity)));
    group.children.push_back(std::move(el));
  }

  Transaction tx(scene, "Spray");
  const std::uint64_t nid = tx.insertNode(parent, index, std::move(group));
  // An id of 0 means the insert failed; the transaction is undone and the result stays at its
  // defaults.
  if (nid == 0) {
    tx.rollback();
    return result;
  }
  tx.commit();
  result.ok = true;
  result.nid = nid;
  result.label = "Spray";
  return result;
}

}  // namespace svgscene
