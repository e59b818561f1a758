#pragma once
// Labels the engine gives to transform commands.
#include <string>
#include <string_view>

namespace engine {

// "Rotate", "Scale", "Reflect" or "Shear" for those kinds (exact, case
// sensitive); "Transform" for every other kind, "move" and "" included.
std::string transformModeLabel(std::string_view kind);

}  // namespace engine
