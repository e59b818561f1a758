#pragma once
// The body a palette shows until its own content exists: its name, centred.
#include <string>

class QWidget;

namespace ui {

// A new widget for the palette of `name`, sized roughly as that palette
// will be.
QWidget* makePlaceholderPaletteRoot(const std::string& name);

}  // namespace ui
