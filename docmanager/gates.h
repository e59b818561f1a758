#pragma once
// Enable conditions of the photo commands: a small expression tree whose
// leaves test the document-state snapshot (docmanager/doc_state.h) and whose
// combinators all, any and not join them. Gates are declared once, in the
// photo menu tables, and never change; evaluating one is pure.
#include <cstdint>
#include <memory>
#include <vector>

#include "docmanager/doc_state.h"

namespace docmanager {

// Tests on the active layer; all false for a record that is not a photo's.
enum class NorvLayerGate {
  active = 0,
  pixel,
  group,
  smartObject,
  pixelOrSmartObject,
  maskable,
  hasMask,
  vectorMaskable,
  hasVectorMask,
  notBackground,
  deletable,
  mergeDown,
  mergeVisible,
  flatten,
  multiple,
  single,
  layeredMode,
  groupable,
  smartObjectLinked,
  adjustment,
  transparent,
  clippable,
};

bool evaluate(NorvLayerGate gate, const NorvDocStateProviding& state);

// Whether a document in `current` mode with `channels` colour channels can
// be converted to `target` (the mode commands' rule).
bool canConvert(NorvPhotoMode current, NorvPhotoMode target, std::int64_t channels);

class NorvMenuGate {
 public:
  // The cases, in declaration order: the first nine carry a value.
  enum class Case {
    mode = 0,
    modeIn,
    modeNotIn,
    modeTarget,
    channelsMin,
    layer,
    all,
    any,
    not_,
    always,
    document,
    photoDocument,
    vectorDocument,
    selection,
    selectionNotWhole,
    rectSelection,
    growable,
    adjustable,
    channelsBelowLimit,
    alphaChannel,
    activeAlphaChannel,
    mergeChannels,
    trap,
    lastFilter,
    canUndo,
    canRedo,
    clipboard,
    dirty,
    revertable,
    paths,
    workPath,
    textSession,
    notBitmap,
    channelTarget,
    never,
  };

  // A case without a value (`always` by default). A case that carries a
  // value gets an empty one: no modes, count 0, Bitmap, the `active` layer
  // test, no members (`not` of nothing is false).
  NorvMenuGate(Case c = Case::always);  // NOLINT: tables write plain cases

  static NorvMenuGate mode(NorvPhotoMode m);
  static NorvMenuGate modeIn(std::vector<NorvPhotoMode> modes);
  static NorvMenuGate modeNotIn(std::vector<NorvPhotoMode> modes);
  static NorvMenuGate modeTarget(NorvPhotoMode target);
  static NorvMenuGate channelsMin(std::int64_t n);
  static NorvMenuGate layer(NorvLayerGate g);
  static NorvMenuGate all(std::vector<NorvMenuGate> members);
  static NorvMenuGate any(std::vector<NorvMenuGate> members);
  static NorvMenuGate not_(NorvMenuGate member);

  Case kind() const { return case_; }
  // The value of the cases that carry one (defaults for the others).
  NorvPhotoMode photoMode() const;                  // mode, modeTarget
  const std::vector<NorvPhotoMode>& modes() const;  // modeIn, modeNotIn
  std::int64_t count() const;                       // channelsMin
  NorvLayerGate layerGate() const;                  // layer
  const std::vector<NorvMenuGate>& members() const; // all, any, not_ (one)

  bool evaluate(const NorvDocStateProviding& state) const;

  // Same case with equal values, lists element by element.
  friend bool operator==(const NorvMenuGate& a, const NorvMenuGate& b);

  // The value record (defined with the evaluator).
  struct Value;

 private:
  NorvMenuGate(Case c, std::shared_ptr<const Value> v) : case_(c), value_(std::move(v)) {}
  Case case_;
  std::shared_ptr<const Value> value_;  // shared, never changed; none for plain cases
};

}  // namespace docmanager
