/*
 * Draws small pictures of documents' files and hands them to the tab strips from a cache. A lookup
 * answers at once: a miss passes the file to the generator, and the picture comes back as a task
 * posted to the main queue, so that a later lookup finds it. An answer moves a key from pending to
 * the cache or to the failed set; the time-out can also move it to failed. No lock guards these
 * containers, so lookups belong on the thread that runs the queue's tasks.
 */
#include "app/window/tab_thumbnails.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "canvas/export/norv_skia_export.h"
#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/surface.h"
#include "util/file_io.h"
#include "util/serial_queue.h"

namespace {

// Thumbnails are small; a file beyond this is not read for one.
constexpr std::uintmax_t kThumbnailMaxFileBytes = std::uintmax_t(64) << 20;

// One scale for both sides keeps the proportions, and small images are enlarged too. For side 40,
// a 400×100 image gets scale 0.1 and becomes 40×10; a 1000×4 one would round to height 0, so the
// floor of 1 makes it 40×1.
gfx::ImagePtr fit_into_square(const gfx::ImagePtr& image, int side) {
  if (!image || image->width() <= 0 || image->height() <= 0 || side <= 0) return nullptr;
  const double s = std::min(static_cast<double>(side) / image->width(), static_cast<double>(side) / image->height());
  const int w = std::max(1, static_cast<int>(std::lround(image->width() * s)));
  const int h = std::max(1, static_cast<int>(std::lround(image->height() * s)));
  auto surface = gfx::Surface::MakeRaster(w, h);
  if (!surface) return nullptr;
  surface->getCanvas()->drawImageRect(image, gfx::Rect::MakeWH(w, h), gfx::SamplingOptions::CubicMitchell());
  return surface->makeImageSnapshot();
}

}  // namespace

gfx::ImagePtr norv_render_file_thumbnail(const std::string& path, int side) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kThumbnailMaxFileBytes) return nullptr;
  auto bytes = kb::read_file(path);
  if (!bytes) return nullptr;
  // The content decides, not the file's extension. A recognised image that fails to decode ends
  // here with none and is not tried as SVG.
  if (gfx::SniffImageFormat(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()),
                                                     bytes->size())) != gfx::ImageFormat::kUnknown) {
    auto image = gfx::DecodeImage(*bytes);
    return image ? fit_into_square(*image, side) : nullptr;
  }
  if (bytes->find("<svg") == std::string::npos) return nullptr;
  const std::string dir = std::filesystem::path(path).parent_path().string();
  auto png = NorvSkiaExport::pngDataForSVG(*bytes, 72, dir);
  if (!png) return nullptr;
  auto image = gfx::DecodeImage(*png);
  return image ? fit_into_square(*image, side) : nullptr;
}

NorvTabThumbnails::NorvTabThumbnails(std::shared_ptr<kb::MainQueue> queue, Generator generator)
    : queue_(std::move(queue)), generator_(std::move(generator)) {}

NorvTabThumbnails& NorvTabThumbnails::shared() {
  // Built once, on the first call, with the queue that is current then; a later change of the
  // current queue is not noticed.
  static NorvTabThumbnails* thumbnails = [] {
    static kb::SerialQueue worker("tab thumbnails");
    return new NorvTabThumbnails(kb::MainQueue::current(), [](const std::string& path, int side,
                                                              std::function<void(gfx::ImagePtr)> done) {
      auto cancelled = std::make_shared<std::atomic<bool>>(false);
      worker.async([path, side, done = std::move(done), cancelled] {
        // The flag is read once, as the job starts: a cancelled job still waiting answers none,
        // one already drawing runs to its end.
        done(cancelled->load() ? nullptr : norv_render_file_thumbnail(path, side));
      });
      return std::function<void()>([cancelled] { cancelled->store(true); });
    });
  }();
  return *thumbnails;
}

std::string NorvTabThumbnails::key(const std::string& path, std::optional<double> modified, int pixel_side) {
  double seconds = modified && std::isfinite(*modified) ? std::nearbyint(*modified) : 0;
  char buf[64];
  // A date of 1000.4 gives "a.svg|1000|32"; a value with more digits than the buffer holds falls
  // back to 0.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 0);
  return path + "|" + (ec == std::errc() ? std::string(buf, end) : std::string("0")) + "|" + std::to_string(pixel_side);
}

int NorvTabThumbnails::pixel_side(double side, double backing_scale) {
  const double px = std::round(side * backing_scale);
  // Written as a negation so that NaN also gives 8; with the cap below, the cast only sees 8 to
  // 4096.
  if (!(px >= 8)) return 8;
  return px > 4096 ? 4096 : static_cast<int>(px);
}

gfx::ImagePtr NorvTabThumbnails::thumbnail(const NorvDocumentTabItem& item, double side, double backing_scale) {
  if (!item.filePath || item.filePath->empty()) return nullptr;
  const int px = pixel_side(side, backing_scale);
  const std::string k = key(*item.filePath, item.fileModified, px);
  if (auto it = cache_.find(k); it != cache_.end()) return it->second;
  request(*item.filePath, k, px);
  return nullptr;
}

void NorvTabThumbnails::request(const std::string& path, const std::string& k, int side) {
  if (pending_.count(k) || failed_.count(k) || !generator_ || !queue_) return;
  pending_.insert(k);
  // The closures below keep a raw this, so they test this token before touching a member.
  std::weak_ptr<bool> alive = alive_;
  // The answer holds the queue weakly: a request still out when the queue
  // goes must not keep it.
  std::weak_ptr<kb::MainQueue> weak_queue = queue_;
  std::function<void()> cancel = generator_(path, side, [this, alive, weak_queue, k](gfx::ImagePtr image) {
    if (auto q = weak_queue.lock())
      q->post([this, alive, k, image] {
        if (alive.lock()) arrived(k, image);
      });
  });
  queue_->postDelayed(kTimeout, [this, alive, k, cancel] {
    // An answer that came first has already removed the key, so the timer then does nothing.
    if (!alive.lock() || !pending_.count(k)) return;
    pending_.erase(k);
    if (cancel) cancel();
    failed_.insert(k);
  });
}

void NorvTabThumbnails::arrived(const std::string& k, gfx::ImagePtr image) {
  pending_.erase(k);
  if (image && image->width() > 0 && image->height() > 0) {
    // A late picture still lands, even after the time-out gave up on it.
    if (!cache_.count(k)) {
      cache_.emplace(k, std::move(image));
      order_.push_back(k);
      // order_ holds each cached key once, oldest first. Lookups do not move a key, so the 49th
      // picture drops the first one stored.
      while (order_.size() > kMaxCached) {
        cache_.erase(order_.front());
        order_.erase(order_.begin());
      }
    }
  } else {
    failed_.insert(k);
  }
  if (onArrived) onArrived();
}
