/*
 * Derives from an element's stroke attributes how far its paint spreads.
 */
#include "scene/core/stroke_ink.h"

#include <string>

#include "scene/core/text_chars.h"

namespace svgscene {

double norvStrokeInkOutset(const Node& element, double scale) {
  const auto& stroke = get_attr(element, "stroke");
  if (stroke.empty() || stroke == "none") return 0;
  const std::string align = trim_lower(get_attr(element, "data-norv-stroke-align"));
  // Other or missing alignments count as centred: width 4 at scale 2 gives 2 × 0.5 × 4 = 4.
  const double factor = align == "inside" ? 0.0 : align == "outside" ? 1.0 : 0.5;
  return scale * factor * attr_number(element, "stroke-width", 1.0);
}

}  // namespace svgscene
