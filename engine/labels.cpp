#include "engine/labels.h"

namespace engine {

std::string transformModeLabel(std::string_view kind) {
  if (kind == "rotate") return "Rotate";
  if (kind == "scale") return "Scale";
  if (kind == "reflect") return "Reflect";
  if (kind == "shear") return "Shear";
  return "Transform";
}

}  // namespace engine
