#pragma once
// A table of structure commands run over one fixture: a command that changes
// the document makes one undo step that undoes to the original bytes (and the
// selection before it) and redoes to its result; a refused command leaves the
// bytes, the history and the selection alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/scene/structure/structure_test_util.h"

namespace svgscene::test {

struct UndoCase {
  enum class Expect { changes, refused };
  const char* name;
  Expect expect;
  std::function<void(Scene&)> run;
};

// Runs every case on a fresh scene of the fixture, with the element whose id
// is `selected` as the selection before the command.
inline void check_undo_table(const std::string& fixture_name, const std::vector<UndoCase>& cases,
                             const char* selected = "a") {
  const std::string original = fixture(fixture_name);
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(parse_document(original));
    const std::vector<std::uint64_t> selection{nid_of(s, selected)};
    s.selection_ = selection;
    c.run(s);
    const std::string after = text_of(s);
    if (c.expect == UndoCase::Expect::refused) {
      EXPECT_EQ(after, original);
      EXPECT_EQ(s.history().size(), 0u);
      EXPECT_EQ(s.selection_, selection);
      continue;
    }
    ASSERT_NE(after, original);
    ASSERT_EQ(s.history().size(), 1u);
    s.undo();
    EXPECT_EQ(text_of(s), original);
    EXPECT_EQ(s.selection_, selection);
    s.redo();
    EXPECT_EQ(text_of(s), after);
  }
}

}  // namespace svgscene::test
