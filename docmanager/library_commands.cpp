// Path > Add Anchor Points and Subdivide, and Edit > Define Brush from
// Selection and Define Pattern...: one engine step each. The definitions
// change no document; what they capture goes to the shared brushes and
// patterns stores.
#include <memory>
#include <string>
#include <string_view>

#include "docmanager/command_table.h"
#include "docmanager/library_stores.h"
#include "docmanager/norv_doc_manager.h"

namespace docmanager {

namespace {

constexpr const char* kDefineBrushRefusal = "Define Brush: select the artwork the brush should be made of.";
constexpr std::string_view kBrushDefined = " was added to the Brushes palette.";
constexpr const char* kDefinePatternRefusal = "Define Pattern: select the artwork the pattern should be made of.";

using Engine = engine::NorvSkiaEngine;

}  // namespace

void NorvDocManager::x_define_brush() {
  auto defined = std::make_shared<bool>(false);
  engine_step(
      [defined](Engine& e, std::function<void()> done) {
        e.js_define_brush_a([&](bool ok) { *defined = ok; });
        done();
      },
      [defined](NorvDocManager& m) {
        if (!*defined) return m.present_refusal(kDefineBrushRefusal);
        // The new brush is shown where it can be used.
        m.show_palette_by_name("Brushes");
        const auto& brushes = NorvBrushesStore::shared()->brushes.get();
        if (!brushes.empty())
          m.present_status("\xE2\x80\x9C" + brushes.back().name + "\xE2\x80\x9D" + std::string(kBrushDefined));
      });
}

void NorvDocManager::apply_define_pattern(const std::string& name) {
  auto added = std::make_shared<bool>(false);
  engine_step(
      [name, added](Engine& e, std::function<void()> done) {
        e.js_define_pattern_a([&](std::optional<engine::Dict> captured) {
          *added = captured && NorvPatternsStore::shared()->addPattern(name, *captured);
        });
        done();
      },
      [added](NorvDocManager& m) {
        if (!*added) m.present_refusal(kDefinePatternRefusal);
      });
}

void add_library_commands(NorvCommandTable& t) {
  t.add({"x_add_anchor_points",
         [](NorvDocManager& m, const NorvCommand&) {
           m.engine_step([](Engine& e, std::function<void()> done) { e.js_add_anchor_points_a(std::move(done)); });
         },
         {}});
  t.add({"x_subdivide_path",
         [](NorvDocManager& m, const NorvCommand&) {
           m.engine_step([](Engine& e, std::function<void()> done) { e.js_subdivide_path_a(std::move(done)); });
         },
         {}});
  t.add({"x_define_brush", [](NorvDocManager& m, const NorvCommand&) { m.x_define_brush(); }, {}});
}

}  // namespace docmanager
