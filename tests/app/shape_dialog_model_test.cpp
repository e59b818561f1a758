// The shape size dialog's model: defaults per kind, units, the result of OK
// and what it remembers for the next showing.
#include <gtest/gtest.h>

#include "docmanager/shape_dialog_model.h"

namespace {

class ShapeDialogModelTest : public ::testing::Test {
 protected:
  // Confirmed sizes outlive the model that took them, so they are dropped before and after each
  // test; otherwise one test's sizes would become the next one's defaults.
  void SetUp() override { NorvShapeDialogModel::forgetRemembered(); }
  void TearDown() override { NorvShapeDialogModel::forgetRemembered(); }
};

TEST_F(ShapeDialogModelTest, DefaultsAndResultsPerKind) {
  NorvShapeDialogModel rect("rect", NorvSetupUnits::points);
  EXPECT_EQ(rect.width, 100);
  EXPECT_EQ(rect.corner, 0) << "a rectangle starts without corners";
  EXPECT_EQ(NorvShapeDialogModel("roundedrect", NorvSetupUnits::points).corner, 10);
  auto r = rect.confirm();
  ASSERT_TRUE(r);
  // A corner of 0 leaves "rx" out of the result altogether.
  EXPECT_EQ(*r, (std::map<std::string, double>{{"w", 100}, {"h", 100}}));
  rect.corner = 5;
  EXPECT_EQ(rect.confirm()->at("rx"), 5) << "a rectangle with corners becomes a rounded one";

  NorvShapeDialogModel star("star", NorvSetupUnits::points);
  // Two points make no star, so the result is raised to 3 while the typed 2 is what gets
  // remembered.
  star.points = 2;
  EXPECT_EQ(*star.confirm(), (std::map<std::string, double>{{"points", 3}, {"r", 50}, {"r2", 25}}));
  EXPECT_EQ(NorvShapeDialogModel("star", NorvSetupUnits::points).points, 2) << "memory keeps the typed count";

  NorvShapeDialogModel poly("polygon", NorvSetupUnits::points);
  poly.radius = 0;
  EXPECT_FALSE(poly.confirm()) << "no radius: the dialog cancels";
  NorvShapeDialogModel ellipse("ellipse", NorvSetupUnits::points);
  ellipse.height = -1;
  EXPECT_FALSE(ellipse.confirm());
}

TEST_F(ShapeDialogModelTest, LengthsInTheUnitAndRememberedInPoints) {
  NorvShapeDialogModel mm("ellipse", NorvSetupUnits::millimeters);
  // 100 · 25.4 / 72 = 35.2778.
  EXPECT_NEAR(mm.width, 35.2778, 1e-4) << "100 pt in millimetres";
  mm.width = 10;
  mm.height = 20;
  auto r = mm.confirm();
  ASSERT_TRUE(r);
  // Results are in points whatever unit the dialog shows: 10 mm gives about 28.35. Memory holds
  // points too, so a later dialog in another unit starts from the same size.
  EXPECT_NEAR(r->at("w"), 10 * 72 / 25.4, 1e-9);
  NorvShapeDialogModel again("ellipse", NorvSetupUnits::points);
  EXPECT_NEAR(again.width, 10 * 72 / 25.4, 1e-9) << "the next showing starts from what was confirmed";
  EXPECT_EQ(NorvShapeDialogModel("rect", NorvSetupUnits::points).width, 100) << "per kind";
}

}  // namespace
