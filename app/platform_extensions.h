#pragma once
// Small conversions other parts of the program share: a colour's "#RRGGBB"
// text, an image resized to PNG bytes, a screen's points per inch, and a
// number read from a loosely typed record.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gfx/image.h"
#include "gfx/sampling.h"
#include "util/json_io.h"

// "#RRGGBB" of device RGB components: each times 255, rounded half away from
// zero, in upper-case hexadecimal of at least two digits. Components are not
// clamped (1.2 gives "132"). A colour without a device RGB form gives
// "#FFFFFF".
std::string norv_hex_string(const std::optional<std::array<double, 3>>& device_rgb);

// The image drawn into width × height pixels (fractions dropped) as PNG
// bytes; none when a size is not a finite number in the integer range, the
// bitmap cannot be made or encoding fails.
std::optional<std::string> norv_resized_png_data(const gfx::ImagePtr& image, double width, double height,
                                                 gfx::SamplingOptions sampling = gfx::SamplingOptions::CubicMitchell());

// Points per inch across and down, from the screen's size in points and its
// physical size in millimetres; (72, 72) when either is unknown or not a
// positive size (virtual screens report no physical size).
std::pair<double, double> norv_units_per_inch(const std::optional<std::pair<double, double>>& size_points,
                                              const std::optional<std::pair<double, double>>& size_mm);

// The value under key when it is a number; none when missing or of another
// kind (texts and booleans are not numbers here).
std::optional<double> norv_double_value(std::string_view key, const kb::Json& dict);
