/*
 * Tests the thumbnail store for file tabs with a fake renderer whose answers the test gives by
 * hand. Asking for a picture returns it if cached; otherwise it starts at most one request for
 * that file, date and size, and an answer becomes visible only once the queue has run. Keys can
 * fail through a timeout or an empty answer, and the store is limited in size. The real renderer
 * is checked last, on files in a temporary directory.
 */
#include "app/window/tab_thumbnails.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "util/manual_queue.h"

namespace {

using namespace std::chrono_literals;

gfx::ImagePtr solid_thumbnail(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w * h), 0xFF3366CCu);
  // The image needs its own copy, as the pixel buffer is gone when the function returns. The last
  // argument is the row length in bytes, four for each pixel.
  return gfx::Image::MakeRasterCopy(w, h, px.data(), static_cast<std::size_t>(w) * 4);
}

struct ThumbnailRig : ::testing::Test {
  struct Request {
    std::string path;
    int side;
    std::function<void(gfx::ImagePtr)> done;
    bool cancelled = false;
  };
  std::shared_ptr<kb::ManualQueue> queue = std::make_shared<kb::ManualQueue>();
  std::vector<std::shared_ptr<Request>> requests;
  int redraws = 0;
  // Each request stays open until a test calls its done function. The returned cancel function
  // only sets a mark and shares the request, so a cancelled one can still be answered late.
  NorvTabThumbnails thumbs{queue, [this](const std::string& path, int side, std::function<void(gfx::ImagePtr)> done) {
                             auto r = std::make_shared<Request>(Request{path, side, std::move(done)});
                             requests.push_back(r);
                             return std::function<void()>([r] { r->cancelled = true; });
                           }};
  void SetUp() override { thumbs.onArrived = [this] { ++redraws; }; }
  static NorvDocumentTabItem file_tab(std::string path, std::optional<double> modified = 700000000.0) {
    NorvDocumentTabItem it;
    // The identifier is copied before the path is moved away on the next line; the other way round
    // it would be empty.
    it.identifier = path;
    it.filePath = std::move(path);
    it.fileModified = modified;
    return it;
  }
};

TEST_F(ThumbnailRig, KeysAndSides) {
  // The date enters in whole seconds and the side in pixels; a missing date counts as 0.
  EXPECT_EQ(NorvTabThumbnails::key("/d/a.svg", 700000000.4, 32), "/d/a.svg|700000000|32");
  EXPECT_EQ(NorvTabThumbnails::key("/d/a.svg", std::nullopt, 16), "/d/a.svg|0|16");
  EXPECT_EQ(NorvTabThumbnails::pixel_side(16, 2), 32);
  EXPECT_EQ(NorvTabThumbnails::pixel_side(16, 1), 16);
  // Three pixels would be too small, so the side is raised to 8.
  EXPECT_EQ(NorvTabThumbnails::pixel_side(3, 1), 8);
}

TEST_F(ThumbnailRig, OneRequestPerKeyThenCachedOrGivenUp) {
  NorvDocumentTabItem none;
  EXPECT_FALSE(thumbs.thumbnail(none, 16, 2));
  EXPECT_TRUE(requests.empty()) << "no file, no request";

  const auto a = file_tab("/d/a.svg");
  EXPECT_FALSE(thumbs.thumbnail(a, 16, 2));
  EXPECT_FALSE(thumbs.thumbnail(a, 16, 2));
  ASSERT_EQ(requests.size(), 1u) << "one request while pending";
  EXPECT_EQ(requests[0]->side, 32);
  requests[0]->done(solid_thumbnail(32, 20));
  // The answer waits on the queue until this runs; only then is the picture cached and the redraw
  // asked for.
  queue->runPending();
  EXPECT_EQ(redraws, 1);
  ASSERT_TRUE(thumbs.thumbnail(a, 16, 2));
  EXPECT_FALSE(thumbs.thumbnail(a, 16, 1)) << "another scale, another key";
  EXPECT_EQ(requests.size(), 2u);

  // Saving changes the date: a fresh picture is asked for.
  EXPECT_FALSE(thumbs.thumbnail(file_tab("/d/a.svg", 700000100.0), 16, 2));
  EXPECT_EQ(requests.size(), 3u);

  // A file that does not answer within four seconds is given up for good…
  const auto slow = file_tab("/d/slow.svg");
  thumbs.thumbnail(slow, 16, 1);
  const std::string k = NorvTabThumbnails::key("/d/slow.svg", 700000000.0, 16);
  // One millisecond short of the limit the request must still be open; the next step reaches it
  // exactly and also cancels the renderer.
  queue->advance(3999ms);
  EXPECT_TRUE(thumbs.pending(k));
  queue->advance(1ms);
  EXPECT_TRUE(thumbs.failed(k));
  EXPECT_TRUE(requests.back()->cancelled);
  const std::size_t asked = requests.size();
  thumbs.thumbnail(slow, 16, 1);
  EXPECT_EQ(requests.size(), asked) << "never asked again";
  // …but a picture already under way still lands.
  requests.back()->done(solid_thumbnail(16, 16));
  queue->runPending();
  EXPECT_TRUE(thumbs.thumbnail(slow, 16, 1));

  // An unusable answer fails the key.
  const auto broken = file_tab("/d/broken.png");
  thumbs.thumbnail(broken, 16, 1);
  // An empty answer fails the key at once, without waiting for the timeout.
  requests.back()->done(nullptr);
  queue->runPending();
  EXPECT_TRUE(thumbs.failed(NorvTabThumbnails::key("/d/broken.png", 700000000.0, 16)));
}

TEST_F(ThumbnailRig, TheFortyNinthEvictsTheFirstCached) {
  for (int i = 0; i < 49; ++i) {
    thumbs.thumbnail(file_tab("/d/" + std::to_string(i) + ".svg"), 16, 1);
    requests.back()->done(solid_thumbnail(16, 16));
    queue->runPending();
    // Using the first picture again would save it if the least recently used one were evicted;
    // that it goes anyway shows that only the order of arrival counts.
    if (i == 0) {
      EXPECT_TRUE(thumbs.thumbnail(file_tab("/d/0.svg"), 16, 1)) << "drawn just now";
    }
  }
  EXPECT_EQ(thumbs.cached(), 48u);
  const std::size_t asked = requests.size();
  EXPECT_FALSE(thumbs.thumbnail(file_tab("/d/0.svg"), 16, 1)) << "first in, first out";
  EXPECT_EQ(requests.size(), asked + 1) << "and asked for again";
  // The request just made is unanswered and takes no place yet, so the second picture is still
  // there.
  EXPECT_TRUE(thumbs.thumbnail(file_tab("/d/1.svg"), 16, 1));
}

TEST(TabThumbnailRendering, DrawingsAndImagesFitTheSquare) {
  tavelle::test::TempDir dir;
  tavelle::test::write_bytes(dir / "wide.svg",
                             "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                             "<rect width='200' height='100' fill='#3366cc'/></svg>");
  gfx::ImagePtr svg = norv_render_file_thumbnail((dir / "wide.svg").string(), 32);
  ASSERT_TRUE(svg);
  // The 200 x 100 drawing is scaled by 0.16 to fit the 32-pixel square and keeps its proportions,
  // giving 32 x 16 without padding.
  EXPECT_EQ(svg->width(), 32);
  EXPECT_EQ(svg->height(), 16);
  tavelle::test::write_bytes(dir / "notes.txt", "hello");
  // A file that is no picture and one that does not exist both give an empty result.
  EXPECT_FALSE(norv_render_file_thumbnail((dir / "notes.txt").string(), 32));
  EXPECT_FALSE(norv_render_file_thumbnail((dir / "missing.svg").string(), 32));
}

}  // namespace
