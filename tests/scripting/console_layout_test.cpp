// Where consoles open, their remembered size and the close question.
#include <gtest/gtest.h>

#include "scripting/console/console_layout.h"

TEST(ScriptConsoleLayout, TheSavedSizeIsUsedOnlyWhenItReadsAndIsLargeEnough) {
  struct Case {
    std::optional<std::string> saved;
    scripting::NorvConsoleSize expected;
  };
  // The width must be above 300 and the height above 260. If either falls short, both are replaced
  // by 620 by 520 instead of being raised to the limit. Spaces around the parts are accepted; a
  // missing comma, trailing text or nan is not.
  const std::vector<Case> cases = {
      {"{301, 261}", {301, 261}},
      {" { 800.5 ,600 } ", {800.5, 600}},
      {"{300, 600}", {620, 520}},
      {"{700, 260}", {620, 520}},
      {std::nullopt, {620, 520}},
      {"", {620, 520}},
      {"{700 600}", {620, 520}},
      {"{700, 600} x", {620, 520}},
      {"{nan, 600}", {620, 520}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scripting::consoleContentSize(c.saved), c.expected) << c.saved.value_or("<none>");
  // A size written as text must read back exactly, fraction included.
  EXPECT_EQ(scripting::consoleContentSize(scripting::consoleSizeText({640.5, 480})),
            (scripting::NorvConsoleSize{640.5, 480}));
  EXPECT_EQ(scripting::consoleSizeText({620, 520}), "{620, 520}");
}

TEST(ScriptConsoleLayout, NewConsolesCascadeFromUnderTheTopAndWrapAfterEight) {
  const scripting::NorvConsoleRect screen{0, 30, 1600, 1000};  // a panel takes the top 30 points
  const scripting::NorvConsoleSize window{620, 520};
  using P = scripting::NorvConsolePoint;
  // Centred across, (1600 - 620) / 2 = 490, and 40 below the screen's top, 30 + 40 = 70. Each
  // further console moves 26 right and down; the ninth starts over.
  EXPECT_EQ(scripting::consolePlacement(screen, window, 0), (P{490, 70}));
  EXPECT_EQ(scripting::consolePlacement(screen, window, 1), (P{516, 96}));
  EXPECT_EQ(scripting::consolePlacement(screen, window, 7), (P{672, 252}));
  EXPECT_EQ(scripting::consolePlacement(screen, window, 8), (P{490, 70}));
  // Kept 8 points inside the right and bottom edges of a small screen.
  const scripting::NorvConsoleRect small{0, 0, 800, 600};
  // The cascade alone would give 272, 222. The limits are 800 - 620 - 8 = 172 and 600 - 520 - 8 =
  // 72.
  EXPECT_EQ(scripting::consolePlacement(small, window, 7), (P{172, 72}));
  EXPECT_EQ(scripting::consolePlacement(std::nullopt, window, 0), std::nullopt);
}

TEST(ScriptConsoleLayout, TheCloseQuestionOffersACopyForADemo) {
  const auto user = scripting::consoleClosePrompt("mine.jsx", false);
  EXPECT_EQ(user.message, "Save the changes to \xE2\x80\x9Cmine.jsx\xE2\x80\x9D?");
  EXPECT_EQ(user.informative, "Your edits will be lost if you don't save them.");
  EXPECT_EQ(user.buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  EXPECT_EQ(scripting::consoleClosePrompt("star.jsx", true).buttons.front(), "Save a Copy");
}
