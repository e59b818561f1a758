#pragma once
// The document colour space: RGB photo documents carry their pixels in the
// space of their embedded ICC profile. The compositor derives a display
// conversion from the profile (through lcms2) and converts each finished
// frame to sRGB once. Profiles that are not made of curves and a matrix
// (lookup-table profiles) are approximated by one with the same grey
// response and primaries. Derivations are cached per (mode, profile bytes).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "photodoc/planes.h"

namespace photodoc {

class ColorSpace {
 public:
  ~ColorSpace();
  ColorSpace(const ColorSpace&) = delete;
  ColorSpace& operator=(const ColorSpace&) = delete;

  // True when the profile had to be approximated by curves and a matrix.
  bool approximated() const { return approximated_; }
  // XYZ (D50) of RGB (1, 1, 1) through the matrix-and-curves profile.
  std::array<double, 3> white_xyz() const { return white_; }
  // Converts premultiplied RGBA8 rows from this space to sRGB in place.
  void to_srgb(std::uint8_t* rgba, std::size_t pixels) const;

 private:
  friend std::shared_ptr<const ColorSpace> derive_color_space(Mode, const std::vector<std::uint8_t>&);
  ColorSpace() = default;
  void* profile_ = nullptr;    // cmsHPROFILE, matrix-and-curves
  void* transform_ = nullptr;  // cmsHTRANSFORM to sRGB
  bool approximated_ = false;
  std::array<double, 3> white_{};
};

// None for a document that is not RGB, has no profile, or whose profile
// cannot be used (the frame is then drawn unconverted).
std::shared_ptr<const ColorSpace> derive_color_space(Mode mode, const std::vector<std::uint8_t>& icc);

}  // namespace photodoc
