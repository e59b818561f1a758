#pragma once
// One row of the Layers palette and the decoder of the model's layer list.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// An object inside a layer as the Layers palette lists it; the palette's
// model fills these in itself (the engine leaves the list empty).
struct NorvLayerObject {
  std::string nid;
  std::string id;
  std::string name;
  std::string kind;
  bool visible = true;
  bool locked = false;
  friend bool operator==(const NorvLayerObject&, const NorvLayerObject&) = default;
};

struct NorvLayer {
  std::string name;
  bool visible = true;
  bool current = false;
  std::string color = "#4F80FF";
  bool locked = false;
  std::vector<NorvLayerObject> objects;
  std::string thumb_svg;
  friend bool operator==(const NorvLayer&, const NorvLayer&) = default;
};

// The model's layers text (a JSON array of layer objects, topmost first)
// as rows, in the same order; a key missing or of another type takes its
// default. None for text that is not JSON or not an array of objects.
std::optional<std::vector<NorvLayer>> decodeLayerList(std::string_view text);

}  // namespace engine
