#pragma once
// The floating colour window: the one place where a single colour is picked
// for some other part of the program (the selection's fill or stroke, a drop
// shadow, ...). Each document manager owns at most one.
//
// The opener hands a seed colour, a title, an apply function called on every
// live change and once more on OK, and an optional finish function told
// exactly once whether the edit was committed. While live changes flow the
// native engine's `paintPreviewActive` is set, so an apply that previews
// while the flag is set and commits when it is clear gives a live preview
// and exactly one undoable change.
//
// The picker itself is the platform's (`ColorPanelHost`); the Qt layer shows
// a colour dialog. Headless documents have no host: nothing opens.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/random_color.h"

namespace docmanager {

// What the picker reports. A confirmation may carry CMYK percentages typed
// in the picker.
struct ColorPanelCallbacks {
  std::function<void(const std::string& hex)> on_change;
  std::function<void(const std::string& hex, const std::optional<std::array<double, 4>>& cmyk)> on_ok;
  std::function<void()> on_cancel;
  // Whatever closed the window (OK, Cancel, the close box, a new window).
  std::function<void()> on_will_close;
};

// One shown picker window.
class ColorPanel {
 public:
  virtual ~ColorPanel() = default;
  // Closes the window; it then reports on_will_close (once).
  virtual void close() = 0;
};

// Makes picker windows: floating, titled and closable, centred over the
// document window, seeded with a "#RRGGBB" colour.
class ColorPanelHost {
 public:
  virtual ~ColorPanelHost() = default;
  virtual std::shared_ptr<ColorPanel> present(const std::string& title, const std::string& seed_hex,
                                              ColorPanelCallbacks callbacks) = 0;
};

// A colour text as the picker reads it: one optional "#" and 3, 6 or 8
// hexadecimal digits after trimming (alpha ignored); anything else is black.
KBColorRGBA parse_hex_color(std::string_view text);
// "#RRGGBB", upper case.
std::string color_to_hex(const KBColorRGBA& colour);

using ColorApply = std::function<void(const KBColorRGBA&)>;
using ColorFinish = std::function<void(bool committed)>;

}  // namespace docmanager
