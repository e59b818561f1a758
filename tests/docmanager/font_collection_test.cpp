// The font collection: the per-family axis cache, the two-step publication
// (families at once, axes from the background) and the variable-font badge
// of the font menus.
#include "docmanager/font_collection.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "docmanager/font_preview.h"
#include "docmanager/norv_doc_manager.h"
#include "tests/support/test_fonts.h"
#include "util/manual_queue.h"
#include "vectormodel/norv_skia_model.h"

namespace docmanager {
namespace {

::testing::Environment* const kCollectionFonts = tavelle::test::add_test_fonts_environment();

// An axis record as the reader hands it over, with the tag as a member among the limits. The cache
// turns this around: the tag becomes the key and is dropped from the record stored under it.
NorvFontRecord wght_axis() { return {{"tag", "wght"}, {"min", 100.0}, {"def", 400.0}, {"max", 900.0}, {"hidden", false}}; }

// A reader that knows one variable family and counts its calls per name
// (from any thread).
struct CountingReader {
  // Counter and mutex are held by shared pointers because the reader closure is copied into the
  // cache and called from other threads. All copies count into the same map, which the test can
  // still read.
  std::shared_ptr<std::map<std::string, int>> calls = std::make_shared<std::map<std::string, int>>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  SVGFontAxisCache::Reader reader() const {
    return [calls = calls, mutex = mutex](const std::string& family) {
      {
        // The lock covers only the count. The answer below depends on the argument alone and needs
        // no guard.
        std::lock_guard lock(*mutex);
        ++(*calls)[family];
      }
      // The comparison is exact, so a name passed on with its blanks would come back without axes.
      // That lets the trimming test notice a cache that asks before it trims.
      return family == "Varia" ? std::vector<NorvFontRecord>{wght_axis()} : std::vector<NorvFontRecord>{};
    };
  }
};

// Trimming has to come before both the lookup and the read: "Varia" and "  Varia\t" must share one
// entry, or the second spelling would cost a second read.
TEST(FontAxisCache, TrimsNamesAndReadsEachFamilyOnce) {
  CountingReader r;
  SVGFontAxisCache cache(r.reader());
  EXPECT_TRUE(cache.is_variable("Varia"));
  EXPECT_TRUE(cache.is_variable("  Varia\t"));
  EXPECT_FALSE(cache.is_variable("Plain"));
  EXPECT_FALSE(cache.is_variable("Plain "));
  // Three blanks trim to nothing, which is answered with false and leaves no cache entry.
  EXPECT_FALSE(cache.is_variable("   "));
  // The whole map is compared, so an extra key such as "Plain " fails here just as a second read
  // of "Varia" does.
  EXPECT_EQ(*r.calls, (std::map<std::string, int>{{"Plain", 1}, {"Varia", 1}})) << "blank names are never read";
  EXPECT_EQ(cache.cached(), 2u);
  // The axes are kept by tag, without the tag inside each record.
  const NorvFontRecord axes = cache.axes("Varia");
  ASSERT_TRUE(axes.contains("wght"));
  EXPECT_EQ(axes["wght"]["max"], 900.0);
  EXPECT_FALSE(axes["wght"].contains("tag"));
}

// Four threads warm the same four families. What must hold is one entry per family at the end, not
// exactly one read per family.
TEST(FontAxisCache, SharedAcrossThreads) {
  CountingReader r;
  SVGFontAxisCache cache(r.reader());
  const std::vector<std::string> families{"A", "B", "Varia", "C"};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { cache.warm(families); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache.cached(), 4u);
  EXPECT_TRUE(cache.is_variable("Varia"));
  // The map is read without its mutex, which is fine once the threads are joined. Threads that
  // miss at the same moment may each ask the reader, so the limit is one read per thread, 4 in
  // all.
  for (const auto& [family, n] : *r.calls) EXPECT_LE(n, 4) << family;
}

// Here the reader is the real one, so the result depends on the fonts that the test environment
// registers.
TEST(FontAxisCache, InstalledFontsVariableAgainstStatic) {
  SVGFontAxisCache cache([](const std::string& f) { return vectormodel::NorvSkiaModel::fontVariationAxes(f); });
  EXPECT_TRUE(cache.is_variable("Inter"));
  EXPECT_TRUE(cache.axes("Inter").contains("wght"));
  EXPECT_FALSE(cache.is_variable("DejaVu Sans"));
  EXPECT_FALSE(cache.is_variable("Liberation Serif"));
  // The process's cache answers the same, from any name spacing.
  EXPECT_TRUE(SVGFontCollection::is_variable_family(" Inter "));
  EXPECT_FALSE(SVGFontCollection::is_variable_family("DejaVu Sans"));
  EXPECT_FALSE(SVGFontCollection::is_variable_family(""));
}

// The input order b, a, c comes back as a, b, c. A null record is accepted and yields an empty
// axes object, so callers can query axes without a null check.
TEST(FontCollection, FromRecordsSortedWithFreshIds) {
  const SVGFontCollection c = SVGFontCollection::from_records(
      {{"b", {{"axes", {{"wght", {{"min", 1}}}}}}}, {"a", {{"axes", NorvFontRecord::object()}}}, {"c", nullptr}});
  ASSERT_EQ(c.fonts.size(), 3u);
  EXPECT_EQ(c.fonts[0].family, "a");
  EXPECT_EQ(c.fonts[1].family, "b");
  EXPECT_TRUE(c.fonts[1].axes.contains("wght"));
  EXPECT_TRUE(c.fonts[2].axes.is_object() && c.fonts[2].axes.empty()) << "a record without axes gives none";
  // The set drops duplicates, so a size of 3 means that no two fonts of the collection share an
  // id.
  const std::set<std::string> ids{c.fonts[0].id, c.fonts[1].id, c.fonts[2].id};
  EXPECT_EQ(ids.size(), 3u);
  // An id belongs to one build of the collection, not to the family: "a" built again gets another
  // one. An id kept from an older collection therefore finds nothing in a newer one.
  EXPECT_NE(SVGFontCollection::from_records({{"a", {}}}).fonts[0].id, c.fonts[0].id);
}

// The two-step load on a manual main queue with a background that waits
// until the test runs it.
class FontCollectionLoad : public ::testing::Test {
 protected:
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  CountingReader reader;
  // Members are initialised in the order of declaration, so the reader has to stand above the
  // cache that is built from it.
  SVGFontAxisCache cache{reader.reader()};
  std::vector<std::function<void()>> background;
  std::vector<SVGFontCollection> published;
  bool alive = true;

  // The callbacks capture the fixture and the cache goes in as a plain pointer, so the queued work
  // has to run or be dropped while the fixture exists.
  NorvFontCollectionLoad load(std::vector<std::string> families) {
    NorvFontCollectionLoad l;
    l.families = std::move(families);
    l.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
    l.main = queue;
    l.cache = &cache;
    // The flag is read when the load asks, not when it is set up. A test can thus clear it between
    // the background step and the main-queue step.
    l.alive = [this] { return alive; };
    l.publish = [this](SVGFontCollection c) { published.push_back(std::move(c)); };
    return l;
  }
  // Runs the background work on a thread of its own, as the utility worker would.
  void run_background() {
    // Joining at once runs the pieces one after another, yet still off the test's thread, so the
    // results are complete when this returns.
    for (auto& work : background) std::thread(work).join();
    background.clear();
  }
};

TEST_F(FontCollectionLoad, FamiliesAtOnceThenAxesOnTheMainQueue) {
  // "Plain" is given twice on purpose: duplicates are dropped and the rest sorted, which leaves
  // Arial, Plain, Varia.
  norv_load_font_collection(load({"Varia", "Plain", "Arial", "Plain"}));
  ASSERT_EQ(published.size(), 1u) << "the bare families go at once";
  std::vector<std::string> names;
  for (const SVGFont& f : published[0].fonts) {
    names.push_back(f.family);
    EXPECT_TRUE(f.axes.empty()) << f.family;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Arial", "Plain", "Varia"}));
  EXPECT_TRUE(reader.calls->empty()) << "no axis is read on the calling thread";
  ASSERT_EQ(background.size(), 1u);

  run_background();
  EXPECT_EQ(published.size(), 1u) << "the axes wait for the main queue";
  // The background step posts one task for the whole collection, not one per family.
  EXPECT_EQ(queue->runPending(), 1u);
  ASSERT_EQ(published.size(), 2u);
  ASSERT_EQ(published[1].fonts.size(), 3u);
  // Varia sorts last of the three, hence index 2, while index 0 is Arial, for which the reader
  // knows no axes.
  EXPECT_EQ(published[1].fonts[2].family, "Varia");
  EXPECT_TRUE(published[1].fonts[2].axes.contains("wght"));
  EXPECT_TRUE(published[1].fonts[0].axes.empty());
  EXPECT_NE(published[1].fonts[0].id, published[0].fonts[0].id) << "every font gets a new id";
}

TEST_F(FontCollectionLoad, OwnerGoneBeforeTheAxesArriveGetsNothing) {
  norv_load_font_collection(load({"Varia"}));
  run_background();
  // The owner goes after the axes were read but before they are delivered, so the check has to sit
  // in the main-queue task. The one publication that remains is the immediate one.
  alive = false;
  queue->runPending();
  EXPECT_EQ(published.size(), 1u);
}

// An empty list takes both steps like any other, so a receiver that waits for the second
// publication still gets it.
TEST_F(FontCollectionLoad, NoFamiliesPublishesAnEmptyCollection) {
  norv_load_font_collection(load({}));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(published[0].fonts.empty());
  run_background();
  queue->runPending();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_TRUE(published[1].fonts.empty());
}

// The manager publishes into its info-panel model, and a manager closed
// while the axes are read is left alone.
TEST(DocManagerFontCollection, PublishesIntoThePanelModelWhileTheManagerLives) {
  // Both managers share one queue and one list of held work, so their loads are in flight together
  // and a delivery to the wrong manager would show.
  auto queue = std::make_shared<kb::ManualQueue>();
  std::vector<std::function<void()>> background;
  auto make = [&] {
    auto m = std::make_shared<NorvDocManager>(queue);
    m->installed_font_families = [] { return std::vector<std::string>{"DejaVu Sans", "Inter"}; };
    m->font_axes_background = [&](std::function<void()> work) { background.push_back(std::move(work)); };
    return m;
  };
  auto live = make();
  live->load_font_collection();
  const SVGFontCollection& shown = live->svg_info_panel_sui_vm.svg_font_collection.get();
  ASSERT_EQ(shown.fonts.size(), 2u);
  EXPECT_TRUE(shown.fonts[1].axes.empty());
  auto closed = make();
  closed->load_font_collection();
  // The manager is destroyed with its work still held. That work runs below all the same, and its
  // delivery has to find out that the owner is gone.
  closed.reset();
  ASSERT_EQ(background.size(), 2u);
  for (auto& work : background) std::thread(work).join();
  // Two tasks run, one per manager, so the closed manager's delivery is really exercised and not
  // just absent.
  EXPECT_EQ(queue->runPending(), 2u);
  const SVGFontCollection& full = live->svg_info_panel_sui_vm.svg_font_collection.get();
  ASSERT_EQ(full.fonts.size(), 2u);
  EXPECT_EQ(full.fonts[1].family, "Inter");
  EXPECT_TRUE(full.fonts[1].axes.contains("wght"));
  EXPECT_TRUE(full.fonts[0].axes.empty());
}

// A font menu for the badge pass.
struct FakeRows final : NorvFontMenuRows {
  // A row without a family is not a font, and a row without an image is bare.
  struct Row {
    std::optional<std::string> family, image;
  };
  std::vector<Row> rows;
  std::size_t count() const override { return rows.size(); }
  std::optional<std::string> family(std::size_t i) const override { return rows[i].family; }
  std::optional<std::string> image(std::size_t i) const override { return rows[i].image; }
  void set_image(std::size_t i, std::optional<std::string> image) override { rows[i].image = std::move(image); }
};

TEST(VariableFontBadge, AddedToBareVariableRowsAndTakenFromTheOthers) {
  const std::string badge(kNorvVariableFontBadge);
  struct Case {
    std::optional<std::string> family, image, expected;
  };
  const Case cases[] = {
      {"Varia", std::nullopt, badge},               // variable, bare: badged
      {"Varia", badge, badge},                      // already badged: stays
      {"Varia", "star", "star"},                    // an image of its own stays
      {"Plain", badge, std::nullopt},               // static: the badge goes
      {"Plain", "star", "star"},                    // another image is not the badge
      {std::nullopt, badge, std::nullopt},          // no family: no badge
      {"\x1D" "recent-header", std::nullopt, std::nullopt},  // markers are never fonts
  };
  FakeRows menu;
  for (const Case& c : cases) menu.rows.push_back({c.family, c.image});
  std::vector<std::string> asked;
  // The predicate says yes to the marker as well. If markers were looked up, the last row would
  // gain a badge, so its bare result shows that they are skipped before the question.
  NorvFontPreview::mark_variable_fonts(menu, [&](std::string_view f) {
    asked.emplace_back(f);
    return f == "Varia" || f == "\x1D" "recent-header";
  });
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(menu.rows[i].image, cases[i].expected) << i;
  // Seven rows less the one without a family and the marker leave 5. Repeated families are asked
  // again for each row, three times for Varia and twice for Plain.
  EXPECT_EQ(asked.size(), 5u) << "rows without a family and markers are not looked up";
}

TEST(VariableFontBadge, SharedCacheMarksTheInstalledVariableFont) {
  FakeRows menu;
  menu.rows = {{"Inter", std::nullopt}, {"DejaVu Sans", std::string(kNorvVariableFontBadge)}};
  // Without a predicate of its own the pass asks about the installed fonts, and one call both adds
  // a badge and removes a wrong one.
  NorvFontPreview::mark_variable_fonts(menu);
  EXPECT_EQ(menu.rows[0].image, std::string(kNorvVariableFontBadge));
  EXPECT_EQ(menu.rows[1].image, std::nullopt);
}

}  // namespace
}  // namespace docmanager
