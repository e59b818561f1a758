/*
 * Stateless conversions that check their input before using it. Input that cannot be converted
 * yields a fixed default or an empty optional, so callers get no exception from the range and type
 * checks made here.
 */
#include "app/platform_extensions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/surface.h"

std::string norv_hex_string(const std::optional<std::array<double, 3>>& device_rgb) {
  if (!device_rgb) return "#FFFFFF";
  std::string out = "#";
  for (double c : *device_rgb) {
    const double scaled = c * 255.0;
    // Like a C "%02X" of the rounded value: a negative one shows as its
    // 32-bit two's complement.
    std::uint32_t v = 0;
    // The bound keeps the rounded value inside 32 bits. NaN, infinities and larger magnitudes
    // leave v at 0 and print as "00". For example, 0.5 scales to 127.5, rounds to 128 and prints
    // as "80".
    if (std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0)
      v = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(scaled)));
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string digits(buf, end);
    for (char& ch : digits)
      if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    // to_chars writes no leading zeros, so 10 arrives as "A" and becomes "0A".
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    out += digits;
  }
  return out;
}

std::optional<std::string> norv_resized_png_data(const gfx::ImagePtr& image, double width, double height,
                                                 gfx::SamplingOptions sampling) {
  auto whole = [](double v) -> std::optional<int> {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // Checked before the cast, because converting an out-of-range double to int is undefined
    // behaviour. 99.9 passes and becomes 99.
    if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(t);
  };
  const auto w = whole(width), h = whole(height);
  if (!image || !w || !h) return std::nullopt;
  auto surface = gfx::Surface::MakeRaster(*w, *h);
  if (!surface) return std::nullopt;
  surface->getCanvas()->drawImageRect(image, gfx::Rect::MakeWH(*w, *h), sampling);
  auto snapshot = surface->makeImageSnapshot();
  if (!snapshot) return std::nullopt;
  auto png = gfx::EncodePng(*snapshot);
  if (!png) return std::nullopt;
  return std::move(*png);
}

std::pair<double, double> norv_units_per_inch(const std::optional<std::pair<double, double>>& size_points,
                                              const std::optional<std::pair<double, double>>& size_mm) {
  constexpr std::pair<double, double> kDefault{72.0, 72.0};
  if (!size_points || !size_mm) return kDefault;
  const auto [pw, ph] = *size_points;
  const auto [mw, mh] = *size_mm;
  // Written as !(mw > 0) so that NaN fails as well as zero and negatives, which keeps the
  // divisions below defined.
  if (!(mw > 0) || !(mh > 0) || !std::isfinite(mw) || !std::isfinite(mh) || !std::isfinite(pw) || !std::isfinite(ph))
    return kDefault;
  // 25.4 millimetres make an inch: 1920 points across 508 mm is 20 inches, hence 96 points per
  // inch.
  return {pw * 25.4 / mw, ph * 25.4 / mh};
}

std::optional<double> norv_double_value(std::string_view key, const kb::Json& dict) {
  if (!dict.is_object()) return std::nullopt;
  auto it = dict.find(std::string(key));
  if (it == dict.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}
