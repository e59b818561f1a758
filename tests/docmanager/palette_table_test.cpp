// The palette table's lookups and the sets the table's columns make.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "docmanager/palette_table.h"

namespace docmanager {
namespace {

// Checks a static table by walking its rows and comparing each against the two lookup functions.
// The lookups must return the address of the row itself, so two rows sharing a name would fail for
// one of them. The later tests read the menu, workspace and managed-name data beside the table,
// tying these lists to the rows' own flags.
TEST(PaletteTable, EveryRowIsFoundByItsNameAndItsActionAndNothingElseIs) {
  std::set<std::string_view> actions;
  for (const PaletteRow& r : kPaletteRows) {
    SCOPED_TRACE(std::string(r.name));
    EXPECT_EQ(paletteRow(r.name), &r);
    // An empty action means the row has none. The last loop also demands that looking up an empty
    // action finds nothing, so such rows must not match it.
    if (r.action.empty()) continue;
    EXPECT_TRUE(actions.insert(r.action).second) << "one palette per toggle action";
    EXPECT_EQ(paletteRowForAction(r.action), &r);
  }
  for (std::string_view unknown : {"", "Unheard Of", "tools", "Tools ", "x_toggle_"}) {
    EXPECT_EQ(paletteRow(unknown), nullptr) << unknown;
    EXPECT_EQ(paletteRowForAction(unknown), nullptr) << unknown;
  }
}

TEST(PaletteTable, StoresPalettesAreNeitherManagedNorDocumentCommands) {
  const PaletteRow* brushes = paletteRow("Brushes");
  ASSERT_NE(brushes, nullptr);
  EXPECT_FALSE(brushes->managed());
  EXPECT_FALSE(brushes->documentToggle());
  EXPECT_TRUE(brushes->managerToggle());
  for (std::string_view n : kManagedPaletteNames) EXPECT_NE(n, "Brushes");
  // Every row the Window menu shows is answered by someone.
  for (const PaletteRow& r : kPaletteRows)
    if (r.menuSlot > 0) {
      EXPECT_TRUE(r.documentToggle() || r.managerToggle()) << r.name;
    }
}

TEST(PaletteTable, StandardWorkspaceShowsSwatchesBeforeTheLayersAnchoredToIt) {
  EXPECT_EQ(kStandardWorkspace.front(), "Tools");
  // If Layers were absent, its index would stay 0 and the strict comparison below would fail.
  std::size_t swatches = 0, layers = 0;
  for (std::size_t i = 0; i < kStandardWorkspace.size(); ++i) {
    EXPECT_FALSE(kStandardWorkspace[i].empty()) << "anchor places are 1.." << kStandardWorkspace.size();
    if (kStandardWorkspace[i] == "Swatches") swatches = i;
    if (kStandardWorkspace[i] == "Layers") layers = i;
  }
  EXPECT_LT(swatches, layers);
}

}  // namespace
}  // namespace docmanager
