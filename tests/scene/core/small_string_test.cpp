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
    EXPECT_EQ(s.data()[n], '\0') << n;
    SmallString copy = s;
    EXPECT_EQ(copy, s);
    SmallString moved = std::move(copy);
    EXPECT_EQ(moved.view(), want);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from string is empty
    moved = "x";
    EXPECT_EQ(moved, "x");
    EXPECT_EQ(moved.data()[1], '\0');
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
    ASSERT_EQ(s.data()[s.size()], '\0');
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
  EXPECT_EQ(s.data()[0], '\0');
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
    EXPECT_EQ(s.data()[0], '\0');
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

// A held text shared by views; released when the test's holder lets go, so
// a view that outlived its text would be caught by the address checker.
struct HeldText {
  SharedText* text;
  explicit HeldText(std::string s) : text(SharedText::adopt(std::move(s))) {}
  ~HeldText() { text->release(); }
  HeldText(const HeldText&) = delete;
  HeldText& operator=(const HeldText&) = delete;
};

// Long texts read from a shared text view it; short ones, and texts a view
// cannot address, are copied. Copies share the view and keep the text alive
// after every other holder has let go.
TEST(SmallString, ViewsIntoASharedTextOutliveItsHolder) {
  const std::string sample = small_string_sample(100);
  for (const std::size_t n : {0u, 15u, 16u, 40u, 85u}) {
    SmallString copy;
    {
      HeldText held(sample);
      SmallString s;
      s.assign_shared(*held.text, 15, n);
      EXPECT_EQ(s.view(), sample.substr(15, n));
      EXPECT_EQ(s.is_shared(), n > 15) << n;
      copy = s;
      EXPECT_EQ(copy.is_shared(), n > 15);
      SmallString moved(std::move(s));
      EXPECT_EQ(moved.view(), sample.substr(15, n));
    }
    EXPECT_EQ(copy.view(), sample.substr(15, n)) << n;
  }
  const std::string big(std::size_t{1} << 24, 'b');  // longer than a view addresses
  HeldText held(big);
  SmallString s;
  s.assign_shared(*held.text, 0, big.size());
  EXPECT_FALSE(s.is_shared());
  EXPECT_EQ(s.size(), big.size());
}

// Every change to a view gives std::string's answer, turns it into a text of
// its own and leaves the other views of the same text as they were, also when
// the change reads from the view itself.
TEST(SmallString, ChangingAViewCopiesItFirst) {
  const std::string sample = small_string_sample(60);
  using Change = void (*)(SmallString&, std::string&);
  const std::pair<const char*, Change> changes[] = {
      {"append", [](SmallString& s, std::string& w) { s.append("++"); w.append("++"); }},
      {"append self", [](SmallString& s, std::string& w) { s.append(s.view().substr(2, 30)); w.append(w.substr(2, 30)); }},
      {"push_back", [](SmallString& s, std::string& w) { s.push_back('!'); w.push_back('!'); }},
      {"assign self", [](SmallString& s, std::string& w) { s.assign(s.view().substr(3, 20)); w = w.substr(3, 20); }},
      {"assign short", [](SmallString& s, std::string& w) { s = "x"; w.assign(1, 'x'); }},
      {"assign fill", [](SmallString& s, std::string& w) { s.assign(20, 'q'); w.assign(20, 'q'); }},
      {"insert", [](SmallString& s, std::string& w) { s.insert(4, "--"); w.insert(4, "--"); }},
      {"erase", [](SmallString& s, std::string& w) { s.erase(1, 3); w.erase(1, 3); }},
      {"replace", [](SmallString& s, std::string& w) { s.replace(0, 2, "Z"); w.replace(0, 2, 1, 'Z'); }},
      {"grow", [](SmallString& s, std::string& w) { s.resize(50, '.'); w.resize(50, '.'); }},
      {"shrink", [](SmallString& s, std::string& w) { s.resize(20); w.resize(20); }},
      {"pop_back", [](SmallString& s, std::string& w) { s.pop_back(); w.pop_back(); }},
      {"reserve", [](SmallString& s, std::string&) { s.reserve(200); }},
      {"clear", [](SmallString& s, std::string& w) { s.clear(); w.clear(); }},
  };
  for (const auto& [name, change] : changes) {
    HeldText held(sample);
    SmallString s;
    s.assign_shared(*held.text, 10, 40);
    const SmallString other = s;
    std::string want = sample.substr(10, 40);
    change(s, want);
    EXPECT_EQ(s.view(), want) << name;
    EXPECT_EQ(other.view(), sample.substr(10, 40)) << name;
    EXPECT_TRUE(other.is_shared()) << name;
    // Shrinking only shortens the view.
    const bool shrinks = std::string_view(name) == "shrink" || std::string_view(name) == "pop_back";
    EXPECT_EQ(s.is_shared(), shrinks) << name;
    s.append("#");  // the changed string has room of its own
    want.append("#");
    EXPECT_EQ(s.view(), want) << name;
  }
}

}  // namespace
}  // namespace svgscene
