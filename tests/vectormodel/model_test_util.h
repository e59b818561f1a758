#pragma once
// Checks shared by the tests of the master model's operations.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::test {

// A model with `svg` loaded and the text it saved right after loading, with
// lookups into its master scene.
struct LoadedModel {
  NorvSkiaModel m;
  std::string before;
  explicit LoadedModel(const char* svg) {
    EXPECT_TRUE(m.loadMasterSVG(std::string(svg)));
    before = *m.serializeMaster();
  }
  svgscene::Scene& scene() { return *detail::ModelFrame::master(m); }
  const svgscene::Node* byKey(const std::string& key) {
    const std::uint64_t nid = norv_nid_for_key(scene().root(), key);
    return nid == 0 ? nullptr : svgscene::find_node(scene().root(), nid);
  }
  const svgscene::Node* byId(const std::string& id) { return norv_element_by_id(scene().root(), id); }
};

// The element's attributes in order as (name, value), its key left out.
inline std::vector<std::pair<std::string, std::string>> attrs_without_key(const svgscene::Node& n) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const svgscene::Attr& a : n.attrs)
    if (a.name != kNidAttr) out.emplace_back(a.name, a.value);
  return out;
}

// An attribute of the element with `id` in the master scene; absent when
// either is missing.
inline std::optional<std::string> master_attr(NorvSkiaModel& m, std::string_view id, std::string_view name) {
  const svgscene::Node* n = norv_element_by_id(detail::ModelFrame::master(m)->root(), id);
  if (n == nullptr) return std::nullopt;
  const svgscene::Attr* a = svgscene::find_attr(*n, name);
  if (a == nullptr) return std::nullopt;
  return a->value;
}

// After one operation on a model whose text was `before`: without a label
// (null or empty) nothing entered the history and the text is unchanged;
// with one, the step carries it, undo gives `before` exactly and, when
// `check_redo`, redo gives the edited text again.
inline void expect_undo_step(NorvSkiaModel& m, const std::string& before, const char* label, bool check_redo = true) {
  if (label == nullptr || *label == '\0') {
    EXPECT_FALSE(m.canUndo());
    EXPECT_EQ(*m.serializeMaster(), before);
    return;
  }
  EXPECT_EQ(m.undoLabel(), label);
  const std::string after = *m.serializeMaster();
  ASSERT_TRUE(m.undo());
  EXPECT_EQ(*m.serializeMaster(), before);
  EXPECT_FALSE(m.canUndo());
  if (!check_redo) return;
  ASSERT_TRUE(m.redo());
  EXPECT_EQ(*m.serializeMaster(), after);
}

// One call line of the replay tool, its expected result as JSON text
// ("null": the runner refuses the arguments) and whether it makes an undo step.
struct ReplayRow {
  const char* line;
  const char* result;
  bool edits;
};

// Runs each row on a fresh model holding `fixture` and undoes it back to the
// exact text.
inline void expect_replay_rows(const char* fixture, const std::vector<ReplayRow>& rows) {
  for (const ReplayRow& r : rows) {
    SCOPED_TRACE(r.line);
    NorvSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(fixture)));
    const std::string before = *m.serializeMaster();
    const replay::Json line = replay::run_call(m, r.line);
    if (std::string_view(r.result) == "null")
      EXPECT_EQ(line.value("error", ""), "bad arguments");
    else
      EXPECT_EQ(line["result"], replay::Json::parse(r.result));
    EXPECT_EQ(m.canUndo(), r.edits);
    if (r.edits) {
      ASSERT_TRUE(m.undo());
    }
    EXPECT_EQ(*m.serializeMaster(), before);
  }
}

}  // namespace vectormodel::test
