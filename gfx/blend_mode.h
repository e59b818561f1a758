#pragma once
// Blend modes in the Skia order (Porter-Duff modes, then the separable and
// non-separable blend modes of CSS compositing).

#include <optional>
#include <string_view>

namespace gfx {

enum class BlendMode : int {
  kClear,
  kSrc,
  kDst,
  kSrcOver,
  kDstOver,
  kSrcIn,
  kDstIn,
  kSrcOut,
  kDstOut,
  kSrcATop,
  kDstATop,
  kXor,
  kPlus,
  kModulate,
  kScreen,
  kOverlay,
  kDarken,
  kLighten,
  kColorDodge,
  kColorBurn,
  kHardLight,
  kSoftLight,
  kDifference,
  kExclusion,
  kMultiply,
  kHue,
  kSaturation,
  kColor,
  kLuminosity,
};

inline constexpr int kBlendModeCount = static_cast<int>(BlendMode::kLuminosity) + 1;

// Short lower-case name ("src-over", "multiply", ...), for messages and tests.
std::string_view BlendModeName(BlendMode mode);

// True for modes that change destination pixels where the source is
// transparent (they must not be limited to the drawn shape's coverage by the
// back end on its own).
bool BlendModeAffectsTransparentSource(BlendMode mode);

}  // namespace gfx
