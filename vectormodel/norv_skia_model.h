#pragma once
// NorvSkiaModel: the master model of one vector document.
//
// It owns the document's editable master scene (with the scene's own undo
// history), the document last ingested for the layers palette, an optional
// open preview transaction, and the paint, font, brush and eyedropper
// settings that new objects receive. The application, scripting and external
// control drive a drawing through its `master...` operations: each takes node
// keys (the "data-norv-nid" texts written on elements) and plain values, runs
// at most one labelled transaction and answers a flag, text, list or JSON.
//
// Conventions of every operation:
//  - key lists are std::vector<std::string>; keys that name no element are
//    skipped silently, duplicates stay;
//  - an absent text (argument or result) is std::nullopt, never "";
//  - dictionaries are nlohmann::ordered_json;
//  - nothing throws out of the class: a failure inside an operation rolls its
//    transaction back and is reported as the operation's failure value;
//  - an open preview is rolled back before any other edit, undo, redo, save
//    serialisation, or replacement of the scene, so a preview's changes never
//    mix with committed history.
//
// Operations are implemented in one source per group (model_document.cpp,
// model_history.cpp, model_scene_access.cpp, layers.cpp, area_targets.cpp,
// ...). The model's state lives in model_state.h and the helpers the sources
// share in model_internal.h, so that this header stays cheap to include: it
// names the scene by a forward declaration and JSON by nlohmann/json_fwd.hpp
// (callers that read a Dict include <nlohmann/json.hpp> themselves).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "scene/core/geometry.h"

namespace svgscene {
class Scene;
class Transaction;
}  // namespace svgscene

namespace vectormodel {

using Keys = std::vector<std::string>;
using NodeIds = std::vector<std::uint64_t>;
using Dict = nlohmann::ordered_json;

namespace detail {
struct ModelState;  // model_state.h: the model's state, in sub-structs
class ModelFrame;   // model_internal.h: the edit and preview frame, for operation helpers and tests
struct StateSeam;   // model_state.h: read and set the state from helpers and tests

// Owns the model's state; a const model hands out const state.
class StatePtr {
 public:
  StatePtr();
  ~StatePtr();
  StatePtr(const StatePtr&) = delete;
  StatePtr& operator=(const StatePtr&) = delete;
  ModelState* operator->() { return p_.get(); }
  const ModelState* operator->() const { return p_.get(); }
  ModelState& operator*() { return *p_; }
  const ModelState& operator*() const { return *p_; }

 private:
  std::unique_ptr<ModelState> p_;
};
}  // namespace detail

class NorvSkiaModel {
 public:
  NorvSkiaModel();
  ~NorvSkiaModel();
  NorvSkiaModel(const NorvSkiaModel&) = delete;
  NorvSkiaModel& operator=(const NorvSkiaModel&) = delete;

  // ---------------------------------------------------------------------
  // Current paint and font for new objects (no scene, no undo step)
  // ---------------------------------------------------------------------
  void setCurrentShapePaintFill(const std::optional<std::string>& fill, const std::optional<std::string>& stroke);
  void setCurrentTextPaintFill(const std::optional<std::string>& fill, const std::optional<std::string>& stroke);
  void setCurrentShapeStrokeWidth(double width);
  std::optional<double> currentShapeStrokeWidth() const;
  void setCurrentTextFontFamily(const std::optional<std::string>& family);
  void setCurrentTextFontSize(double size);
  std::string currentTextFontFamily() const;
  std::optional<double> currentTextFontSize() const;
  const std::string& currentShapeFill() const;
  const std::string& currentShapeStroke() const;
  const std::string& currentTextFill() const;
  const std::string& currentTextStroke() const;

  // ---------------------------------------------------------------------
  // Document I/O
  // ---------------------------------------------------------------------
  std::optional<std::string> roundTripSVG(const std::optional<std::string>& text) const;
  bool ingestSVG(const std::optional<std::string>& text);
  // Loads the text as the master scene. Bytes handed over (an rvalue, as
  // read from a file) are taken and let go once read; a text the caller
  // keeps is copied first.
  bool loadMasterSVG(const std::optional<std::string>& text);
  bool loadMasterSVG(std::optional<std::string>&& text);
  bool hasMaster() const;
  void discardMaster();
  std::optional<std::string> serializeMaster() const;
  std::optional<std::string> serializeMasterForSave();
  std::optional<std::string> masterMeshPreviewsJSON() const;

  // ---------------------------------------------------------------------
  // Undo, redo and dirty state (views of the master scene's history)
  // ---------------------------------------------------------------------
  bool undo();
  bool redo();
  bool canUndo() const;
  bool canRedo() const;
  std::string undoLabel() const;
  std::string redoLabel() const;
  std::int64_t undoCursor() const;
  bool isDirty() const;
  void markClean();
  void resetUndo();

  // ---------------------------------------------------------------------
  // Node keys
  // ---------------------------------------------------------------------
  // Gives every unmarked element that has an id, or is a drawable outside
  // defs, a fresh key (duplicated keys renumbered first). Outside the history.
  void masterSeedUnmarkedNids();
  // Gives content elements outside defs (tspan excepted) a fresh id; the
  // number of ids added. Outside the history.
  std::int64_t masterEnsureElementIds();

  // ---------------------------------------------------------------------
  // Scene access and selection queries
  // ---------------------------------------------------------------------
  svgscene::Scene* masterSceneOpaquePtr() const;
  // Counts replacements of the master scene: a view holding the scene of an
  // older generation holds a scene that is gone.
  std::uint64_t masterGeneration() const;
  // The paths scene of the photo document the canvas shows; held weakly, so
  // a scene destroyed without being unregistered is simply not found.
  void setPhotoTextSceneOpaquePtr(std::weak_ptr<svgscene::Scene> scene);
  // The scene holding the keys: the master scene when any key is found
  // there, else the photo paths scene when any is found there, else the
  // master scene (null without one).
  svgscene::Scene* norvTextSceneForNids(const Keys& keys) const;
  Keys masterSelectionNids() const;
  NodeIds masterNodeIdsForNids(const Keys& keys) const;
  std::optional<std::string> selectedPanelJSONWithPathEdit(bool pathEdit) const;
  std::optional<std::string> selectedPanelJSONForNids(const Keys& keys, bool pathEdit) const;

  // ---------------------------------------------------------------------
  // Layers (layers.cpp)
  // ---------------------------------------------------------------------
  bool masterLayerCreate(const std::optional<std::string>& name);
  bool masterLayerDelete(const std::optional<std::string>& name);
  bool masterLayerRename(const std::optional<std::string>& oldName, const std::optional<std::string>& newName);
  bool masterLayerSetVisible(const std::optional<std::string>& name, bool visible);
  bool masterLayerSetLocked(const std::optional<std::string>& name, bool locked);
  bool masterLayerMove(const std::optional<std::string>& name, std::int64_t delta);
  bool masterSetCurrentLayer(const std::optional<std::string>& name);
  std::optional<std::string> masterCurrentLayerName() const;
  bool masterLayerSetColor(const std::optional<std::string>& name, const std::optional<std::string>& hex);
  bool masterLayerSetOptions(const std::optional<std::string>& name, const std::optional<std::string>& newName,
                             const std::optional<std::string>& hex, bool visible, bool locked);
  bool masterLayerClone(const std::optional<std::string>& name, const std::optional<std::string>& as);
  bool masterLayerMergeDown(const std::optional<std::string>& name);
  bool masterLayerMergeAll();
  bool masterLayersReverse();
  std::optional<std::string> masterLayersJSONWithCurrentLayer(const std::optional<std::string>& current) const;
  std::optional<std::string> layersJSONWithCurrentLayer(const std::optional<std::string>& current) const;

  // ---------------------------------------------------------------------
  // Area-text paint targets (area_targets.cpp)
  // ---------------------------------------------------------------------
  Keys masterPaintTargetNids(const Keys& keys, const std::optional<std::string>& family) const;

  // Name of the current layer (possibly empty or stale).
  const std::string& currentLayer() const;

  // ---------------------------------------------------------------------
  // Styling: attribute setters (attributes.cpp) and blur, drop shadow and
  // image effects (effects_ops.cpp). Each edit is one undo step; the flag
  // is false when a required text is absent, there is no master scene or
  // no key resolves.
  // ---------------------------------------------------------------------
  // The named attribute := the number in shortest round-trip form; true
  // when an undo step was added. Names that are not XML names are refused.
  bool masterChangeAttribute(const Keys& keys, const std::optional<std::string>& name, double number);
  // "opacity" := percent / 100, inline opacity declarations dropped; true
  // when an undo step was added.
  bool masterSetOpacity(const Keys& keys, double percent);
  // The attribute on every non-group object (groups stand for their
  // contents); true when an undo step was added.
  bool masterSetStrokeAttr(const Keys& keys, const std::optional<std::string>& attr,
                           const std::optional<std::string>& value);
  // "center", "inside" or "outside" (any case, blanks trimmed); true when
  // the mode was accepted and had targets, changed or not.
  bool masterSetStrokeAlign(const Keys& keys, const std::optional<std::string>& mode);
  // A blend mode or compositing operator; true when an undo step was added.
  bool masterSetBlendMode(const Keys& keys, const std::optional<std::string>& mode);
  // Knockout flag of the groups among the objects; true when any is a group.
  bool masterSetKnockout(const Keys& keys, bool on);
  // Gaussian blur of the first object (a deviation of 0 or less removes it).
  bool masterSetBlur(const Keys& keys, double stdDev);
  // Drop shadow of every object; fails as a whole when any has no id. An
  // absent colour is black; opacity is a percentage.
  bool masterDropShadow(const Keys& keys, double dx, double dy, double blur, const std::optional<std::string>& color,
                        double opacity, bool remove);
  // Image effects of every object; neutral settings or `remove` take them off.
  bool masterImageFilter(const Keys& keys, bool grayscale, bool sepia, bool invert, double brightness,
                         double contrast, double saturation, double blur, bool remove);
  // The first object's image effects: "active", "grayscale", "sepia",
  // "invert", "brightness", "contrast", "saturation", "blur" (all 0 when it
  // has none).
  Dict masterGetImageFilter(const Keys& keys) const;

  // ---------------------------------------------------------------------
  // Document swatches (swatch_ops.cpp): the library and tombstones kept on
  // the root element, swatch links and recolouring. Without a master scene
  // the getters give "[]", the usage is empty, counts 0 and flags false.
  // ---------------------------------------------------------------------
  // The decoded library or tombstone text; "[]" when there is none.
  std::string masterSwatchGetLibrary() const;
  std::string masterSwatchGetTombs() const;
  // Stores the text as given (not checked as JSON); true when the stored
  // value changed. Not undoable: kept in the scene but outside the history.
  bool masterSwatchSetLibrary(const std::optional<std::string>& json);
  bool masterSwatchSetLibrary(const std::optional<std::string>& json, bool undoable);
  bool masterSwatchSetTombs(const std::optional<std::string>& json);
  // The objects' fill ("stroke" for the stroke) becomes the colour, linked
  // to the swatch; one undo step.
  bool masterSwatchApply(const Keys& keys, const std::optional<std::string>& target,
                         const std::optional<std::string>& swatchId, const std::optional<std::string>& hex);
  // Recolours every paint linked to the swatch and returns how many there
  // are; not undoable: as a live preview left open until it is cleared.
  std::int64_t masterSwatchUpdate(const std::optional<std::string>& swatchId, const std::optional<std::string>& hex,
                                  bool undoable);
  // Drops every link to the swatch; the colours stay.
  bool masterSwatchDeleteRefs(const std::optional<std::string>& swatchId);
  // Swatch id -> number of printing paints linked to it.
  Dict masterSwatchUsage() const;
  // Adds a swatch for each drawing colour no swatch or tombstone holds;
  // returns how many were added.
  std::int64_t masterSwatchAutocreate();

  // ---------------------------------------------------------------------
  // Colour adjustments, colour blends, markers and non-scaling strokes
  // (color_ops.cpp). Flags are false when a required text is absent, there
  // is no master scene, no key resolves or nothing changed.
  // ---------------------------------------------------------------------
  // Shifts hue (degrees), saturation and lightness (percent points).
  bool masterAdjustColors(const Keys& keys, double hue, double saturation, double lightness);
  // Inverts the colours, or turns them to gray.
  bool masterFilterColors(const Keys& keys, bool invert);
  // "frontback", "horizontal" or "vertical": the inner objects of at least
  // three get colours between the first and the last along the axis.
  bool masterBlendColors(const Keys& keys, const std::optional<std::string>& axis);
  // "frontback", "horizontal", "vertical" -> whether that blend is possible.
  Dict masterBlendColorsCaps(const Keys& keys);
  // Position "start", "mid" or else the end; type "none" removes, "circle"
  // or else an arrow; scale in percent (negative: the stored scale).
  bool masterSetMarker(const Keys& keys, const std::optional<std::string>& position,
                       const std::optional<std::string>& type, double scale);
  bool masterSetMarkerScale(const Keys& keys, double percent);
  // "vector-effect" := "non-scaling-stroke" or "none".
  bool masterSetNonScalingStroke(const Keys& keys, bool on);

  // ---------------------------------------------------------------------
  // Colour, gradient stop, paint switch and eyedropper commands
  // ---------------------------------------------------------------------
  // The target is the stroke only for exactly "stroke"; any other text
  // (including "Stroke") means the fill. A fill on text objects also drops
  // their per-run fill overrides in the same step.
  bool masterSetColor(const Keys& keys, const std::optional<std::string>& target,
                      const std::optional<std::string>& value);
  // One stop of the gradients the objects' fill or stroke uses (index
  // clamped to the stops); one undo step.
  bool masterSetGradientStopColor(const Keys& keys, const std::optional<std::string>& target,
                                  std::int64_t stopIndex, const std::optional<std::string>& value);
  // The same change held live in the preview; any earlier preview is ended
  // first, even when this one finds nothing to change.
  bool masterSetGradientStopColorPreview(const Keys& keys, const std::optional<std::string>& target,
                                         std::int64_t stopIndex, const std::optional<std::string>& value);
  // Swaps fill and stroke (and their opacities) on the leaves of the objects.
  bool masterSwitchPaint(const Keys& keys);
  // Copies the paint aspects the eyedropper options enable from the source.
  bool masterEyedropperApply(const std::optional<std::string>& sourceKey, const Keys& targets);
  // Fills with a colour sampled from the background ("#ffffff" when absent).
  bool masterEyedropperApplyBackgroundFill(const std::optional<std::string>& color, const Keys& targets);

  // ---------------------------------------------------------------------
  // Colour previews and eyedropper options
  // ---------------------------------------------------------------------
  // Which paint aspects the eyedropper copies (all on at first).
  void masterSetEyedropperOptionsFill(bool fill, bool stroke, bool strokeWeight, bool opacity);
  // Shows the colour live on the objects' fill (or exactly "stroke") without
  // an undo step; a new preview replaces the open one.
  bool masterSetColorPreview(const Keys& keys, const std::optional<std::string>& target,
                             const std::optional<std::string>& value);
  // Both end whatever preview is open.
  void masterClearColorPreview();
  void masterClearTextPreview();


  // ---------------------------------------------------------------------
  // Mesh gradients (mesh_ops.cpp). Target "stroke" means the stroke, any
  // other text the fill; rows and cols are clamped to 1..20.
  // ---------------------------------------------------------------------
  // A new mesh over the first object's box for every object's paint; the
  // colours, when they hold (rows + 1) lists of (cols + 1) {"color",
  // "opacity"} entries, set every corner, otherwise the colours are derived.
  bool masterApplyMesh(const Keys& keys, const std::optional<std::string>& target, std::int64_t rows,
                       std::int64_t cols, const Dict& colors);
  // {"target", "type", "units", "rows", "cols", "colors"} of the mesh the
  // first object's paint references; null when there is none.
  Dict masterGetMesh(const Keys& keys, const std::optional<std::string>& target) const;
  // The flat fill of the first element a new mesh starts from; "" without
  // a box or a flat colour.
  std::string masterMeshSeedFill(const Keys& keys) const;
  // Recolours one corner of the referenced mesh; its opacity stays.
  bool masterSetMeshCorner(const Keys& keys, const std::optional<std::string>& target, std::int64_t row,
                           std::int64_t col, const std::optional<std::string>& css);

  // ---------------------------------------------------------------------
  // Gradients (gradient_ops.cpp): the fill ("stroke" for exactly that
  // target text) gets a gradient built from palette values: a kind text,
  // an angle in degrees, a spread text, stop dictionaries ("offset",
  // "color", "opacity") and extra numbers ("startRadius", "endRadius",
  // "focusOffset"). Flags are false when the target is absent, there is no
  // master scene, no key resolves or there are fewer than two stops.
  // ---------------------------------------------------------------------
  // One undo step labelled like a fill or stroke colour edit.
  bool masterSetGradient(const Keys& keys, const std::optional<std::string>& target,
                         const std::optional<std::string>& kind, double angle, const std::optional<std::string>& spread,
                         const Dict& stops, const Dict& params);
  // The same gradient as a live preview; any open preview ends first.
  bool masterSetGradientPreview(const Keys& keys, const std::optional<std::string>& target,
                                const std::optional<std::string>& kind, double angle,
                                const std::optional<std::string>& spread, const Dict& stops, const Dict& params);
  // 1: the preview became one undo step; 2: it changed nothing and left no
  // step; 0: no preview was open.
  std::int64_t masterCommitGradientPreview(const std::optional<std::string>& target);
  void masterClearGradientPreview();
  // The first object's gradient: "target", "type", "spreadMethod", "stops",
  // "angle" (not for radial) and the conical radii and focus; absent when
  // it has none.
  std::optional<Dict> masterGetGradient(const Keys& keys, const std::optional<std::string>& target) const;

  // ---------------------------------------------------------------------
  // Pattern fills (pattern_ops.cpp): the fill, or the stroke for exactly
  // the target text "stroke", gets a repeating tile; the object's link to a
  // document swatch for that paint goes. One undo step labelled like a fill
  // or stroke colour edit. Flags are false when the target is absent, there
  // is no master scene, no key resolves or the tile cannot be built.
  // ---------------------------------------------------------------------
  // A built-in tile ("dots", "stripes", "stripes-v", "stripes-h",
  // "stripes-d", "grid", "crosshatch", "checker"; "image" with href and a
  // positive image size); an absent or unknown name is "dots", a size of 0
  // or less is 12, an absent colour "#000000".
  bool masterSetPattern(const Keys& keys, const std::optional<std::string>& target,
                        const std::optional<std::string>& tile, const std::optional<std::string>& color,
                        const std::optional<std::string>& background, double size,
                        const std::optional<std::string>& href, double imageWidth, double imageHeight);
  // A tile drawn from the caller's shapes: each entry is a list holding a
  // tag ("rect", "circle", "ellipse", "line", "path", "polygon",
  // "polyline") and then name and value texts in pairs (at least one pair;
  // names of ASCII letters, digits and "-", never "id"). One bad entry
  // refuses the whole call with nothing changed. The cell's sides must be
  // finite and positive.
  bool masterSetPatternChildren(const Dict& shapes, const Keys& keys, const std::optional<std::string>& target,
                                double cellW, double cellH, const std::optional<std::string>& patternTransform);
  // The markup of one built-in tile (bare elements, no wrapper) for palette
  // previews; absent for an unknown name (an empty or absent name is
  // "dots", "image" is unknown here) or a size that is not positive.
  static std::optional<std::string> patternTileMarkup(const std::optional<std::string>& tile,
                                                      const std::optional<std::string>& color,
                                                      const std::optional<std::string>& background, double size);

  // ---------------------------------------------------------------------
  // Point, path and pencil text (text_create_ops.cpp). Each adds the new
  // text as the last child of the layer named (else the current layer, else
  // the topmost ordinary layer) in one undo step that selects it, and
  // answers the new text's key; absent on any refusal, nothing changed.
  // ---------------------------------------------------------------------
  // Point text holding the sample text in the current text style ("Create
  // text"); absent for a non-finite position.
  std::optional<std::string> masterCreateTextAtX(double x, double y, const std::optional<std::string>& layer);
  // The sample text set on the path or shape (which keeps its place, loses
  // its paint and gets an id when it had none), "Type on path"; absent for
  // an element without geometry.
  std::optional<std::string> masterCreateTextOnPathForNid(const std::optional<std::string>& key,
                                                          const std::optional<std::string>& layer);
  // A freshly drawn stroke (path data) becomes an unpainted path with the
  // text set along it, "Dizu Vezovu". The runs (texts with a size factor and
  // an optional fill) are used only when they spell out the text exactly;
  // otherwise the text is one plain run.
  std::optional<std::string> masterTextPencilStroke(const std::optional<std::string>& pathData,
                                                    const std::optional<std::string>& text, const Keys& runTexts,
                                                    const std::vector<double>& runScales, const Keys& runFills,
                                                    const std::optional<std::string>& fontFamily, double fontSize,
                                                    double letterSpacing, const std::optional<std::string>& fill,
                                                    const std::optional<std::string>& layer);

  // ---------------------------------------------------------------------
  // Area text and text threads (area_text_ops.cpp)
  // ---------------------------------------------------------------------
  // A frame rect and the sample text laid out inside it, "Create Area
  // Text"; the text's key, absent for a non-finite argument or no layer.
  std::optional<std::string> masterCreateAreaTextAtX(double x, double y, double w, double h, bool paragraphEngine,
                                                     const std::optional<std::string>& layer);
  // A new empty frame threaded after the area text, beside it in its parent,
  // "Link New Threaded Text"; the new text's key, absent when the key names
  // no area text or the thread refuses the link (nothing stays changed).
  std::optional<std::string> masterThreadNewAreaBoxFromNid(const std::optional<std::string>& key, double x,
                                                           double y, double w, double h);
  // Threads the second area text after the first, "Link Threaded Text";
  // false when either is missing, they are the same or the link is refused.
  bool masterThreadLinkFromNid(const std::optional<std::string>& from, const std::optional<std::string>& to);

  // ---------------------------------------------------------------------
  // Pathfinder (pathfinder_ops.cpp). Operands are the objects in document
  // order, bottom-most first, each once; one selected group with two or more
  // children that have geometry stands for those children. A group operand
  // is the union of its children's filled and stroked areas. The geometry is
  // worked out before anything changes; one undo step labelled "Pathfinder "
  // followed by the operation text.
  // ---------------------------------------------------------------------
  // "unite", "intersect", "exclude", "subtract_back" (result in the topmost
  // operand's place) and "subtract" (in the bottom-most's place); the other
  // operands are removed. A path key operand keeps its element and gets the
  // new outline; another becomes a new path with its paint. The result's
  // key, or empty.
  Keys masterPathfinder(const Keys& keys, const std::optional<std::string>& op);
  // "divide" (exactly two operands), "crop", "trim" and "merge": each piece
  // becomes a new path just below the operand whose paint it takes; every
  // operand is removed. The pieces' keys in piece order, or empty.
  Keys masterPathfinderEx(const Keys& keys, const std::optional<std::string>& op);
  // {"total", "boolable", "expanded"}: how many operands the current
  // selection gives, how many have geometry, and 1 when one selected group
  // was taken apart into its children.
  Dict masterPathfinderOperands() const;

  // ---------------------------------------------------------------------
  // Anchor point editing (anchor_ops.cpp). Join, smooth and add anchors
  // act on path elements only and rewrite their "d" in one step of their
  // own ("Join paths", "Smooth", "Add Anchor Points"); subdivide runs the
  // scene's subdivide command ("Subdivide").
  // ---------------------------------------------------------------------
  // Exactly two paths: the upper one's outline is appended to the lower
  // one, joined by a line to whichever of its ends lies nearer (from the
  // far end backwards its curves become lines). The lower path's key, or
  // empty.
  Keys masterJoinPaths(const Keys& keys);
  // Each path redrawn as a smooth curve along its outline; the given
  // objects are selected. True when a path changed.
  bool masterSmoothPaths(const Keys& keys);
  // One anchor in the middle of every line and cubic segment after the
  // first. True when a path changed.
  bool masterAddAnchorPoints(const Keys& keys);
  // Every segment split in two; shapes other than paths become paths. The
  // keys of every processed object, or empty.
  Keys masterSubdividePaths(const Keys& keys);

  // ---------------------------------------------------------------------
  // Path effects and distortions on the objects (path_effect_ops.cpp). Each
  // runs one command of the path-effects engine, which checks and clamps
  // its own parameters, labels its own step and turns shapes other than
  // paths into paths where it must. The keys of every object the command
  // processed, or empty when it refused or changed nothing.
  // ---------------------------------------------------------------------
  // Corner radius > 0 ("Round Corners").
  Keys masterRoundCorners(const Keys& keys, double radius);
  // Segment length and deviation > 0; the same seed gives the same result
  // ("Roughen").
  Keys masterRoughen(const Keys& keys, double segLength, double deviation, std::uint32_t seed);
  // Keeps the part between two fractions of the length, or with
  // `complement` the part outside them ("Trim Path").
  Keys masterTrimPath(const Keys& keys, double start, double stop, bool complement);
  // Parallel lines at the angle in degrees, spacing and width > 0 ("Hatch
  // Fill").
  Keys masterHatchFill(const Keys& keys, double angle, double spacing, double lineWidth);
  // Stamps (0 dot, 1 square, 2 triangle, 3 dash; other codes are the dot)
  // placed along the outline; style 0 upright, 1 following, 2 bent (other
  // codes upright) ("Pattern Along Path").
  Keys masterPatternAlongPath(const Keys& keys, std::int32_t stamp, double size, double spacing, double phase,
                              std::int32_t style);
  // Percent, negative punks, positive bloats ("Punk & Bloat").
  Keys masterPunkBloat(const Keys& keys, double amount);
  // Degrees, clamped to ±3600 ("Twirl").
  Keys masterTwirl(const Keys& keys, double angle);
  // Sideways size > 0 and 1 to 100 ridges per segment ("Zig Zag").
  Keys masterZigZag(const Keys& keys, double size, std::int32_t ridges, bool smooth);
  // Random moves of at most |h|, |v| of the chosen points ("Scribble and
  // Tweak").
  Keys masterTweak(const Keys& keys, double h, double v, bool anchors, bool inCtrl, bool outCtrl,
                   std::uint32_t seed);
  // Moves of the box corners (top left, top right, bottom right, bottom
  // left) as fractions of its width and height ("Free Distort").
  Keys masterFreeDistort(const Keys& keys, double dx0, double dy0, double dx1, double dy1, double dx2, double dy2,
                         double dx3, double dy3);

  // ---------------------------------------------------------------------
  // Brushes (brush_ops.cpp). Definitions travel as the palette's JSON text;
  // key arrays are absent (not empty) when nothing was treated. Applying and
  // removing make one undo step per treated object.
  // ---------------------------------------------------------------------
  // Installs the brush the pencil stamps along new strokes; a text without
  // a non-empty "markup" clears it. Not saved, not undone.
  void setActiveBrushJSON(const std::optional<std::string>& json);
  // {"markup", "markups", "defs", "x", "y", "w", "h", "count"} of the
  // objects (the selection when no key resolves); absent without any.
  std::optional<std::string> masterDefineBrushJSON(const Keys& keys) const;
  // The definitions the markup references; absent when there are none.
  std::optional<std::string> masterDefsMarkupForMarkup(const std::optional<std::string>& markup) const;
  // Each path-like object becomes a brush stroke group in its place; a
  // brush stroke is re-stamped with the new brush. Keys of the new groups.
  std::optional<Keys> masterApplyBrushToSelection(const Keys& keys, const std::optional<std::string>& json);
  // Re-stamps only the brush strokes made with the JSON's "id".
  std::optional<Keys> masterUpdateBrushOnSelection(const Keys& keys, const std::optional<std::string>& json);
  // Brush strokes back to plain paths along their spines.
  std::optional<Keys> masterRemoveBrushFromSelection(const Keys& keys);

  // ---------------------------------------------------------------------
  // Pattern and hatch definitions, hatches over shapes (pattern_def_ops.cpp)
  // ---------------------------------------------------------------------
  // The definition JSON of the objects (the selection when no key
  // resolves) with symbol instances expanded and text outlined in a
  // scratch copy; the document does not change.
  std::optional<std::string> masterDefinePatternJSON(const Keys& keys) const;
  // Exactly what masterDefineBrushJSON gives.
  std::optional<std::string> masterDefineHatchJSON(const Keys& keys) const;
  // A hatch group over each shape (renewed in place for hatch groups) in
  // one undo step; keys of the new groups.
  std::optional<Keys> masterApplyHatchToSelection(const Keys& keys, const std::optional<std::string>& json);
  // Removes the hatch groups in one undo step; keys of the shapes selected
  // afterwards (possibly none).
  std::optional<Keys> masterRemoveHatchFromSelection(const Keys& keys);
  // The stored definition every given hatch group shares.
  std::optional<std::string> masterHatchDefForSelection(const Keys& keys) const;

  // ---------------------------------------------------------------------
  // Freehand strokes (freehand_ops.cpp). Points are in document
  // coordinates; new objects go to the named layer, else the current one.
  // Each call is at most one undo step; the creators answer the new key.
  // ---------------------------------------------------------------------
  // A path with the data exactly as given and the current shape paint.
  std::optional<std::string> masterCreatePath(const std::optional<std::string>& d,
                                              const std::optional<std::string>& layer, bool select);
  // A smooth path through the points, or a brush stroke while a brush is
  // active; the one selected path or brush stroke is redrawn in place. The
  // times (one per point) let a brush follow the drawing speed.
  std::optional<std::string> masterPencilStroke(const std::vector<svgscene::Point>& points,
                                                const std::optional<std::vector<double>>& times,
                                                const std::optional<std::string>& layer, double zoom);
  // Stamps scattered around every point, as one group. The parameters
  // ("width", "density", "dotWidth", "dotVariance", "opacity", "opacityVar",
  // "edgeFade", "direction", "spread", "shape", "origin", "rotate", "seed")
  // may be null; a density or point count beyond what one stroke may place
  // is refused.
  std::optional<std::string> masterSprayStroke(const std::vector<svgscene::Point>& points,
                                               const std::optional<std::string>& layer);
  std::optional<std::string> masterSprayStroke(const std::vector<svgscene::Point>& points,
                                               const std::optional<std::string>& layer, double width);
  std::optional<std::string> masterSprayStroke(const std::vector<svgscene::Point>& points,
                                               const std::optional<std::string>& layer, const Dict& params);
  // Cuts the swept band (20 units wide unless a width is given) out of the
  // filled shapes of visible, unlocked layers; true when anything changed.
  bool masterEraseStroke(const std::vector<svgscene::Point>& points);
  bool masterEraseStroke(const std::vector<svgscene::Point>& points, double width);

  // ---------------------------------------------------------------------
  // Symbols and library placement (symbol_ops.cpp). Symbols are named by
  // the id of their `symbol` element. Each edit is one undo step.
  // ---------------------------------------------------------------------
  // Removes the symbol with all its instances; true when it was found.
  bool masterSymbolDelete(const std::optional<std::string>& symbolId);
  // A copy right after the symbol under a fresh id, titled `title` (the new
  // id when empty); the new id, or none.
  std::optional<std::string> masterSymbolDuplicate(const std::optional<std::string>& symbolId,
                                                   const std::optional<std::string>& title);
  // True when the symbol's title changed.
  bool masterSymbolRename(const std::optional<std::string>& symbolId, const std::optional<std::string>& title);
  // Each selected instance becomes a group holding a copy of its artwork;
  // the groups' keys, or empty.
  Keys masterBreakLinkToSymbol(const Keys& keys);
  // The library path scaled so that its larger side is `size` (150 when not
  // positive) and centred on the page (200, 200 for a missing side), added
  // on top of the layer with the current shape paint; its key, or none.
  std::optional<std::string> masterPlaceShapePath(const std::optional<std::string>& pathData, double size,
                                                  double pageWidth, double pageHeight,
                                                  const std::optional<std::string>& currentLayer);
  // The same fitted path as a new symbol definition (its own id when free,
  // else a fresh one) with one instance on top of the layer; the instance's
  // key, or empty.
  Keys masterPlaceLibrarySymbol(const std::optional<std::string>& pathData, const std::optional<std::string>& symbolId,
                                const std::optional<std::string>& title, double size, double pageWidth,
                                double pageHeight, const std::optional<std::string>& currentLayer);

  // ---------------------------------------------------------------------
  // Clipboard markup (clipboard_ops.cpp): objects to SVG text and back.
  // ---------------------------------------------------------------------
  // The objects (with area-text partners) as one `svg` text carrying the
  // definitions they reference, keys left out; none when nothing was found.
  std::optional<std::string> masterCopySelectionSVG(const Keys& keys) const;
  // The copy's text; the objects are removed in one step "Cut Elements".
  std::optional<std::string> masterCutSelectionSVG(const Keys& keys);
  // Inserts the markup's elements with fresh ids into the layer (place "top"
  // or "back") or beside the anchor ("front", "back"), mapped by the root's
  // viewBox, centred on `centerAt` (place "top" only), as one step under
  // `label` ("Paste elements" when absent); the keys of the inserted objects.
  // Markup whose entity expansion would grow past a safe size pastes nothing.
  Keys masterPasteSVG(const std::optional<std::string>& markup, const std::optional<std::string>& currentLayer,
                      const std::optional<std::string>& place, const std::optional<std::string>& anchorNid,
                      const std::optional<svgscene::Point>& centerAt, const std::optional<std::string>& label);

  // ---------------------------------------------------------------------
  // Image trace and object mosaic (trace_ops.cpp). Trace settings below
  // their valid range take their defaults; engine "hq" is the native tracer.
  // ---------------------------------------------------------------------
  // The first selected image replaced by its traced artwork ("Convert to
  // Vector"); the new group's key, or empty.
  Keys masterTraceSelectedImage(const Keys& keys, const std::optional<std::string>& mode, std::int64_t colors,
                                std::int64_t pathomit, std::int64_t blur, double ltres, double qtres,
                                const std::optional<std::string>& engine, std::int64_t colorPrecision,
                                std::int64_t filterSpeckle, std::int64_t cornerThreshold);
  // Image data (a data URI or a file path) traced and pasted on top of the
  // current layer ("Image Trace"); the pasted keys, or empty.
  Keys masterTraceImage(const std::optional<std::string>& image, const std::optional<std::string>& mode,
                        std::int64_t colors, std::int64_t pathomit, std::int64_t blur, double ltres, double qtres,
                        const std::optional<std::string>& engine, std::int64_t colorPrecision,
                        std::int64_t filterSpeckle, std::int64_t cornerThreshold,
                        const std::optional<svgscene::Point>& centerAt);
  // {"width", "height"} of the first selected image in world units; none
  // without one.
  std::optional<Dict> masterMosaicTarget(const Keys& keys) const;
  // The first selected image sampled on a grid (1..100 tiles a side) into a
  // group of coloured rectangles ("Object Mosaic"); the group's key, or empty.
  Keys masterObjectMosaic(const Keys& keys, std::int64_t tilesWide, std::int64_t tilesHigh, double spacingX,
                          double spacingY, bool grayscale, bool deleteRaster);

  // ---------------------------------------------------------------------
  // Visibility, locking and id lookup (visibility_ops.cpp). The edits are
  // true when the document changed (one undo step).
  // ---------------------------------------------------------------------
  bool masterHideSelection(const Keys& keys);
  // Every object's own hiding removed (layers themselves stay as they are).
  bool masterShowAll();
  bool masterSetElementsVisible(const std::vector<std::string>& elementIds, bool visible);
  bool masterLockSelection(const Keys& keys);
  // Every object and layer lock removed.
  bool masterUnlockAll();
  bool masterSetElementsLocked(const std::vector<std::string>& elementIds, bool locked);
  // The selectable objects of the layer (named, else current, else the
  // topmost), then those outside every layer; objects without a key get one.
  Keys masterSelectAllNids(const std::optional<std::string>& layerName);
  // The keys of the selectable elements with those ids, each once.
  Keys masterNidsForElementIds(const std::vector<std::string>& elementIds);

  // ---------------------------------------------------------------------
  // Text styling (text_attr_ops.cpp, paragraph_ops.cpp, char_ops.cpp,
  // text_path_ops.cpp, text_report_ops.cpp, text_preview_ops.cpp). The
  // text objects among the keys are the elements whose local name is
  // "text"; edits run in the scene that holds the keys (the master scene,
  // else the registered photo text scene) and are one labelled undo step.
  // Flags are false when there is no scene or no text object among the keys.
  // ---------------------------------------------------------------------
  // Sets (an absent value removes) one attribute on the text objects, or on
  // every object when `textOnly` is false. A point text keeps its place when
  // its anchor changes; a character attribute replaces the runs' own values
  // of it. True when the scene changed.
  bool masterSetTextAttr(const Keys& keys, const std::optional<std::string>& attr,
                         const std::optional<std::string>& value, bool textOnly);
  // The same with a number in shortest round-trip form; names other than
  // "font-size" and "data-norv-leading" are written as plain attributes.
  bool masterSetTextAttrNum(const Keys& keys, const std::optional<std::string>& attr, double number,
                            bool textOnly);
  // The same set live in the preview (no undo step) on the master scene;
  // any open preview ends first. Area text re-wraps inside the preview.
  bool masterSetTextAttrPreview(const Keys& keys, const std::optional<std::string>& attr,
                                const std::optional<std::string>& value, bool textOnly);

  // Paragraph alignment code ("l", "c", "r", "j", "jc", "jr", ...): kept in
  // "data-norv-align"; a point text gets the matching anchor and keeps its
  // place, area text anchors at the start and loses per-paragraph
  // alignment. True when there is a text object, changed or not.
  bool masterSetTextParaAlign(const Keys& keys, const std::optional<std::string>& code);
  // Paragraph options "align" (text), "indentLeft", "indentRight",
  // "indentFirst", "spaceBefore", "spaceAfter" (numbers), "hyphenate" (a
  // flag); values of another type are ignored. True as above.
  bool masterSetTextPara(const Keys& keys, const Dict& opts);

  // Character options "family", "leading" ("auto" or a number), "tracking"
  // (thousandths of an em), "kerning" ("off" or else auto), "baseline",
  // "hscale", "vscale" (percent), "underline", "strike", "super", "sub"
  // (flags) and "caps" ("all", "small", else none). True as above.
  bool masterSetTextChar(const Keys& keys, const Dict& opts);
  // Tracking back to zero on the master scene's text objects.
  bool masterResetTextTracking(const Keys& keys);
  // "upper", "lower", "title" or "sentence"; true when some text changed.
  bool masterSetTextCase(const Keys& keys, const std::optional<std::string>& mode);

  // The first text object's font size (the attribute only); 0 when there
  // is none or it is not a positive number.
  double masterFirstTextFontSize(const Keys& keys) const;
  // Whether the keys name exactly one text object that is area text, or
  // that runs along a path.
  bool masterSelectionIsAreaText(const Keys& keys) const;
  bool masterSelectionIsTextOnPath(const Keys& keys) const;
  // Options of the one text on a path: "isTextPath", "align", "flip",
  // "startOffset", "endOffset" (-1: the path's end), "pathLength",
  // "spacing", "effect", "canFlip"; absent for anything else.
  std::optional<Dict> masterTextOnPathOptions(const Keys& keys) const;
  // Writes those options (offsets in user units, rounded to hundredths and
  // kept on the path unless "allowOverhang"); "label" names the undo step
  // ("Type on a Path Options" otherwise). True for one text on a path.
  bool masterSetTextOnPathOptions(const Keys& keys, const Dict& opts);

  // Text reports (no change). Whether the key's text is area text linked to
  // its frame rectangle.
  bool masterIsAreaTextWithFrame(const std::optional<std::string>& key) const;
  // {"x", "y", "w", "h", "identity"}: the world box of the key's area-text
  // frame; absent for anything else.
  std::optional<std::string> masterAreaTextBox(const std::optional<std::string>& key) const;
  // {"fill", "stroke"} of the current text paint for exactly "text", else
  // of the current shape paint.
  Dict currentPaintForFamily(const std::optional<std::string>& family) const;
  // The character and paragraph palettes' view of the first text object
  // (family, size, leading, tracking, alignment, indents, ...) with flags
  // for what differs between the text objects; the defaults without one.
  Dict masterTextAttrs(const Keys& keys) const;
  // Character style key -> the value the text objects share, or " mixed".
  Dict masterTextCharReport(const Keys& keys) const;

  // ---------------------------------------------------------------------
  // Stacking order and distribution (arrange_ops.cpp). An area text and
  // its frame always travel together. Flags are true exactly when an undo
  // step was added; a missing code, no master scene or no resolved key
  // gives false.
  // ---------------------------------------------------------------------
  // "top", "bottom", "up" or "down" (exact texts; anything else is false).
  bool masterZOrder(const Keys& keys, const std::optional<std::string>& op);
  // Up to `steps` one-step moves as one "Reorder" step; false below 1.
  bool masterReorder(const Keys& keys, bool up, std::int64_t steps);
  // The same for the selectable element with that id.
  bool masterReorderElementId(const std::optional<std::string>& elementId, bool up, std::int64_t steps);
  // "hl", "hc", "hr", "vt", "vm", "vb" (edges and centres) or "hg", "vg"
  // (equal gaps) over at least three measurable units; the outer two stay.
  bool masterDistribute(const Keys& keys, const std::optional<std::string>& type);

  // ---------------------------------------------------------------------
  // Transforms (transform_ops.cpp, transform_commit_ops.cpp). Kinds:
  // "scale" (sx, sy in percent), "rotate" (degrees, counter-clockwise on
  // screen), "reflect" (axis "horizontal", "free" at the angle, else
  // vertical), "shear" (axis "vertical", else horizontal). Anchor codes 0..8
  // pick the 3 by 3 grid of the objects' ink box from the top left, row by
  // row; any other code (negative ones too) the centre. Committed edits
  // answer the keys of the new selection and the empty list on failure.
  // ---------------------------------------------------------------------
  // Live previews without an undo step; each ends the open preview first.
  // True when a preview is now open.
  bool masterTransformPreview(const Keys& keys, const std::optional<std::string>& kind, double sx, double sy,
                              double angle, const std::optional<std::string>& axis, std::int64_t anchor);
  bool masterMovePreview(const Keys& keys, double dx, double dy);
  void masterTransformClearPreview();
  // One undo step ("Transform" when the label is absent). With `hasPivot`
  // and a code outside 0..8 the transform turns about the pivot. With
  // `copy` the objects are duplicated in place and the copies transformed.
  // A scale rewrites geometry where it can, following the scale options.
  Keys masterTransformCommit(const Keys& keys, const std::optional<std::string>& kind, double sx, double sy,
                             double angle, const std::optional<std::string>& axis, std::int64_t anchor, double pivotX,
                             double pivotY, bool hasPivot, bool copy, const std::optional<std::string>& label);
  Keys masterTransformCommit(const Keys& keys, const std::optional<std::string>& kind, double sx, double sy,
                             double angle, const std::optional<std::string>& axis, std::int64_t anchor, bool copy,
                             const std::optional<std::string>& label);
  // Process-wide scale options (not per document): stroke widths follow a
  // scale (on at start); user-space pattern tiles follow it (off at start).
  void masterSetScaleStrokes(bool on);
  bool masterGetScaleStrokes() const;
  void masterSetTransformPatternTiles(bool on);
  bool masterGetTransformPatternTiles() const;
  // Moves the objects (or copies of them) by an offset ("Move" when the
  // label is absent); user-space paint moves along.
  Keys masterMoveSelection(const Keys& keys, double dx, double dy, bool copy, const std::optional<std::string>& label);
  // Scales, rotates and moves each object about its own centre ("Transform
  // Each"); with `random`, each object draws its amounts between neutral
  // and the given ones. The generator is seeded from the system's random
  // device unless a seed is given, which makes the result repeatable.
  Keys masterTransformEach(const Keys& keys, double scaleH, double scaleV, double moveH, double moveV, double angle,
                           bool random, bool copy, std::optional<std::uint32_t> seed = std::nullopt);
  // Replaces a leading rotate() of the first object's transform by one of
  // `angle` degrees (clockwise on screen) about its geometry's centre.
  Keys masterSetRotationAngle(const Keys& keys, double angle);
  // Removes the transform of the objects and of their area-text partners.
  Keys masterResetTransform(const Keys& keys);

  // ---------------------------------------------------------------------
  // Arrangement helpers of the document: rasterising, linked images,
  // advanced selection, align, ruler guides, page settings and geometry
  // reports (raster_plan_ops.cpp, linked_image_ops.cpp, select_ops.cpp,
  // align_ops.cpp, guide_ops.cpp, page_ops.cpp, geometry_report_ops.cpp).
  // Edits end an open preview first and are one labelled undo step each.
  // ---------------------------------------------------------------------
  // What the renderer must draw to rasterise the objects: {"svg": a copy of
  // the document pruned to them (their groups and the definitions kept),
  // sized to the box they cover with their filter effects plus one unit,
  // "x", "y": the top left of that box, "width", "height": whole pixels}.
  // Absent when nothing can be measured. The scene is not changed.
  std::optional<Dict> masterRasterizePlan(const Keys& keys) const;
  // Replaces the objects by one image showing `href` over the box, placed
  // where the topmost of them was; one step "Rasterize". The image's key, or
  // the empty list.
  Keys masterReplaceSelectionWithImage(const Keys& keys, const std::optional<std::string>& href, double x, double y,
                                       double width, double height);

  // Linked images, named by their element id (the first element in document
  // order with that id). True when the element changed (one step).
  // Forgets where the image was linked from ("Embed Image").
  bool masterEmbedImageWithElementId(const std::optional<std::string>& elementId);
  // Shows `href`; `proxy` keeps the full-size reference shown until now,
  // `restore` drops it, `orig` sets it; link and name record the source;
  // `preview` marks (true), unmarks (false) or leaves the scaled-preview
  // flag ("Update Link").
  bool masterUpdateImageWithElementId(const std::optional<std::string>& elementId,
                                      const std::optional<std::string>& href,
                                      const std::optional<std::string>& link,
                                      const std::optional<std::string>& name, bool proxy, bool restore,
                                      const std::optional<std::string>& orig, std::optional<bool> preview);
  // Records the file an embedded image was written out to ("Extract Image").
  bool masterExtractImageWithElementId(const std::optional<std::string>& elementId,
                                       const std::optional<std::string>& link,
                                       const std::optional<std::string>& name);

  // Same-attribute and special selections among the selectable objects of
  // the visible, unlocked layers: "fill", "stroke", "weight", "opacity",
  // "blend", "fillstroke" ("paint"), "style", "inverse", "masks", "stray".
  // The keys of the matches (matches without a key get one, outside the
  // history); absent for another criterion or a same-attribute criterion
  // without a reference object.
  std::optional<Keys> masterSelectAdvanced(const std::optional<std::string>& criterion, const Keys& currentNids);

  // Aligns edges or centres ("l", "c", "r", "t", "m", "b") to the box of all
  // the objects, the page, or the "smallest" or "largest" of them; an area
  // text moves with its frame. True when something moved ("position").
  bool masterAlign(const Keys& keys, const std::optional<std::string>& code,
                   const std::optional<std::string>& relativeTo);

  // Ruler guides: lines kept in the locked guides layer.
  // A "v" or "h" guide at the coordinate ("Create Guide").
  bool masterCreateGuide(const std::optional<std::string>& orientation, double coord);
  // The guide with that element id to the coordinate rounded to a whole
  // number ("Move Guide").
  bool masterMoveGuideId(const std::optional<std::string>& elementId, double coord);
  // Lines, rects and shapes become guides along their edges and go; how
  // many objects did ("Make Guides").
  std::int64_t masterMakeGuidesFromSelection(const Keys& keys);
  // Removes every guide ("Clear Guides").
  bool masterClearGuides();

  // Page settings kept on the root svg element.
  // "cmyk" for exactly that text, else "rgb"; written outside the history.
  bool masterSetColorMode(const std::optional<std::string>& mode);
  // The same as an edit: one step "Color Mode" when the stored mode changes;
  // false (nothing written) when it already holds that mode.
  bool masterChangeColorMode(const std::optional<std::string>& mode);
  // The stored mode ("cmyk" or "rgb" as written); none when none is stored.
  std::optional<std::string> masterColorMode() const;
  // The page size, viewBox "0 0 W H" ("Change Image Dimensions").
  bool masterSetResolution(double width, double height);
  // The point the rulers count from ("Ruler Origin").
  bool masterSetRulerOrigin(double x, double y);
  // (0, 0) when none is stored or it does not read.
  svgscene::Point masterRulerOrigin() const;
  // Moves the editable objects of the visible layers so the objects' box
  // starts at the origin and makes the page that box's size ("Set Page to
  // Selection"); the new size as "W,H", absent when nothing changed.
  std::optional<std::string> masterPageToSelection(const Keys& keys);

  // Geometry reports (no change, no transaction).
  // {"x", "y", "w", "h"} of the objects' ink box; absent when empty.
  std::optional<std::string> masterSelectionPageBox(const Keys& keys) const;
  // {"l", "t", "r", "b"}: how far the ink reaches beyond the geometry.
  std::optional<std::string> masterSelectionInkHalo(const Keys& keys) const;
  // Element id -> [x, y, w, h] (two decimals) of every element with an id
  // and a box, the guides layer left out.
  std::optional<std::string> masterLayerBBoxesJSON() const;
  // {"tag", "min", "def", "max", "hidden"} per variation axis of the family.
  static std::vector<Dict> fontVariationAxes(const std::optional<std::string>& family);

  // ---------------------------------------------------------------------
  // Object structure (structure_ops.cpp): compound paths, blends, crop
  // marks, groups, clipping masks and symbol creation, each one structure
  // command (one labelled undo step). Without a master scene, with fewer
  // resolved keys than the operation needs, or when the command refuses,
  // the answer is empty (false, or the "no" dictionary) and nothing changes.
  // ---------------------------------------------------------------------
  // Two or more objects merged into one evenodd path in the lowest one's
  // place; its key.
  Keys masterCompoundMake(const Keys& keys);
  // The first object, a path of 2 to 64 subpaths, split into one path per
  // subpath; their keys in subpath order.
  Keys masterCompoundRelease(const Keys& keys);
  // A blend group of the blendable objects with `steps` (clamped to 1..256)
  // generated steps; its key.
  Keys masterBlendMake(const Keys& keys, std::int64_t steps);
  // The first selected blend rebuilt with `steps` steps; its key.
  Keys masterBlendSetSteps(const Keys& keys, std::int64_t steps);
  // Every selected blend dissolved; the keys of the released objects.
  Keys masterBlendRelease(const Keys& keys);
  // {"make", "release", "steps"} (steps -1 when no blend is selected).
  Dict masterBlendCaps(const Keys& keys) const;
  // Replaces the document's crop marks by marks around the objects (crop
  // marks themselves left out); answers `keys` itself, or empty.
  Keys masterCropMarksMake(const Keys& keys);
  // Removes the document's crop marks; true when there were some.
  bool masterCropMarksRelease();
  // {"make", "release"} for the objects.
  Dict masterCropMarksCaps(const Keys& keys) const;
  // The objects (with their area-text partners) moved into a new group at
  // the top of the layer (named, else current, else the topmost, else the
  // root svg); the group's key.
  Keys masterGroup(const Keys& keys, const std::optional<std::string>& layer);
  // Groups dissolved into their parents; the released children and the
  // other objects.
  Keys masterUngroup(const Keys& keys);
  // The topmost object clips the others, gathered into a new group; its key.
  Keys masterClipMake(const Keys& keys);
  // The first object, a clipped group, released: the keys of the clipping
  // shapes, then of the content.
  Keys masterClipRelease(const Keys& keys);
  // Whether the objects can be masked / released; null pointers are
  // skipped, and both flags are false without a master scene.
  void masterClipCaps(const Keys& keys, bool* make, bool* release) const;
  // The objects moved into a new symbol "Symbol" drawn by a `use` in the
  // lowest one's place; the key of the `use`.
  Keys masterSymbolCreate(const Keys& keys);

  // ---------------------------------------------------------------------
  // Conversion and outlines (convert_ops.cpp): one path, structure or text
  // command each (one labelled undo step, none when nothing changed). The
  // answers are the keys of the new or changed objects; empty without a
  // master scene, without a resolved key or when nothing applied. The
  // queries change nothing.
  // ---------------------------------------------------------------------
  // Shapes replaced by paths of the same outline (new keys, ids kept).
  Keys masterConvertToPath(const Keys& keys);
  // Rotated or skewed shapes get their transform baked into their geometry;
  // the keys of every listed object once at least one was reset.
  Keys masterResetBoundingBox(const Keys& keys);
  bool masterCanResetBoundingBox(const Keys& keys) const;
  // Drop shadows become a shadow copy below the object, grouped with it;
  // the groups' keys.
  Keys masterExpandAppearance(const Keys& keys);
  bool masterCanExpandAppearance(const Keys& keys) const;
  // Translucent paint becomes the opaque colour it shows over the
  // background (white when absent or unreadable); true when anything changed.
  bool masterFlattenTransparency(const Keys& keys, const std::optional<std::string>& background);
  bool masterCanFlattenTransparency(const Keys& keys) const;
  // Visible strokes become filled outlines (grouped with a fill path when
  // the object is filled too).
  Keys masterOutlineStroke(const Keys& keys);
  bool masterCanOutlineStroke(const Keys& keys) const;
  // A new path above each shape, grown (dist > 0) or shrunk by dist with
  // "round", "bevel" or mitred corners ("miter" when absent).
  Keys masterOffsetPath(const Keys& keys, double dist, const std::optional<std::string>& join);
  // Brush strokes expanded into artwork, then the other objects into filled
  // paths (their strokes outlined too with `outlineStroke`): up to two steps
  // labelled "Expand"; the keys of both parts' results.
  Keys masterExpandSelection(const Keys& keys, bool outlineStroke);
  // Text replaced by groups of glyph outlines.
  Keys masterCreateOutlines(const Keys& keys);

  // ---------------------------------------------------------------------
  // Shape and primitive creation (shape_ops.cpp): one new element from the
  // current shape paint, appended on top of the layer (named, else current,
  // else the topmost; hidden and locked layers count) in one labelled step
  // and selected. The answer is its key; absent without a master scene or
  // a layer, and for coordinates that are not finite, sizes or radii not
  // above 0, a line shorter than 1e-4 both ways, or more than 10000 sides
  // or points. Angles are in radians.
  // ---------------------------------------------------------------------
  // Kind "ellipse", "roundedrect" (corner radius 10) or anything else for a
  // plain rectangle.
  std::optional<std::string> masterCreateShape(const std::optional<std::string>& kind,
                                               const std::optional<std::string>& layer, double x, double y, double w,
                                               double h);
  // The corner radius clamped to 0..half the shorter side.
  std::optional<std::string> masterCreateRoundedRect(const std::optional<std::string>& layer, double x, double y,
                                                     double w, double h, double rx);
  std::optional<std::string> masterCreateLine(const std::optional<std::string>& layer, double x1, double y1,
                                              double x2, double y2);
  // A regular hexagon, or `sides` sides (at least 3), the first vertex at
  // angle rot from the centre.
  std::optional<std::string> masterCreatePolygon(const std::optional<std::string>& layer, double cx, double cy,
                                                 double r, double rot);
  std::optional<std::string> masterCreatePolygon(const std::optional<std::string>& layer, double cx, double cy,
                                                 double r, std::int64_t sides, double rot);
  // A five-pointed star of inner radius r / 2, or `points` points (at least
  // 3) with inner radius r2 (r1 / 2 when r2 is not above 0).
  std::optional<std::string> masterCreateStar(const std::optional<std::string>& layer, double cx, double cy, double r,
                                              double rot);
  std::optional<std::string> masterCreateStar(const std::optional<std::string>& layer, double cx, double cy,
                                              double r1, double r2, std::int64_t points, double rot);

  // ---------------------------------------------------------------------
  // Nudge, delete and duplicate (edit_ops.cpp). Area texts and their frames
  // go together. Offsets are in document units and must be finite.
  // ---------------------------------------------------------------------
  // Moves the objects by (dx, dy) in one step "position"; true when the
  // document changed (a zero nudge changes nothing).
  bool masterNudgeSelection(const Keys& keys, double dx, double dy);
  // Removes the objects in one step "Delete Elements"; true when any was
  // removed.
  bool masterDeleteSelection(const Keys& keys);
  // Copies stay where the objects were, on top within their parents, under
  // fresh ids; the objects themselves move by the offset (20, 20 by
  // default). One step "Clone Elements"; the answer is the moved objects'
  // keys, one per resolved key.
  Keys masterDuplicateSelection(const Keys& keys);
  Keys masterDuplicateSelection(const Keys& keys, double offsetX, double offsetY);

 private:
  friend class detail::ModelFrame;
  friend struct detail::StateSeam;

  // ---------------------------------------------------------------------
  // Frame helpers shared by the operation sources (model_object.cpp)
  // ---------------------------------------------------------------------
  // Rolls an open preview back (when it still belongs to the master scene)
  // and empties the preview slot in every case.
  void endPreview();
  // The master scene ready for an edit: any open preview rolled back first.
  // Null without a master scene.
  svgscene::Scene* beginEdit();
  // Ends any open preview and opens a new scratch transaction with the
  // technical `label` as the preview; null without a master scene.
  svgscene::Transaction* beginPreview(std::string label);
  // Commits the open preview under `label` (one undo step when it recorded
  // changes); false when no preview is open.
  bool commitPreview(std::string label);
  bool previewOpen() const;
  // Replaces the master scene; the open preview is ended first, so it is
  // never rolled back or committed against another scene.
  void replaceMaster(std::unique_ptr<svgscene::Scene> scene);

  // The document, the paint and font for new objects, the eyedropper
  // options and the active brush (model_state.h), held behind one pointer
  // so that callers of this header parse none of their types. Constness
  // passes through: a const operation sees const state.
  detail::StatePtr _st;
};

}  // namespace vectormodel
