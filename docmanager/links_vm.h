#pragma once
// The Links palette's model: the document's linked and embedded images, and
// the engine they were read from.
#include <memory>
#include <vector>

#include "engine/link_items.h"
#include "util/published.h"

namespace engine {
class NorvSkiaEngine;
}

namespace docmanager {

class NorvLinksVM {
 public:
  kb::Published<std::vector<engine::NorvLinkItem>> links;
  std::weak_ptr<engine::NorvSkiaEngine> js;
};

}  // namespace docmanager
