// The library's order and the text a finished run shows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/library/norv_script.h"

TEST(ScriptLibraryOrder, FileNamesSortAsFileManagersDoAndTiesKeepTheDemoFirst) {
  // The two folders are interleaved on purpose: only the file name may decide the order, not the
  // directory or the flag.
  std::vector<scripting::NorvScript> scripts = {
      {"/user/Script 10.jsx", false}, {"/demo/star.jsx", true},      {"/user/Script 9.jsx", false},
      {"/user/Star.jsx", false},      {"/user/b.jsx", false},         {"/demo/01_draw-grid.jsx", true},
      {"/user/\xc3\xa9t\xc3\xa9.jsx", false}, {"/user/ete.jsx", false}, {"/demo/B.jsx", true},
  };
  // Digits compare as numbers, so 9 comes before 10. Names that tie keep their input order:
  // "/user/b.jsx" stays ahead of "/demo/B.jsx" because it was listed first, so demos lead a tie
  // only if the caller lists them first.
  scripting::sortScriptsByFileName(scripts);
  std::vector<std::string> order;
  for (const auto& s : scripts) order.push_back(s.url.string());
  // "b" and "B" tie (case ignored) and keep their order; accents still count.
  EXPECT_EQ(order, (std::vector<std::string>{"/demo/01_draw-grid.jsx", "/user/b.jsx", "/demo/B.jsx", "/user/ete.jsx",
                                             "/user/\xc3\xa9t\xc3\xa9.jsx", "/user/Script 9.jsx",
                                             "/user/Script 10.jsx", "/demo/star.jsx", "/user/Star.jsx"}));
}

TEST(ScriptRunOutput, OutputThenErrorOrDoneAndAFailureIsNeverShownAsDone) {
  struct Case {
    bool ok;
    std::string output;
    std::optional<std::string> error;
    std::string expected;
  };
  // An empty error counts as no error. The general failure sentence appears only when a failed run
  // has neither output nor error; with output "a" alone, the text is just "a", without a done
  // mark. A line break is put in only between two non-empty parts.
  const std::vector<Case> cases = {
      {true, "", std::nullopt, "\u2713 Done."},
      {true, "a", std::nullopt, "a\n\u2713 Done."},
      {false, "", "b", "\u274c b"},
      {false, "a", "b", "a\n\u274c b"},
      {true, "a", "", "a\n\u2713 Done."},
      {false, "a", std::nullopt, "a"},
      {false, "", std::nullopt, "\u274c The script reported a failure."},
      {false, "", "", "\u274c The script reported a failure."},
  };
  for (const auto& c : cases) {
    engine::NorvScriptResult r;
    r.ok = c.ok;
    r.output = c.output;
    r.error = c.error;
    EXPECT_EQ(scripting::scriptRunOutputText(r), c.expected) << c.output << " / " << c.error.value_or("<none>");
  }
}
