// Transform Again: each kind of record replayed on the selection and on
// copies of it, with the record it leaves behind.
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/norv_skia_engine.h"
#include "tests/engine/engine_fixture.h"
#include "scene/core/scene.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace engine {
namespace {

struct TransformAgainManager : testing::QuietDocManager {
};

class TransformAgainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb::Defaults::setStandard(std::make_shared<kb::Defaults>(std::filesystem::path()));
    kb::MainQueue::setCurrent(queue);
    engine->gui_delegatex_store = manager;
  }
  void TearDown() override { kb::MainQueue::setCurrent(nullptr); }
  void boot(const std::string& body) {
    engine->bootMaster(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g class="layer">)"
                       "<title>L</title>" +
                       body + "</g></svg>");
  }
  svgscene::Scene& scene() { return *engine->native_model->masterSceneOpaquePtr(); }
  void select(std::initializer_list<const char*> ids) {
    scene().selection_.clear();
    for (const char* id : ids) {
      const svgscene::Node* n = scene().findById(id);
      ASSERT_NE(n, nullptr) << id;
      scene().selection_.push_back(n->nid);
    }
  }
  Keys selection() { return engine->native_model->masterSelectionNids(); }
  NorvSkiaEngine::PageRect box() { return engine->selectionPageBox(selection()).value_or(NorvSkiaEngine::PageRect{}); }
  std::int64_t steps() const { return engine->native_model->undoCursor(); }
  std::string label() const { return engine->native_model->undoLabel(); }
  std::size_t rects() {
    const std::string svg = engine->native_model->serializeMaster().value_or("");
    std::size_t n = 0;
    for (std::size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) ++n;
    return n;
  }

  static NorvLastTransform record(const char* kind) {
    NorvLastTransform t;
    t.kind = kind;
    t.axis = "vertical";
    return t;
  }

  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::shared_ptr<NorvSkiaEngine> engine = std::make_shared<NorvSkiaEngine>();
  std::shared_ptr<TransformAgainManager> manager = std::make_shared<TransformAgainManager>();
};

constexpr const char* kTwoRects =
    R"(<rect id="a" x="0" y="0" width="10" height="10"/><rect id="b" x="100" y="50" width="40" height="20"/>)";

TEST_F(TransformAgainTest, EachKindOfRecordReplaysOnTheSelection) {
  struct Case {
    const char* name;
    std::optional<NorvLastTransform> record;
    const char* label;      // "" when nothing may change
    const char* kindAfter;  // "" when no record may be left
    std::size_t rectsAfter;
  };
  NorvLastTransform move = record("move");
  move.dx = 10;
  move.dy = 5;
  NorvLastTransform dup = record("duplicate_move");
  dup.dx = 10;
  dup.dy = 5;
  NorvLastTransform rotate = record("rotate");
  rotate.angle = 30;
  // The master applies no matrix for a kind it does not know; made on
  // copies it still duplicates, under the general label.
  NorvLastTransform odd = record("twist");
  odd.sx = odd.sy = 50;
  odd.copy = true;
  const std::vector<Case> cases = {
      {"none", std::nullopt, "", "", 2},
      {"move", move, "Move", "move", 2},
      {"duplicate_move", dup, "Duplicate", "duplicate_move", 3},
      {"rotate 30", rotate, "Rotate", "rotate", 2},
      {"unknown kind", odd, "Transform", "twist", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boot(kTwoRects);
    select({"a"});
    engine->last_transform = c.record;
    const std::int64_t before = steps();
    engine->js_transform_again_a();
    if (std::string(c.label).empty()) {
      EXPECT_EQ(steps(), before);
    } else {
      EXPECT_EQ(steps(), before + 1) << "one step";
      EXPECT_EQ(label(), c.label);
    }
    EXPECT_EQ(rects(), c.rectsAfter);
    if (std::string(c.kindAfter).empty()) {
      EXPECT_FALSE(engine->last_transform);
    } else {
      ASSERT_TRUE(engine->last_transform);
      EXPECT_EQ(engine->last_transform->kind, c.kindAfter);
      EXPECT_EQ(engine->last_transform->copy, c.record->copy);
    }
  }

  // The move went by the recorded offset from where the selection is now.
  boot(kTwoRects);
  select({"b"});
  engine->last_transform = move;
  engine->js_transform_again_a();
  EXPECT_DOUBLE_EQ(box().x, 110);
  EXPECT_DOUBLE_EQ(box().y, 55);

  // A general replay stores a fresh record: offsets and pivot neutral.
  NorvLastTransform stale = rotate;
  stale.dx = 4;
  stale.pfx = 0.1;
  engine->last_transform = stale;
  engine->js_transform_again_a();
  EXPECT_EQ(engine->last_transform->dx, 0);
  EXPECT_EQ(engine->last_transform->pfx, 0.5);
  EXPECT_EQ(engine->last_transform->angle, 30);
}

TEST_F(TransformAgainTest, AnEmptySelectionChangesAndRecordsNothing) {
  boot(kTwoRects);
  scene().selection_.clear();
  for (const char* kind : {"move", "duplicate_move", "rotate"}) {
    NorvLastTransform t = record(kind);
    t.dx = 3;
    t.angle = 15;
    engine->last_transform = t;
    const std::int64_t before = steps();
    engine->js_transform_again_a();
    engine->js_transform_again_copy_a();
    EXPECT_EQ(steps(), before) << kind;
    EXPECT_EQ(engine->last_transform->kind, kind);
  }
  engine->last_transform.reset();
  engine->js_transform_again_copy_a();
  EXPECT_EQ(rects(), 2u);
}

TEST_F(TransformAgainTest, AsACopy) {
  // Nothing recorded: the selection duplicated in place.
  boot(kTwoRects);
  select({"b"});
  engine->js_transform_again_copy_a();
  EXPECT_EQ(rects(), 3u);
  EXPECT_DOUBLE_EQ(box().x, 100);
  EXPECT_FALSE(engine->last_transform);

  // A move replayed as a copy copies at the offset and records a
  // duplicate-move, which a plain Transform Again then repeats as a copy.
  boot(kTwoRects);
  select({"b"});
  NorvLastTransform move = record("move");
  move.dx = -20;
  engine->last_transform = move;
  engine->js_transform_again_copy_a();
  EXPECT_EQ(label(), "Duplicate");
  EXPECT_EQ(rects(), 3u);
  EXPECT_DOUBLE_EQ(box().x, 80) << "the copies are selected";
  ASSERT_TRUE(engine->last_transform);
  EXPECT_EQ(engine->last_transform->kind, "duplicate_move");
  engine->js_transform_again_a();
  EXPECT_EQ(rects(), 4u);
  EXPECT_DOUBLE_EQ(box().x, 60);

  // A rotation replayed as a copy keeps the original and records copy.
  NorvLastTransform rotate = record("rotate");
  rotate.angle = 90;
  engine->last_transform = rotate;
  engine->js_transform_again_copy_a();
  EXPECT_EQ(label(), "Rotate");
  EXPECT_EQ(rects(), 5u);
  EXPECT_TRUE(engine->last_transform->copy);
}

TEST_F(TransformAgainTest, APivotTurnsAboutTheSamePointOrTheSameFractions) {
  boot(kTwoRects);
  std::vector<std::pair<double, double>> shown;
  engine->onXformPivotChanged = [&](double x, double y) { shown.emplace_back(x, y); };

  // Same objects: the stored point, even where the fractions say otherwise.
  select({"a"});
  NorvLastTransform t = record("rotate");
  t.angle = 90;
  t.hasPivot = true;
  t.px = 0;
  t.py = 0;
  t.pfx = 0.5;
  t.pfy = 0.5;
  t.pivotNids = selection();
  engine->last_transform = t;
  engine->js_transform_again_a();
  EXPECT_EQ(label(), "Rotate");
  // (0,0)-(10,10) turned a quarter about the origin: y from -10 to 0.
  EXPECT_NEAR(box().x, 0, 1e-9);
  EXPECT_NEAR(box().y, -10, 1e-9);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back(), (std::pair<double, double>{0, 0}));
  ASSERT_TRUE(engine->last_transform);
  EXPECT_TRUE(engine->last_transform->hasPivot);
  EXPECT_EQ(engine->last_transform->pivotNids, selection());

  // Other objects: the point at the same fractions of their own box.
  select({"b"});
  NorvLastTransform f = t;
  f.pfx = 0;
  f.pfy = 1;
  f.pivotNids = {"no-such-node"};
  engine->last_transform = f;
  engine->js_transform_again_a();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), (std::pair<double, double>{100, 70})) << "bottom-left of (100,50) 40x20";
  EXPECT_DOUBLE_EQ(engine->last_transform->px, 100);
  EXPECT_DOUBLE_EQ(engine->last_transform->py, 70);
  EXPECT_EQ(engine->last_transform->pfy, 1);
  // Turned a quarter about its bottom-left corner: 20 wide, 40 high, its
  // right edge on the pivot.
  EXPECT_NEAR(box().w, 20, 1e-9);
  EXPECT_NEAR(box().h, 40, 1e-9);
  EXPECT_NEAR(box().x, 80, 1e-9);
  EXPECT_NEAR(box().y, 30, 1e-9);

  // As a copy about a pivot: copies turned, the record says copy.
  const std::size_t before = rects();
  engine->js_transform_again_copy_a();
  EXPECT_EQ(rects(), before + 1);
  EXPECT_TRUE(engine->last_transform->copy);
}

TEST_F(TransformAgainTest, ARotationInsideARotatedGroupTurnsAsTheFirstDid) {
  const std::string body =
      R"x(<g id="g" transform="rotate(40 50 50)"><rect id="r" x="20" y="30" width="60" height="20"/></g>)x";
  // Twice through the master directly, against once and then replayed.
  boot(body);
  select({"r"});
  for (int i = 0; i < 2; ++i)
    ASSERT_FALSE(engine->native_model
                     ->masterTransformCommit(selection(), std::string("rotate"), 100, 100, 30, std::string("vertical"),
                                             -1, false, std::string("Rotate"))
                     .empty());
  const std::string twice = engine->native_model->serializeMaster().value_or("");

  boot(body);
  select({"r"});
  ASSERT_FALSE(engine->native_model
                   ->masterTransformCommit(selection(), std::string("rotate"), 100, 100, 30, std::string("vertical"),
                                           -1, false, std::string("Rotate"))
                   .empty());
  NorvLastTransform t = record("rotate");
  t.angle = 30;
  engine->last_transform = t;
  const std::string once = engine->native_model->serializeMaster().value_or("");
  engine->js_transform_again_a();
  const std::string again = engine->native_model->serializeMaster().value_or("");
  EXPECT_NE(again, once);
  EXPECT_EQ(again, twice);
}

TEST_F(TransformAgainTest, PageBoxReadsOnlyAWholeAnswer) {
  EXPECT_FALSE(engine->selectionPageBox({}));
  boot(kTwoRects);
  select({"b"});
  const auto b = engine->selectionPageBox(selection());
  ASSERT_TRUE(b);
  EXPECT_EQ(std::tuple(b->x, b->y, b->w, b->h), std::tuple(100.0, 50.0, 40.0, 20.0));
  EXPECT_FALSE(engine->selectionPageBox({"no-such-node"}));
}

}  // namespace
}  // namespace engine
