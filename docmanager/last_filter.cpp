#include "docmanager/last_filter.h"

#include "util/klogger.h"

namespace docmanager {

namespace {

std::optional<NorvLastFilter>& slot() {
  static std::optional<NorvLastFilter> f;
  return f;
}

const char* kind_name(NorvLastFilter::Kind k) {
  switch (k) {
    case NorvLastFilter::Kind::adjustColors: return "adjustColors";
    case NorvLastFilter::Kind::colorsKind: return "colorsKind";
    case NorvLastFilter::Kind::blendColors: return "blendColors";
    case NorvLastFilter::Kind::dropShadow: return "dropShadow";
    case NorvLastFilter::Kind::arrowheads: return "arrowheads";
    case NorvLastFilter::Kind::imageEffects: return "imageEffects";
  }
  return "?";
}

}  // namespace

std::string NorvLastFilter::description() const { return std::string(kind_name(kind)) + values.dump(); }

std::string NorvLastFilter::title() const {
  auto text = [&](const char* key) { return values.value(key, std::string()); };
  switch (kind) {
    case Kind::adjustColors: return values.value("saturateOnly", false) ? "Saturate" : "Adjust Colors";
    case Kind::colorsKind: return text("kind") == "invert" ? "Invert Colors" : "Convert to Grayscale";
    case Kind::blendColors:
      return text("axis") == "horizontal" ? "Blend Horizontally"
             : text("axis") == "vertical" ? "Blend Vertically"
                                          : "Blend Front to Back";
    case Kind::dropShadow: return "Drop Shadow";
    case Kind::arrowheads: return "Add Arrowheads";
    case Kind::imageEffects: return "Image Effects";
  }
  return "Last Filter";
}

void record_last_filter(NorvLastFilter filter) {
  ALog().log_info("record_last_filter: " + filter.description());
  slot() = std::move(filter);
}

const std::optional<NorvLastFilter>& last_filter() { return slot(); }

void forget_last_filter() { slot().reset(); }

}  // namespace docmanager
