#pragma once
// The small pictures of documents' files in the tab strips: one process-wide
// cache of at most 48 images, first in first out, one request per key at a
// time, given up after four seconds and never asked again. Pictures are made
// off the main thread (our own renderer for SVG, the codecs for images); the
// strips redraw when one arrives.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/window/tab_strip_model.h"
#include "gfx/image.h"
#include "util/main_queue.h"

class NorvTabThumbnails {
 public:
  // Makes a picture of the file at most side × side pixels and calls done
  // with it (none when it cannot), on any thread. The returned closure
  // cancels the request (it may still answer).
  using Generator = std::function<std::function<void()>(const std::string& path, int side,
                                                        std::function<void(gfx::ImagePtr)> done)>;

  NorvTabThumbnails(std::shared_ptr<kb::MainQueue> queue, Generator generator);
  // The application's: the main queue and a worker that renders.
  static NorvTabThumbnails& shared();

  static constexpr std::size_t kMaxCached = 48;
  static constexpr std::chrono::seconds kTimeout{4};

  // "path|seconds|side" (seconds since 1 January 2001, 0 without a date).
  static std::string key(const std::string& path, std::optional<double> modified, int pixel_side);
  // The pixel side drawn for a side in points: rounded, at least 8.
  static int pixel_side(double side, double backing_scale);

  // The cached picture of the item's file, or none after starting a request
  // (items without a file have none and ask nothing).
  gfx::ImagePtr thumbnail(const NorvDocumentTabItem& item, double side, double backing_scale);

  // Called on the main thread when a picture arrives (strips redraw).
  std::function<void()> onArrived;

  bool pending(const std::string& k) const { return pending_.count(k) != 0; }
  bool failed(const std::string& k) const { return failed_.count(k) != 0; }
  std::size_t cached() const { return cache_.size(); }

 private:
  void request(const std::string& path, const std::string& k, int side);
  void arrived(const std::string& k, gfx::ImagePtr image);

  std::shared_ptr<kb::MainQueue> queue_;
  Generator generator_;
  std::map<std::string, gfx::ImagePtr> cache_;
  std::vector<std::string> order_;
  std::set<std::string> pending_, failed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A picture of a drawing or image file fitted into side × side pixels; none
// for other files or on failure. Blocking: run it off the main thread.
gfx::ImagePtr norv_render_file_thumbnail(const std::string& path, int side);
