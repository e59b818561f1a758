/*
 * Decides whether menu commands are enabled by testing a gate against a document's state, without
 * changing either. A gate is a case plus, for some cases, a shared value holding its operands.
 * NorvMenuGate::evaluate() switches on the case, hands layer tests to the free evaluate() and mode
 * conversions to canConvert(), and calls itself on the members of all, any and not_, so gates form
 * trees.
 */
#include "docmanager/gates.h"

#include <algorithm>

namespace docmanager {

// Operands of the valued cases. A factory fills just the field its case reads and leaves the
// others at their defaults, so the memberwise comparison is decided by that field alone. Comparing
// members recurses through the gates' own operator==.
struct NorvMenuGate::Value {
  NorvPhotoMode mode = NorvPhotoMode::bitmap;
  std::vector<NorvPhotoMode> modes;
  std::int64_t count = 0;
  NorvLayerGate layer = NorvLayerGate::active;
  std::vector<NorvMenuGate> members;

  friend bool operator==(const Value&, const Value&) = default;
};

namespace {

using K = NorvPhotoLayerKind;
using M = NorvPhotoMode;

bool kind_is(const NorvDocStateProviding& s, std::initializer_list<K> kinds) {
  return std::find(kinds.begin(), kinds.end(), s.layerKind) != kinds.end();
}

bool mode_is(M m, std::initializer_list<M> modes) { return std::find(modes.begin(), modes.end(), m) != modes.end(); }

// Lists and values shared by every plain case and by valued cases built
// without a value.
const std::shared_ptr<const NorvMenuGate::Value>& empty_value() {
  // The pointer is never freed, so references into the empty value stay valid even while other
  // statics are being destroyed.
  static const auto* v = new std::shared_ptr<const NorvMenuGate::Value>(std::make_shared<NorvMenuGate::Value>());
  return *v;
}

// Depends on the enum's order: the cases up to and including not_ carry a value. A valued case
// declared after not_ would get no value from the plain constructor.
bool carries_value(NorvMenuGate::Case c) { return c <= NorvMenuGate::Case::not_; }

}  // namespace

// A document that is not a photo fails every layer gate, including those that only count layers.
bool evaluate(NorvLayerGate gate, const NorvDocStateProviding& s) {
  if (!s.isPhoto) return false;
  const bool active = s.layerKind != K::none;
  switch (gate) {
    case NorvLayerGate::active: return active;
    case NorvLayerGate::pixel: return s.layerKind == K::pixel;
    case NorvLayerGate::group: return s.layerKind == K::group;
    case NorvLayerGate::smartObject: return s.layerKind == K::smartObject;
    case NorvLayerGate::pixelOrSmartObject: return kind_is(s, {K::pixel, K::smartObject});
    // The background layer is refused even when its kind is listed.
    case NorvLayerGate::maskable:
      return kind_is(s, {K::pixel, K::group, K::smartObject, K::adjustment}) && !s.isBackgroundLayer;
    case NorvLayerGate::hasMask: return s.hasLayerMask;
    case NorvLayerGate::vectorMaskable: return active && !s.isBackgroundLayer && !s.hasVectorMask;
    case NorvLayerGate::hasVectorMask: return s.hasVectorMask;
    case NorvLayerGate::notBackground: return active && !s.isBackgroundLayer;
    // A background layer can go only if another layer remains: with layerCount 1 it fails, with 2
    // it passes. A lone ordinary layer passes.
    case NorvLayerGate::deletable: return active && (s.layerCount > 1 || !s.isBackgroundLayer);
    case NorvLayerGate::mergeDown: return s.layerBelowIsPixel && kind_is(s, {K::pixel, K::smartObject});
    case NorvLayerGate::mergeVisible: return s.visibleLayerCount > 1;
    // A single layer still qualifies when it has transparency to flatten.
    case NorvLayerGate::flatten: return s.layerCount > 1 || s.activeLayerHasTransparency;
    case NorvLayerGate::multiple: return s.layerCount > 1;
    case NorvLayerGate::single: return s.layerCount == 1;
    case NorvLayerGate::layeredMode: return !mode_is(s.mode, {M::bitmap, M::indexedColor, M::multichannel});
    case NorvLayerGate::groupable: return s.layerCount > 0 && !s.isBackgroundLayer;
    case NorvLayerGate::smartObjectLinked: return false;
    case NorvLayerGate::adjustment: return s.layerKind == K::adjustment;
    case NorvLayerGate::transparent: return s.layerKind == K::pixel && s.activeLayerHasTransparency;
    // A layer that is already clipped passes even with no layer below it.
    case NorvLayerGate::clippable: return active && !s.isBackgroundLayer && (s.activeLayerClipped || s.hasLayerBelow);
  }
  return false;
}

// Converting to the current mode is refused for every target. Bitmap can reach only grayscale, and
// only grayscale can reach bitmap, so other modes need grayscale as a step between. The channel
// count matters only when leaving multichannel.
bool canConvert(NorvPhotoMode current, NorvPhotoMode target, std::int64_t channels) {
  switch (target) {
    case M::bitmap: return current == M::grayscale;
    case M::grayscale: return current != M::grayscale;
    case M::indexedColor: return current == M::rgbColor;
    case M::rgbColor:
      if (current == M::rgbColor || current == M::bitmap) return false;
      // Multichannel needs exactly 3 channels to become RGB; with 4 it fails here but passes the
      // CMYK case below.
      return current != M::multichannel || channels == 3;
    case M::cmykColor:
      return mode_is(current, {M::grayscale, M::rgbColor, M::labColor}) || (current == M::multichannel && channels == 4);
    case M::labColor: return mode_is(current, {M::grayscale, M::rgbColor, M::cmykColor});
    case M::multichannel: return mode_is(current, {M::grayscale, M::rgbColor, M::cmykColor, M::labColor});
  }
  return false;  // a mode number outside the table
}

// ---------------------------------------------------------------------------
// NorvMenuGate
// ---------------------------------------------------------------------------

NorvMenuGate::NorvMenuGate(Case c) : case_(c) {
  // A valued case built without its operand reads as bitmap, count 0, the active layer gate and
  // empty lists. Plain cases keep a null value_.
  if (carries_value(c)) value_ = empty_value();
}

NorvMenuGate NorvMenuGate::mode(NorvPhotoMode m) {
  auto v = std::make_shared<Value>();
  v->mode = m;
  return {Case::mode, std::move(v)};
}

NorvMenuGate NorvMenuGate::modeIn(std::vector<NorvPhotoMode> modes) {
  auto v = std::make_shared<Value>();
  v->modes = std::move(modes);
  return {Case::modeIn, std::move(v)};
}

NorvMenuGate NorvMenuGate::modeNotIn(std::vector<NorvPhotoMode> modes) {
  auto v = std::make_shared<Value>();
  v->modes = std::move(modes);
  return {Case::modeNotIn, std::move(v)};
}

NorvMenuGate NorvMenuGate::modeTarget(NorvPhotoMode target) {
  auto v = std::make_shared<Value>();
  v->mode = target;
  return {Case::modeTarget, std::move(v)};
}

NorvMenuGate NorvMenuGate::channelsMin(std::int64_t n) {
  auto v = std::make_shared<Value>();
  v->count = n;
  return {Case::channelsMin, std::move(v)};
}

NorvMenuGate NorvMenuGate::layer(NorvLayerGate g) {
  auto v = std::make_shared<Value>();
  v->layer = g;
  return {Case::layer, std::move(v)};
}

NorvMenuGate NorvMenuGate::all(std::vector<NorvMenuGate> members) {
  auto v = std::make_shared<Value>();
  v->members = std::move(members);
  return {Case::all, std::move(v)};
}

NorvMenuGate NorvMenuGate::any(std::vector<NorvMenuGate> members) {
  auto v = std::make_shared<Value>();
  v->members = std::move(members);
  return {Case::any, std::move(v)};
}

NorvMenuGate NorvMenuGate::not_(NorvMenuGate member) {
  auto v = std::make_shared<Value>();
  v->members.push_back(std::move(member));
  // The single operand goes into the same list that all and any use, and evaluate() reads its
  // front.
  return {Case::not_, std::move(v)};
}

// The accessors may be called on a gate of any case: one without a value gives the default instead
// of dereferencing null.
NorvPhotoMode NorvMenuGate::photoMode() const { return value_ ? value_->mode : NorvPhotoMode::bitmap; }

// The reference points into the shared value, so it must not outlive the gates that hold that
// value.
const std::vector<NorvPhotoMode>& NorvMenuGate::modes() const { return (value_ ? value_ : empty_value())->modes; }

std::int64_t NorvMenuGate::count() const { return value_ ? value_->count : 0; }

NorvLayerGate NorvMenuGate::layerGate() const { return value_ ? value_->layer : NorvLayerGate::active; }

const std::vector<NorvMenuGate>& NorvMenuGate::members() const {
  return (value_ ? value_ : empty_value())->members;
}

bool operator==(const NorvMenuGate& a, const NorvMenuGate& b) {
  if (a.case_ != b.case_) return false;
  // Settles copies of one gate and plain cases, whose values are both null, without a deep
  // comparison. Otherwise contents are compared in order, so modeIn with the same modes in another
  // order is a different gate.
  if (a.value_ == b.value_) return true;
  if (!a.value_ || !b.value_) return false;
  return *a.value_ == *b.value_;
}

bool NorvMenuGate::evaluate(const NorvDocStateProviding& s) const {
  const bool photo = s.isPhoto;
  switch (case_) {
    case Case::mode: return photo && s.mode == photoMode();
    case Case::modeIn: {
      const auto& list = modes();
      return photo && std::find(list.begin(), list.end(), s.mode) != list.end();
    }
    case Case::modeNotIn: {
      const auto& list = modes();
      // Not the exact opposite of modeIn: both are false for a vector document, while not_ around
      // modeIn is true there. With an empty list this passes for every photo.
      return photo && std::find(list.begin(), list.end(), s.mode) == list.end();
    }
    case Case::modeTarget: return photo && canConvert(s.mode, photoMode(), s.channelCount);
    // Colour and alpha channels count together: 3 colour channels and 1 alpha satisfy a minimum of
    // 4.
    case Case::channelsMin: return photo && s.channelCount + s.alphaChannelCount >= count();
    // The qualified name is needed because the member evaluate() hides the free function.
    case Case::layer: return docmanager::evaluate(layerGate(), s);
    case Case::all:
      // Members are tested in order and the first false one stops the search; an empty list
      // passes.
      return std::all_of(members().begin(), members().end(), [&](const NorvMenuGate& g) { return g.evaluate(s); });
    case Case::any:
      // Stops at the first true member; an empty list fails.
      return std::any_of(members().begin(), members().end(), [&](const NorvMenuGate& g) { return g.evaluate(s); });
    // Without a member this is false, not the negation of nothing, so a not_ built from the bare
    // case never passes.
    case Case::not_: return !members().empty() && !members().front().evaluate(s);
    case Case::always:
    case Case::document: return true;
    case Case::photoDocument: return photo;
    case Case::vectorDocument: return !photo;
    case Case::selection: return photo && s.hasSelection;
    case Case::selectionNotWhole: return photo && s.hasSelection && !s.isWholeImageSelection;
    case Case::rectSelection: return photo && s.hasSelection && s.isRectSelection;
    case Case::growable: return photo && s.hasSelection && s.mode != M::bitmap;
    case Case::adjustable:
      return photo && !mode_is(s.mode, {M::bitmap, M::indexedColor}) && s.layerKind == K::pixel;
    // 3 colour and 12 alpha channels make 15 and leave room for one more; a 13th alpha makes 16
    // and fails.
    case Case::channelsBelowLimit: return photo && s.channelCount + s.alphaChannelCount < 16;
    case Case::alphaChannel: return photo && s.alphaChannelCount > 0;
    case Case::activeAlphaChannel: return photo && s.isAlphaChannelActive;
    // Like the filter, undo, redo and clipboard cases below, this does not check for a photo, so
    // it can pass while a vector document is active.
    case Case::mergeChannels: return s.sameSizeGrayDocumentCount >= 2;
    case Case::trap: return photo && s.mode == M::cmykColor;
    case Case::lastFilter: return s.hasLastFilter;
    case Case::canUndo: return s.canUndo;
    case Case::canRedo: return s.canRedo;
    case Case::clipboard: return s.hasClipboardImage;
    case Case::dirty:
    case Case::revertable:
    case Case::textSession: return false;
    case Case::paths: return photo && s.hasPaths;
    case Case::workPath: return photo && s.hasWorkPath;
    case Case::notBitmap: return photo && s.mode != M::bitmap;
    case Case::channelTarget: return photo && s.isChannelTarget;
    case Case::never: return false;
  }
  return false;
}

}  // namespace docmanager
