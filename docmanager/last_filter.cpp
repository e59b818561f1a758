/*
 * Keeps one filter record in a process-wide slot and derives from it what the last-filter command
 * and its menu item need. The switches turn the record's kind, plus its JSON values where one kind
 * covers several commands, into a title, an action and a represented object. Recording overwrites
 * the slot, so no earlier filter is kept.
 */
#include "docmanager/last_filter.h"

#include "util/klogger.h"

namespace docmanager {

namespace {

// Empty until the first record_last_filter and again after forget_last_filter.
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
  // A missing key reads as an empty string and so falls to the last alternative: a colorsKind
  // record without "kind" is titled Convert to Grayscale. values must stay a JSON object, since
  // value() throws on other types.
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

std::string NorvLastFilter::validatedAction() const {
  switch (kind) {
    case Kind::adjustColors:
    case Kind::colorsKind: return "x_filter_colors";
    case Kind::blendColors: return "x_filter_blend_colors";
    case Kind::dropShadow: return "x_filter_drop_shadow";
    case Kind::arrowheads: return "x_filter_arrowheads";
    case Kind::imageEffects: return "x_filter_image_effects";
  }
  return "";
}

// A missing "kind" or "axis" gives an engaged but empty string, unlike the nullopt of the kinds
// handled by default.
std::optional<std::string> NorvLastFilter::probeRepresentedObject() const {
  switch (kind) {
    case Kind::adjustColors: return values.value("saturateOnly", false) ? "saturate" : "adjust";
    case Kind::colorsKind: return values.value("kind", std::string());
    case Kind::blendColors: return values.value("axis", std::string());
    default: return std::nullopt;
  }
}

void record_last_filter(NorvLastFilter filter) {
  // The title has to be read before the next line moves filter away.
  ALog().xdebug("record_last_filter: " + filter.title());
  slot() = std::move(filter);
}

// This refers to the slot itself, so a later record or forget changes what a holder of the
// reference sees.
const std::optional<NorvLastFilter>& last_filter() { return slot(); }

void forget_last_filter() { slot().reset(); }

}  // namespace docmanager
