// SmallString, the tree records' string: the same texts and answers as
// std::string across the inline/heap boundary, through growth, aliasing and
// moves.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>

#include "scene/core/small_string.h"

namespace svgscene {
namespace {

// Texts on both sides of the 15-byte inline limit.
std::string small_string_sample(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST(SmallString, HoldsTextsOfEverySizeWithATerminatingNul) {
  for (const std::size_t n : {0u, 1u, 14u, 15u, 16u, 17u, 31u, 32u, 1000u, 70000u}) {
    const std::string want = small_string_sample(n);
    SmallString s(want);
    EXPECT_EQ(s.size(), n);
    EXPECT_EQ(s.view(), want);
    EXPECT_EQ(s.c_str()[n], '\0') << n;
    SmallString copy = s;
    EXPECT_EQ(copy, s);
    SmallString moved = std::move(copy);
    EXPECT_EQ(moved.view(), want);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty
    moved = "x";
    EXPECT_EQ(moved, "x");
    EXPECT_EQ(moved.c_str()[1], '\0');
  }
}

// Appending one byte at a time across the boundary gives what std::string
// gives, and growth keeps the earlier bytes.
TEST(SmallString, AppendsLikeStdString) {
  SmallString s;
  std::string want;
  for (int i = 0; i < 300; ++i) {
    const char c = static_cast<char>('A' + i % 26);
    if (i % 3 == 0) {
      s.push_back(c);
      want.push_back(c);
    } else {
      s += std::string(2, c);
      want += std::string(2, c);
    }
    ASSERT_EQ(s.view(), want) << i;
    ASSERT_EQ(s.c_str()[s.size()], '\0');
  }
  s.resize(10);
  want.resize(10);
  EXPECT_EQ(s.view(), want);
  s.insert(2, "--");
  want.insert(2, "--");
  s.erase(0, 1);
  want.erase(0, 1);
  s.replace(1, 2, "++++");
  want.replace(1, 2, "++++");
  EXPECT_EQ(s.view(), want);
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.c_str()[0], '\0');
}

// Assigning or appending a part of the string to itself reads the old bytes.
TEST(SmallString, SelfAssignAndAppendReadTheOldText) {
  for (const std::size_t n : {10u, 15u, 40u}) {
    SmallString s(small_string_sample(n));
    std::string want = small_string_sample(n);
    s.append(s.view());
    want.append(want);
    EXPECT_EQ(s.view(), want) << n;
    s.assign(s.view().substr(3, 5));
    want = want.substr(3, 5);
    EXPECT_EQ(s.view(), want) << n;
    s = s;  // NOLINT(misc-redundant-expression)
    EXPECT_EQ(s.view(), want);
  }
}

// An empty view carries no pointer: assigning or appending it to a short or
// a long string changes nothing and touches no memory.
TEST(SmallString, EmptyViewsWithoutAPointer) {
  for (const std::size_t n : {0u, 5u, 40u}) {
    SmallString s(small_string_sample(n));
    s.append(std::string_view());
    EXPECT_EQ(s.view(), small_string_sample(n)) << n;
    s = std::string_view();
    EXPECT_TRUE(s.empty()) << n;
    EXPECT_EQ(s.c_str()[0], '\0');
  }
}

// Comparisons, concatenation and hashing agree with the text's.
TEST(SmallString, ComparesAndJoinsAsItsText) {
  const SmallString a("fill");
  const SmallString b(small_string_sample(20));
  EXPECT_TRUE(a == "fill");
  EXPECT_TRUE(a == std::string("fill"));
  EXPECT_TRUE(a == std::string_view("fill"));
  EXPECT_FALSE(a != "fill");
  EXPECT_EQ(a < b, std::string("fill") < small_string_sample(20));
  EXPECT_EQ(a + "-x", "fill-x");
  EXPECT_EQ("x-" + a, "x-fill");
  EXPECT_EQ(std::string("<") + a + '>', "<fill>");
  const std::string as_std = a;
  EXPECT_EQ(as_std, "fill");
  std::unordered_set<SmallString> set{a, b, SmallString("fill")};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(std::hash<SmallString>()(b), std::hash<std::string_view>()(small_string_sample(20)));
  EXPECT_EQ(sizeof(SmallString), 16u);
}

}  // namespace
}  // namespace svgscene
