#pragma once
// The item lists of the blend-mode and channel pop-ups, and the layer label
// colours, without a toolkit. The blend-mode pop-up also reports the key
// under the pointer while its menu is open (the live preview) and none when
// the menu closes.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The CSS mix-blend-mode values (16) and the layered raster document's list (22).
const std::vector<std::string>& standardBlendModeKeys();
const std::vector<std::string>& extendedBlendModeKeys();
// "Normal", "Linear Dodge (Add)", "Pass Through"...; "Normal" for a key it
// does not know.
std::string blendName(std::string_view key);
// The pop-up's keys: the list, "pass-through" first for a group, and the
// current selection appended when it is not empty and not listed.
std::vector<std::string> blendModePopupKeys(bool isGroup, bool photoshopModes, const std::string& selection);

class NorvBlendModePopupModel {
 public:
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  bool isGroup = false, photoshopModes = false;
  double width = 96;
  std::function<void(const std::optional<std::string>&)> onHighlight;
  static constexpr const char* kHelp = "Blend Mode \u2014 how this layer composites with the layers below it.";

  std::vector<std::string> keys() const;
  std::vector<std::string> titles() const;
  // The item to show selected; none when the selection is not listed.
  std::optional<std::size_t> selectedIndex() const;
  // Menu events.
  void picked(std::size_t index);
  void highlighted(std::optional<std::size_t> index);
  void menuClosed();
};

struct NorvSwatchColor {
  double r, g, b;
};
// The stripes of a channel title's swatch (left to right), empty when the
// title has none. Titles are compared trimmed and in lower case.
std::vector<NorvSwatchColor> channelSwatchStripes(std::string_view title);
std::string normalizedChannelTitle(std::string_view title);

struct NorvLayerLabelColor {
  std::string name, hex;
};
const std::vector<NorvLayerLabelColor>& layerLabelColors();

}  // namespace ui
