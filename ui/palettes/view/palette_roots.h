#pragma once
// The bodies of the palettes. Until a palette's own content exists it shows
// its name; the Transparency palette already sets the selection's opacity.
#include <string>

class QWidget;

namespace ui {

// The body its palette table row names; a placeholder for names outside the
// table.
QWidget* makePaletteRoot(const std::string& name);

// The roots rows name, one per palette view (defined beside the view).
#define NORV_PALETTE(name, slot, title, action, key, mods, toggle, dock, grip, chrome, anchor, column, restore, \
                     shown, root)                                                                               \
  QWidget* root(const std::string& palette);
#include "docmanager/palette_rows.h"
#undef NORV_PALETTE

}  // namespace ui
