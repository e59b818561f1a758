// Every structure command, run over the fixtures: a command that changes the
// document undoes to the original bytes and redoes to its result; a refused
// command leaves the bytes and the history as they were.
#include <gtest/gtest.h>

#include "scene/core/id_allocator.h"
#include "scene/core/writer.h"
#include "scene/structure/group.h"
#include "scene/structure/layer_commands.h"
#include "scene/structure/stacking.h"
#include "tests/scene/structure/undo_table.h"

namespace svgscene {
namespace {

using test::nid_of;

using Expect = test::UndoCase::Expect;

// Looks the id up in the scene the case runs on. Every case parses its own scene, so the table
// holds id strings and resolves them only when the command runs.
std::uint64_t undo_table_id(const Scene& s, const char* i) { return nid_of(s, i); }

// One row per command call, with the outcome it must have on the fixture. Return values are
// ignored: the table runner judges by text, history and selection, so a row marked as changing
// fails once its command turns into a no-op.
std::vector<test::UndoCase> undo_table_cases() {
  // The rows lean on the state of the fixture: renaming L0 to Top is refused because that name is
  // taken, moving L0 to 0 because it is already there, and moving b up because it is topmost.
  // Editing the fixture can therefore flip a row's outcome.
  return {
      {"create layer", Expect::changes, [](Scene& s) { create_layer(s, "New one"); }},
      {"delete layer", Expect::changes, [](Scene& s) { delete_layer(s, undo_table_id(s, "L1")); }},
      {"delete non-layer", Expect::refused, [](Scene& s) { delete_layer(s, undo_table_id(s, "grp")); }},
      {"rename layer", Expect::changes, [](Scene& s) { rename_layer(s, undo_table_id(s, "L0"), "x < y"); }},
      {"rename to taken name", Expect::refused, [](Scene& s) { rename_layer(s, undo_table_id(s, "L0"), "Top"); }},
      {"show layer", Expect::changes, [](Scene& s) { set_layer_visible(s, undo_table_id(s, "L1"), true); }},
      {"show visible layer", Expect::refused, [](Scene& s) { set_layer_visible(s, undo_table_id(s, "norv_guides_layer"), true); }},
      {"unlock layer", Expect::changes, [](Scene& s) { set_layer_locked(s, undo_table_id(s, "L0"), false); }},
      {"lock layer", Expect::changes, [](Scene& s) { set_layer_locked(s, undo_table_id(s, "L2"), true); }},
      {"move layer", Expect::changes, [](Scene& s) { move_layer(s, undo_table_id(s, "L0"), 2); }},
      {"move layer in place", Expect::refused, [](Scene& s) { move_layer(s, undo_table_id(s, "L0"), 0); }},
      {"move elements", Expect::changes,
       [](Scene& s) { move_elements_to_layer(s, {undo_table_id(s, "a"), undo_table_id(s, "c")}, undo_table_id(s, "L2")); }},
      {"layer colour", Expect::changes, [](Scene& s) { set_layer_color(s, undo_table_id(s, "L2"), "#123456"); }},
      {"layer options", Expect::changes,
       [](Scene& s) { set_layer_options(s, undo_table_id(s, "L1"), "Renamed", "#ABCDEF", true, false); }},
      {"duplicate layer", Expect::changes,
       [](Scene& s) {
         // The allocator is built from the scene, so the ids it hands out can avoid those already
         // in use.
         IdAllocator ids(s);
         std::vector<std::string> fresh;
         // duplicate_layer takes its new ids from the caller, so the list gets one for each
         // element counted in the layer. The count is read once, before the copy adds elements.
         for (std::size_t i = 0, n = count_layer_elements(s, undo_table_id(s, "L1")); i < n; ++i) fresh.push_back(ids.next());
         duplicate_layer(s, undo_table_id(s, "L1"), "Copy", fresh);
       }},
      {"merge down", Expect::changes, [](Scene& s) { merge_layer_down(s, undo_table_id(s, "L2")); }},
      {"merge bottom down", Expect::refused, [](Scene& s) { merge_layer_down(s, undo_table_id(s, "L0")); }},
      {"merge all", Expect::changes, [](Scene& s) { merge_all_layers(s); }},
      {"reverse", Expect::changes, [](Scene& s) { reverse_layers(s); }},
      {"move to top", Expect::changes, [](Scene& s) { move_to_top(s, {undo_table_id(s, "a")}); }},
      {"move to top of nothing", Expect::refused, [](Scene& s) { move_to_top(s, {987654}); }},
      {"send to back", Expect::changes, [](Scene& s) { send_to_back(s, {undo_table_id(s, "b")}); }},
      {"move up", Expect::changes, [](Scene& s) { move_up(s, {undo_table_id(s, "a")}); }},
      {"move up topmost", Expect::refused, [](Scene& s) { move_up(s, {undo_table_id(s, "b")}); }},
      {"move down", Expect::changes, [](Scene& s) { move_down(s, {undo_table_id(s, "d")}); }},
      {"reorder", Expect::changes, [](Scene& s) { reorder_steps(s, {undo_table_id(s, "c")}, true, 3); }},
      {"group", Expect::changes,
       [](Scene& s) { (void)group_selection(s, {undo_table_id(s, "e"), undo_table_id(s, "a"), undo_table_id(s, "t")}, undo_table_id(s, "L2"), "svg_1"); }},
      {"group nothing", Expect::refused, [](Scene& s) { (void)group_selection(s, {}, undo_table_id(s, "L2"), "svg_1"); }},
      {"ungroup", Expect::changes, [](Scene& s) { (void)ungroup_selection(s, {undo_table_id(s, "grp"), undo_table_id(s, "lnk"), undo_table_id(s, "a")}); }},
      {"ungroup no group", Expect::refused, [](Scene& s) { (void)ungroup_selection(s, {undo_table_id(s, "a"), undo_table_id(s, "e")}); }},
  };
}

// The fixture needs an element with id a, because the runner selects it before each command by
// default. A case named in a failure can be run alone, since no scene is shared between cases.
TEST(StructureUndo, EveryCommandUndoesToTheOriginalBytes) {
  test::check_undo_table("document.svg", undo_table_cases());
}

}  // namespace
}  // namespace svgscene
