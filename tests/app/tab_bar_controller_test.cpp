/*
 * Exercises the controller between a list of documents and a tab strip. A change notice only
 * schedules a refresh; when the queue runs, the documents are listed once and the strip gets its
 * items. Selecting, closing and asking for a new document travel the other way through the same
 * queue, and the fake documents record what arrives. The helpers that derive titles and details
 * are checked on their own.
 */
#include "app/window/tab_bar_controller.h"

#include <gtest/gtest.h>

#include "util/manual_queue.h"

namespace {

struct FakeTabDocuments : NorvTabDocuments {
  std::vector<NorvTabDocumentInfo> docs;
  // Counts how often the list was asked for, which tells how many refreshes really ran.
  int listings = 0;
  std::vector<std::string> calls;
  std::vector<NorvTabDocumentInfo> tab_documents() override {
    ++listings;
    return docs;
  }
  void bring_forward(std::uint64_t id) override { calls.push_back("forward " + std::to_string(id)); }
  void close_document(std::uint64_t id) override { calls.push_back("close " + std::to_string(id)); }
  void new_document() override { calls.push_back("new"); }
  void open_document() override { calls.push_back("open"); }
};

double tab_bar_test_advance(std::string_view text, NorvTabFont) { return 6.0 * static_cast<double>(text.size()); }

TEST(TabBarTitles, TitleAndDetailSteps) {
  // White space around a title is cut; a title left blank gives way to the file's name, and
  // without a file to a fixed word.
  EXPECT_EQ(norv_tab_title("  plan.svg \n", std::nullopt), "plan.svg");
  EXPECT_EQ(norv_tab_title(" ", std::string("/d/from-file.svg")), "from-file.svg");
  EXPECT_EQ(norv_tab_title("", std::nullopt), "Untitled");

  struct Case {
    const char* title;
    const char* window_title;
    std::vector<std::string> steps;
  } cases[] = {
      {"two-layers.svg", "two-layers.svg @ 89% (RGB/Preview) \u2014 CPU", {"@ 89% (RGB/Preview) \u2014 CPU"}},
      {"photo.png", "photo.png @ 100% (Layer 1, RGB/8, sRGB)",
       {"@ 100% (Layer 1, RGB/8, sRGB)", "@ 100% (Layer 1, RGB/8)", "@ 100% (RGB/8)"}},
      {"two.png", "two.png @ 50% (Layer 1, RGB/8)", {"@ 50% (Layer 1, RGB/8)", "@ 50% (RGB/8)"}},
      {"one.png", "one.png @ 50% (RGB)", {"@ 50% (RGB)"}},
      {"a.svg", "other @ 50%", {}},
      {"a.svg", "a.svg", {}},
      {"", "anything", {}},
  };
  // Steps go from longest to shortest so that a strip can take the first that fits. For photo.png
  // the trailing sRGB goes first, then the layer name, leaving "@ 100% (RGB/8)". A window title
  // that does not start with the tab's title gives no steps.
  for (const Case& c : cases) EXPECT_EQ(norv_tab_detail_steps(c.title, c.window_title), c.steps) << c.window_title;
}

TEST(TabBarController, OneRefreshPerTurnAndRequestsAfterTheEvent) {
  auto queue = std::make_shared<kb::ManualQueue>();
  FakeTabDocuments docs;
  // The second document is unsaved and edited. Its window title comes from a function that is
  // handed the title the tab settled on, "Untitled", and that prefix is then stripped to get the
  // detail.
  docs.docs = {{7, "a.svg", std::string("/d/a.svg"), 700000000.0, false, {}},
               {9, "", std::nullopt, std::nullopt, true, [](const std::string& n) { return n + " @ 100% (RGB/Preview) \u2014 CPU"; }}};
  NorvTabStripGroup group;
  NorvTabStrip strip(tab_bar_test_advance, group);
  strip.setSize(1000);
  NorvTabBarController bar(strip, 7, docs, queue);
  for (int i = 0; i < 10; ++i) bar.tabs_changed();
  EXPECT_EQ(docs.listings, 0);
  queue->runPending();
  EXPECT_EQ(docs.listings, 1) << "ten notices, one refresh";
  ASSERT_EQ(strip.items().size(), 2u);
  EXPECT_EQ(strip.items()[0].identifier, "7");
  EXPECT_TRUE(strip.items()[0].selected);
  EXPECT_EQ(strip.items()[1].title, "Untitled");
  EXPECT_TRUE(strip.items()[1].edited);
  EXPECT_EQ(strip.items()[1].detailSteps, std::vector<std::string>{"@ 100% (RGB/Preview) \u2014 CPU"});

  bar.tabBarDidSelect(strip, "7");
  bar.tabBarDidSelect(strip, "9");
  // No document has this identifier, so the request vanishes; closing the controller's own tab
  // below does go through.
  bar.tabBarDidSelect(strip, "404");
  bar.tabBarDidClose(strip, "7");
  bar.tabBarDidRequestNewDocument(strip);
  EXPECT_TRUE(docs.calls.empty()) << "nothing runs inside the strip's event";
  queue->runPending();
  EXPECT_EQ(docs.calls, (std::vector<std::string>{"forward 9", "close 7", "new"})) << "the own tab is not brought forward";
  EXPECT_EQ(bar.tabBarFileForIdentifier(strip, "7"), "/d/a.svg");
  EXPECT_FALSE(bar.tabBarFileForIdentifier(strip, "9"));

  // A document that closed disappears at the next refresh.
  docs.docs.pop_back();
  bar.tabs_changed();
  queue->runPending();
  EXPECT_EQ(strip.items().size(), 1u);
}

}  // namespace
