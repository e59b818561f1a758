// The script-name rule and the titles script files are shown by.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/library/script_names.h"

TEST(ScriptNames, OnlyShortPlainNamesPassTheRule) {
  struct Case {
    std::string proposed;
    std::optional<std::string> expected;
  };
  // Spaces around the name go first, then one .js or .jsx ending in any case, then spaces again,
  // so `name .jsx` gives `name`. What is left must have 1 to 64 characters; a dot, a slash or a
  // non-ASCII letter refuses the whole name instead of being stripped.
  const std::vector<Case> cases = {
      {"  Duplicate Selection.JSX ", "Duplicate Selection"},
      {"a.js", "a"},
      {"name .jsx", "name"},
      {"\tmy_script-2\n", "my_script-2"},
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), std::nullopt},
      {"my.script", std::nullopt},
      {"x.jsx.jsx", std::nullopt},
      {"\xc3\xbc" "ber", std::nullopt},
      {".jsx", std::nullopt},
      {"   ", std::nullopt},
      {"../evil", std::nullopt},
      {"a/b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scripting::normalizedScriptName(c.proposed), c.expected) << c.proposed;
}

TEST(ScriptNames, TitlesDropTheNumberPrefixAndCapitaliseEachWord) {
  struct Case {
    const char* file;
    const char* title;
  };
  // Leading digits go only when a separator such as `_` follows: `01_` is dropped, while `2
  // Shapes`, `12abc_x` and `007` keep theirs. Capitals inside a word stay.
  const std::vector<Case> cases = {
      {"/demo/01_draw-grid.jsx", "Draw Grid"},
      {"star.jsx", "Star"},
      {"2 Shapes.jsx", "2 Shapes"},
      {"12abc_x.jsx", "12abc X"},
      {"007.jsx", "007"},
      {"a__b--c.js", "A B C"},
      {"x.min.jsx", "X.min"},
      {"\xc3\xbc" "ber-alles.jsx", "\xc3\x9c" "ber Alles"},
      {"keep_mIxed_Case", "Keep MIxed Case"},
  };
  for (const auto& c : cases) EXPECT_EQ(scripting::script_display_title(c.file), c.title) << c.file;
}
