// Menu validation's engine gate asks the engine's tool-support requirement
// with the action's feature code.
#include <gtest/gtest.h>

#include "docmanager/engine_queries.h"
#include "engine/norv_skia_engine.h"

namespace docmanager {
namespace {

TEST(EngineQueriesTest, FeatureGateAsksTheEngine) {
  auto engine = std::make_shared<engine::NorvSkiaEngine>();
  NativeEngineQueries port(engine);
  // Every code of the menu table is offered by the native engine.
  for (int code = 4; code <= 21; ++code) EXPECT_TRUE(port.supports_feature(code)) << code;
  // Beyond the cases the engine supports: not offered.
  EXPECT_FALSE(port.supports_feature(33));
  EXPECT_FALSE(port.supports_feature(99));
  engine.reset();
  EXPECT_TRUE(port.supports_feature(33)) << "no engine: nothing to gate on";
}

}  // namespace
}  // namespace docmanager
