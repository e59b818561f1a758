#pragma once
// Giving the fill or stroke of objects a gradient, and live previews of it.
//
// One gradient given to several objects is laid across their joint bounds in
// user space, so they share one continuous gradient instead of each showing
// the whole of it. An equal definition already in the document is reused;
// definitions are never edited in place by these commands.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/paint/gradient_defs.h"
#include "scene/paint/paint_defs.h"

namespace svgscene {

// Points the paint of the existing elements among `nids` at the gradient,
// inside the caller's transaction (neither commits nor rolls back).
PaintCommandResult apply_gradient(Node& root, Transaction& tx, const std::vector<std::uint64_t>& nids,
                                  PaintTarget target, const GradientSpec& spec, std::string_view id);

// apply_gradient as one undo step labelled "Fill Color" or "Stroke Color";
// nothing is left behind when it fails. Refuses to run while another
// transaction is open on the scene (a preview must be closed first).
PaintCommandResult set_gradient(Scene& scene, const std::vector<std::uint64_t>& nids, PaintTarget target,
                                const GradientSpec& spec, std::string_view id);

// Adds (or finds) the definition only; no paint changes.
PaintCommandResult insert_gradient_def(Node& root, Transaction& tx, const GradientSpec& spec, std::string_view id);

// The first gradient of the document of the built element's kind with the
// same attributes apart from `id` and the same stops, all compared as texts.
const Node* find_equivalent_gradient(const Node& root, const Node& built);

// Grows `bounds` by the geometry of every shape at or below `node` (each
// mapped through `m` and the transforms below `node`) and counts the shapes.
// Text, images, uses and other kinds contribute nothing.
void accumulate_shape_bounds(const Node& node, const Mat3& m, Rect& bounds, std::size_t& count);

// A live gradient preview on one scene: a scratch transaction that each new
// preview rolls back first, that leaves no undo step, and that either becomes
// the undo step (commit) or is rolled back (clear). While it is open no other
// command may open a transaction on the scene; set_gradient here closes it
// first. Destroying the object rolls an open preview back.
class GradientPreview {
 public:
  static constexpr std::string_view label = "gradient-preview";

  explicit GradientPreview(Scene& scene) : scene_(&scene) {}
  GradientPreview(const GradientPreview&) = delete;
  GradientPreview& operator=(const GradientPreview&) = delete;
  ~GradientPreview() { clear(); }

  // Rolls back the open preview, then shows this one. On failure nothing is
  // left open. Refused ("transaction open") while a transaction other than
  // this preview is open on the scene.
  PaintCommandResult show(const std::vector<std::uint64_t>& nids, PaintTarget target, const GradientSpec& spec,
                          std::string_view id);
  // Makes the open preview one undo step labelled like the committed
  // command; false when no preview is open.
  bool commit(PaintTarget target);
  // Rolls the open preview back; nothing happens when none is open.
  void clear();
  // Closes the open preview, then runs the committed command.
  PaintCommandResult set_gradient(const std::vector<std::uint64_t>& nids, PaintTarget target,
                                  const GradientSpec& spec, std::string_view id);

  bool isOpen() const { return tx_.has_value() && tx_->isOpen(); }

 private:
  Scene* scene_;
  std::optional<Transaction> tx_;
};

}  // namespace svgscene
