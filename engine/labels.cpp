/*
 * Maps a transform kind and a tool identifier to fixed strings by exact comparison, with a default
 * for unknown text.
 */
#include "engine/labels.h"

namespace engine {

std::string transformModeLabel(std::string_view kind) {
  if (kind == "rotate") return "Rotate";
  if (kind == "scale") return "Scale";
  if (kind == "reflect") return "Reflect";
  if (kind == "shear") return "Shear";
  return "Transform";
}

std::string paintFamilyForTool(std::string_view tool) {
  // A text tool missing from this list gets "shape".
  constexpr std::string_view kTextTools[] = {"text", "textparagraph", "textparagraphskia", "textpath", "textedit",
                                             "textpencil"};
  for (std::string_view t : kTextTools)
    if (tool == t) return "text";
  return "shape";
}

}  // namespace engine
