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

std::uint64_t id(const Scene& s, const char* i) { return nid_of(s, i); }

std::vector<test::UndoCase> cases() {
  return {
      {"create layer", Expect::changes, [](Scene& s) { create_layer(s, "New one"); }},
      {"delete layer", Expect::changes, [](Scene& s) { delete_layer(s, id(s, "L1")); }},
      {"delete non-layer", Expect::refused, [](Scene& s) { delete_layer(s, id(s, "grp")); }},
      {"rename layer", Expect::changes, [](Scene& s) { rename_layer(s, id(s, "L0"), "x < y"); }},
      {"rename to taken name", Expect::refused, [](Scene& s) { rename_layer(s, id(s, "L0"), "Top"); }},
      {"show layer", Expect::changes, [](Scene& s) { set_layer_visible(s, id(s, "L1"), true); }},
      {"show visible layer", Expect::refused, [](Scene& s) { set_layer_visible(s, id(s, "norv_guides_layer"), true); }},
      {"unlock layer", Expect::changes, [](Scene& s) { set_layer_locked(s, id(s, "L0"), false); }},
      {"lock layer", Expect::changes, [](Scene& s) { set_layer_locked(s, id(s, "L2"), true); }},
      {"move layer", Expect::changes, [](Scene& s) { move_layer(s, id(s, "L0"), 2); }},
      {"move layer in place", Expect::refused, [](Scene& s) { move_layer(s, id(s, "L0"), 0); }},
      {"move elements", Expect::changes,
       [](Scene& s) { move_elements_to_layer(s, {id(s, "a"), id(s, "c")}, id(s, "L2")); }},
      {"layer colour", Expect::changes, [](Scene& s) { set_layer_color(s, id(s, "L2"), "#123456"); }},
      {"layer options", Expect::changes,
       [](Scene& s) { set_layer_options(s, id(s, "L1"), "Renamed", "#ABCDEF", true, false); }},
      {"duplicate layer", Expect::changes,
       [](Scene& s) {
         IdAllocator ids(s);
         std::vector<std::string> fresh;
         for (std::size_t i = 0, n = count_layer_elements(s, id(s, "L1")); i < n; ++i) fresh.push_back(ids.next());
         duplicate_layer(s, id(s, "L1"), "Copy", fresh);
       }},
      {"merge down", Expect::changes, [](Scene& s) { merge_layer_down(s, id(s, "L2")); }},
      {"merge bottom down", Expect::refused, [](Scene& s) { merge_layer_down(s, id(s, "L0")); }},
      {"merge all", Expect::changes, [](Scene& s) { merge_all_layers(s); }},
      {"reverse", Expect::changes, [](Scene& s) { reverse_layers(s); }},
      {"move to top", Expect::changes, [](Scene& s) { move_to_top(s, {id(s, "a")}); }},
      {"move to top of nothing", Expect::refused, [](Scene& s) { move_to_top(s, {987654}); }},
      {"send to back", Expect::changes, [](Scene& s) { send_to_back(s, {id(s, "b")}); }},
      {"move up", Expect::changes, [](Scene& s) { move_up(s, {id(s, "a")}); }},
      {"move up topmost", Expect::refused, [](Scene& s) { move_up(s, {id(s, "b")}); }},
      {"move down", Expect::changes, [](Scene& s) { move_down(s, {id(s, "d")}); }},
      {"reorder", Expect::changes, [](Scene& s) { reorder_steps(s, {id(s, "c")}, true, 3); }},
      {"group", Expect::changes,
       [](Scene& s) { group_selection(s, {id(s, "e"), id(s, "a"), id(s, "t")}, id(s, "L2"), "svg_1"); }},
      {"group nothing", Expect::refused, [](Scene& s) { group_selection(s, {}, id(s, "L2"), "svg_1"); }},
      {"ungroup", Expect::changes, [](Scene& s) { ungroup_selection(s, {id(s, "grp"), id(s, "lnk"), id(s, "a")}); }},
      {"ungroup no group", Expect::refused, [](Scene& s) { ungroup_selection(s, {id(s, "a"), id(s, "e")}); }},
  };
}

TEST(StructureUndo, EveryCommandUndoesToTheOriginalBytes) {
  test::check_undo_table("document.svg", cases());
}

}  // namespace
}  // namespace svgscene
