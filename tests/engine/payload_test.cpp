/*
 * Checks the conversions between loosely typed payload values and the numbers, colours, flags and
 * gradient requests made from them. The coercion helpers take a pointer, where null means the key
 * is absent, and answer with an empty optional when a value cannot be used.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/payload.h"

namespace engine {
namespace {

TEST(FormatSVGNumber, IntegralShortestAndSpecial) {
  // Whole numbers print as plain digits below 1e15 and in exponent form from there on. Negative
  // zero loses its sign.
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {3.0, "3"},        {-0.0, "0"},           {0.1, "0.1"},
      {1e15, "1e+15"},   {999999999999999.0, "999999999999999"},
      {-12.25, "-12.25"}, {1.5e-7, "1.5e-07"},  {NAN, "nan"},
      {INFINITY, "inf"}, {-INFINITY, "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSVGNumber(c.v), c.text) << c.text;
}

TEST(PayloadCoercions, ColourTextBoolAndDouble) {
  EXPECT_EQ(normalizeColorText(std::string("  ff0000 ")), "#ff0000");
  EXPECT_EQ(normalizeColorText(std::string("NONE")), "none");
  EXPECT_EQ(normalizeColorText(std::string("#abc")), "#abc");
  EXPECT_EQ(normalizeColorText(std::string("   ")), std::nullopt);
  EXPECT_EQ(normalizeColorText(std::nullopt), std::nullopt);

  const Payload falseCap = "False", zero = "0", two = 2, empty = "";
  // The text "False" counts as true, while "0" and the empty text count as false.
  EXPECT_EQ(anyToBool(&falseCap), true);
  EXPECT_EQ(anyToBool(&zero), false);
  EXPECT_EQ(anyToBool(&two), true);
  EXPECT_EQ(anyToBool(&empty), false);
  EXPECT_EQ(anyToBool(nullptr), std::nullopt);

  const Payload num = "2.5", bad = "2.5px", whole = 7;
  EXPECT_EQ(anyToDouble(&num), 2.5);
  EXPECT_EQ(anyToDouble(&bad), std::nullopt);
  EXPECT_EQ(anyToDouble(&whole), 7.0);
  // The first four words are not finite numbers, 1e999 because it overflows, and a lone sign has
  // no digits.
  for (const char* word : {"nan", "inf", "-infinity", "1e999", "+"}) {
    const Payload text = word;
    EXPECT_EQ(anyToDouble(&text), std::nullopt) << word;
  }

  EXPECT_FALSE(isHexColor("#12345"));
  EXPECT_FALSE(isHexColor("abcd"));
  EXPECT_TRUE(isHexColor("#ABCDEF12"));
  EXPECT_FALSE(isHexColor(""));
  // Each channel is scaled to 255 and rounded: 0.5 gives 127.5, then 128, which is 80 in hex.
  EXPECT_EQ(colorHexDigits(1, 0.5, 0), "FF8000");
}

TEST(GradientPayload, DefaultsTypesAndParams) {
  // A type that is not text falls back to linear. The angle has its own field, so params holds
  // startRadius alone.
  NorvGradientRequest r = parseGradientPayload(Payload::parse(R"({"type": 3, "angle": 45, "startRadius": 0.25})"));
  EXPECT_EQ(r.kind, "linear");
  EXPECT_EQ(r.angle, 45);
  ASSERT_TRUE(r.params);
  EXPECT_EQ(r.params->size(), 1u);
  EXPECT_EQ((*r.params)["startRadius"], 0.25);

  NorvGradientRequest d = parseGradientPayload(Payload::object());
  EXPECT_EQ(d.target, "fill");
  EXPECT_EQ(d.spread, "pad");
  EXPECT_FALSE(d.params);  // none, not an empty dictionary

  // n records the input order. The stop without an offset sorts first, and the two at 0.3 keep
  // their order, so the sort must be stable.
  std::vector<Payload> stops = {Payload::parse(R"({"offset":0.5,"n":1})"), Payload::parse(R"({"n":2})"),
                                Payload::parse(R"({"offset":0.3,"n":3})"), Payload::parse(R"({"offset":0.3,"n":4})")};
  sortStopsByOffset(stops);
  EXPECT_EQ(stops[0]["n"], 2);
  EXPECT_EQ(stops[1]["n"], 3);
  EXPECT_EQ(stops[2]["n"], 4);
  EXPECT_EQ(stops[3]["n"], 1);
}

}  // namespace
}  // namespace engine
