#pragma once
// The bodies of the palettes. Until a palette's own content exists it shows
// its name; the Transparency palette already sets the selection's opacity.
#include <string>

class QWidget;

namespace ui {

QWidget* makePaletteRoot(const std::string& name);

}  // namespace ui
