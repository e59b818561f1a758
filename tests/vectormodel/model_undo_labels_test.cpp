// Undo labels of attribute edits: the table, and the label built from the
// name when the table has none.
#include <gtest/gtest.h>

#include "vectormodel/model_undo_labels.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {
namespace {

TEST(UndoLabels, TableRowsAndNormalisationBeforeLookup) {
  struct Case {
    std::string_view name;
    const char* label;
  } cases[] = {
      {"fill", "Fill Color"},
      {" FILL\t", "Fill Color"},
      {"\x01stroke-width", "Stroke Weight"},
      {"XLINK:HREF", "Link"},
      {"href", "Link"},
      {"data-norv-stroke-align", "Align Stroke"},
      {"data-norv-tracking", "Tracking"},
      {"letter-spacing", "Tracking"},
      {"font-stretch", "Font Width"},
      {"text-transform", "Change Case"},
      {"cx", "Move"},
      {"height", "Resize"},
      {"ry", "Radius"},
      {"points", "Path"},
      {"id", "Rename"},
      {"clip-path", "Clipping Mask"},
      {"display", "Visibility"},
  };
  for (const Case& c : cases) EXPECT_EQ(norvUndoLabelForAttr(c.name), c.label) << c.name;
  // 0x7f is above 32: it is not trimmed, so the name misses the table.
  EXPECT_EQ(norvUndoLabelForAttr("stroke-width\x7f"), "Stroke Width\x7f");
}

TEST(UndoLabels, FallbackBuildsATitleFromTheName) {
  struct Case {
    std::string_view name;
    const char* label;
  } cases[] = {
      {"xlink:title", "Title"},
      {"data-norv-brush-spine", "Brush Spine"},
      {"se:fill-swatch", "Fill Swatch"},
      {"data-norv-", "Data Norv"},  // the prefix alone is kept, trailing blank dropped
      {"data-norv-x", "X"},
      {"a_b.c-d e", "A B C D E"},
      {"a--b", "A  B"},
      {"-lead", " Lead"},
      {"2nd-wave", "2nd Wave"},
      {"word9Ab", "Word9ab"},
      {"a:", "A:"},
      {":", ":"},
      {"a:b:c", "B:c"},
      {"data-norv-se:fill", "Fill"},
      {"SOME-Attr", "Some Attr"},
      {"caf\xc3\xa9-menu", "Caf\xc3\xa9 Menu"},
  };
  for (const Case& c : cases) EXPECT_EQ(norvUndoLabelForAttr(c.name), c.label) << c.name;
}

TEST(UndoLabels, NothingLeftGivesChange) {
  for (std::string_view name : {std::string_view(""), std::string_view("   "), std::string_view("---"),
                                std::string_view("\t\n"), std::string_view("_. -"), std::string_view("data-norv--")})
    EXPECT_EQ(norvUndoLabelForAttr(name), "Change") << name;
}

}  // namespace
}  // namespace vectormodel
