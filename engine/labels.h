#pragma once
// Labels the engine gives to transform commands, and the paint family of a
// tool.
#include <string>
#include <string_view>

namespace engine {

// "Rotate", "Scale", "Reflect" or "Shear" for those kinds (exact, case
// sensitive); "Transform" for every other kind, "move" and "" included.
std::string transformModeLabel(std::string_view kind);

// "text" for the text tools' identifiers ("text", "textparagraph",
// "textparagraphskia", "textpath", "textedit", "textpencil"; exact, case
// sensitive), "shape" for every other one, the empty one included.
std::string paintFamilyForTool(std::string_view tool);

}  // namespace engine
