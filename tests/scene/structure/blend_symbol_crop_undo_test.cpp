// The symbol, blend and crop-mark commands over one fixture: a command that
// changes the document undoes to the original bytes and redoes to its result;
// a refused command leaves the bytes, the history and the selection alone.
#include <gtest/gtest.h>

#include <memory>

#include "scene/core/id_allocator.h"
#include "scene/structure/blend.h"
#include "scene/structure/break_link.h"
#include "scene/structure/crop_marks.h"
#include "scene/structure/symbol.h"
#include "tests/scene/structure/undo_table.h"

namespace svgscene {
namespace {

using test::nid_of;
using test::text_of;

using Expect = test::UndoCase::Expect;

// Node ids belong to one scene, so the actions below look them up in the scene they are given
// instead of storing them in the table.
std::uint64_t id(const Scene& s, const char* i) { return nid_of(s, i); }

// The lambda shares ownership of the allocator, which keeps it alive after this function returns
// and lets copies of the generator continue one sequence.
IdGenerator blend_symbol_crop_undo_ids_of(Scene& s) {
  auto alloc = std::make_shared<IdAllocator>(s);
  return [alloc] { return alloc->next(); };
}

// Pairs successful commands with near misses: deleting an instance instead of a symbol,
// duplicating onto an id already in use, renaming to the current name, blending with a single
// usable shape, or making marks around an empty rectangle. Return values are dropped because the
// runner judges a case by its effect on the document, so a wrong `Expect` shows up there.
std::vector<test::UndoCase> cases() {
  return {
      {"create symbol", Expect::changes,
       [](Scene& s) { (void)create_symbol(s, {id(s, "e"), id(s, "a"), id(s, "k1")}, "svg_1", "svg_2", "Symbol"); }},
      {"create symbol of nothing", Expect::refused, [](Scene& s) { (void)create_symbol(s, {987654}, "svg_1", "svg_2", ""); }},
      {"delete symbol", Expect::changes, [](Scene& s) { delete_symbol(s, id(s, "sym")); }},
      {"delete non-symbol", Expect::refused, [](Scene& s) { delete_symbol(s, id(s, "inst")); }},
      {"duplicate symbol", Expect::changes, [](Scene& s) { duplicate_symbol(s, id(s, "sym"), "svg_1", ""); }},
      {"duplicate onto used id", Expect::refused, [](Scene& s) { duplicate_symbol(s, id(s, "sym"), "a", ""); }},
      {"rename symbol", Expect::changes, [](Scene& s) { rename_symbol(s, id(s, "sym"), "New <name>"); }},
      {"rename to same name", Expect::refused, [](Scene& s) { rename_symbol(s, id(s, "sym"), "Star & co"); }},
      {"break link", Expect::changes, [](Scene& s) { (void)break_link_to_symbol(s, {id(s, "inst"), id(s, "a")}); }},
      {"break link without instance", Expect::refused, [](Scene& s) { (void)break_link_to_symbol(s, {id(s, "a")}); }},
      {"make blend", Expect::changes, [](Scene& s) { (void)blend_make(s, {id(s, "e"), id(s, "a"), id(s, "b")}, blend_symbol_crop_undo_ids_of(s), 3); }},
      {"make blend of one shape", Expect::refused, [](Scene& s) { (void)blend_make(s, {id(s, "a"), id(s, "inst")}, blend_symbol_crop_undo_ids_of(s), 3); }},
      {"blend options", Expect::changes, [](Scene& s) { (void)blend_set_steps(s, {id(s, "bl")}, blend_symbol_crop_undo_ids_of(s), 4); }},
      {"blend options without blend", Expect::refused, [](Scene& s) { (void)blend_set_steps(s, {id(s, "a")}, blend_symbol_crop_undo_ids_of(s), 4); }},
      {"release blend", Expect::changes, [](Scene& s) { (void)blend_release(s, {id(s, "bl")}); }},
      {"release without blend", Expect::refused, [](Scene& s) { (void)blend_release(s, {id(s, "k1")}); }},
      {"make crop marks", Expect::changes, [](Scene& s) { (void)make_crop_marks(s, Rect{1, 2, 31, 42}, blend_symbol_crop_undo_ids_of(s)); }},
      {"make crop marks of nothing", Expect::refused, [](Scene& s) { (void)make_crop_marks(s, Rect{}, blend_symbol_crop_undo_ids_of(s)); }},
      {"release crop marks", Expect::changes, [](Scene& s) { release_crop_marks(s); }},
  };
}

// The ids used in the table must exist in this fixture, and the rename refusal also needs "sym" to
// be called "Star & co" there.
TEST(BlendSymbolCropUndo, EveryCommandUndoesToTheOriginalBytes) {
  test::check_undo_table("symbols_blends.svg", cases());
}

// A table entry starts from the fixture, so a repeated release needs its own test: the second call
// meets a document that the first has already changed.
TEST(BlendSymbolCropUndo, ReleasingTheLastCropMarksIsRefusedAfterwards) {
  Scene s(parse_document(test::fixture("symbols_blends.svg")));
  ASSERT_TRUE(release_crop_marks(s));
  const std::string after = text_of(s);
  EXPECT_FALSE(release_crop_marks(s));
  EXPECT_EQ(text_of(s), after);
  // The one entry is the first release; the refused call must not add an empty step.
  EXPECT_EQ(s.history().size(), 1u);
}

}  // namespace
}  // namespace svgscene
