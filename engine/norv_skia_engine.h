#pragma once
// NorvSkiaEngine: the native edit engine of a vector document.
//
// Every editing operation asks the master model to run one scene command (one
// labelled undo step) and then runs the after-commit sequence: a debug line,
// the undo cursor to the document manager, the Links and Layers refresh, the
// document's dirty mark and the selection report for the panels.
//
// Operations named js_..._a are asynchronous in form: each takes a completion
// and calls it exactly once, on the main thread, before it returns. They run
// on the main thread only. Editing failures (no master document, an empty
// selection, a refusal of the model) are not errors: the operation answers
// its failure value (false, none, 0, an empty list) and commits nothing.
//
// The operations are split over several sources:
//   norv_skia_engine.cpp   life cycle, recovery, commit sequence, boot, save
//   engine_panel.cpp       selection report, paint family, current paint
//   engine_edits.cpp       selection edits, paint shortcuts, clipboard
//   engine_history.cpp     undo, redo, panel undo gestures, panel setters
//   engine_caps.cpp        the capability queries of the menus
//   engine_arrange.cpp     stacking, reordering, align and distribute
//   engine_structure.cpp   grouping, compound paths, masks, pathfinder, paths
//   engine_document_ops.cpp  visibility, lock, paste in place, rulers, deselect
//   engine_rasterize.cpp   reset bounding box, expand, rasterize, image list
//   engine_effects.cpp     blends, crop marks, appearance, mesh, mosaic
//   engine_paint.cpp       solid paint, colour and gradient previews,
//                          gradients, patterns, mesh gradients
//   engine_layers.cpp      the Layers palette's operations
//   engine_text_attrs.cpp  edits of the text being edited, attribute maps
//   engine_tools.cpp       shapes, drawing-tool results and guides
//   engine_brushes.cpp     brushes, hatches and pattern definitions
//   engine_symbols.cpp     symbols: make, place, duplicate, rename, delete
//   engine_images.cpp      the Links palette's image operations
//   engine_scripts.cpp     script runs and alignment to the page
//   engine_swatches.cpp    the document swatch library and swatch paint
//   engine_path_effects.cpp  path effects, distortions, anchor points
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/editor_conformance.h"
#include "engine/font_preview_port.h"
#include "engine/library_ports.h"
#include "engine/norv_layer.h"
#include "engine/doc_manager_protocol.h"
#include "engine/pasteboard.h"
#include "engine/selected_panel.h"
#include "engine/svg_info_panel_protocol.h"
#include "util/kb_error.h"
#include "util/random_color.h"
#include "util/result.h"
#include "vectormodel/norv_skia_model.h"

namespace engine {

// A brush width kept in the user defaults ("NorvSpraySize",
// "NorvEraserSize"); 0 when missing, not a number or not above 0.
double stored_brush_width(const char* key);

using Keys = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;
using Dict = vectormodel::Dict;

// The last transform or move applied by a gesture, for Transform Again.
struct NorvLastTransform {
  std::string kind;
  double sx = 100, sy = 100, angle = 0;
  std::string axis;
  double dx = 0, dy = 0;
  std::int64_t anchor = -1;
  bool copy = false;
  bool hasPivot = false;
  double px = 0, py = 0, pfx = 0.5, pfy = 0.5;
  Keys pivotNids;
};

// A panel gesture (a slider drag) that becomes one undo step when it ends:
// the attribute that opened it and the last value held back meanwhile.
struct PanelUndoGesture {
  struct Attribute {
    std::string name;
    double value = 0;
  };
  struct Blur {
    double std_dev = 0;
  };
  struct Angle {
    std::int64_t angle = 0;  // whole degrees
  };
  using Pending = std::variant<Attribute, Blur, Angle>;
  std::string attr;
  std::optional<Pending> pending;
};

using Done = std::function<void()>;

// The answer of a text command: whether it took it. The native engine never
// fills the text, selection or length (only a web editor's answer does).
struct NorvTextEditResult {
  bool handled = false;
  std::string text;
  bool has_selection = false;
  std::int64_t length = 0;
};
// Text or none; these operations could fail only through a web editor,
// which no native document has.
using TextAnswer = std::function<void(std::optional<std::string>)>;

// Held in a shared_ptr (the document manager's): tasks it posts hold it weakly.
// It serves the editor-engine interface (NorvEditorEngine) through the
// conformance written over its own operations; calls on the engine itself
// reach the operations directly.
class NorvEditorJS;

class NorvSkiaEngine : public std::enable_shared_from_this<NorvSkiaEngine>,
                       public NorvFontPreviewPort,
                       public NorvEditorConformance<NorvSkiaEngine> {
 public:
  NorvSkiaEngine();
  ~NorvSkiaEngine();
  NorvSkiaEngine(const NorvSkiaEngine&) = delete;
  NorvSkiaEngine& operator=(const NorvSkiaEngine&) = delete;

  // ---------------------------------------------------------------------
  // Fields
  // ---------------------------------------------------------------------
  // Shared with the canvas views that bind its scene.
  const std::shared_ptr<vectormodel::NorvSkiaModel> native_model;
  // The web mirror: a web editor bridge replaying this engine's edits in its
  // page. Nothing attaches one (no web engine ships), so it stays empty.
  std::shared_ptr<NorvEditorJS> webview;
  std::optional<NorvLastTransform> last_transform;

  // Hooks, set by the document manager; every call site tests them.
  std::function<void(bool isSpray, double width)> onBrushWidthChanged;
  std::function<void()> onTransformPreviewRepaint;
  std::function<void(double x, double y)> onXformPivotChanged;
  std::function<std::optional<std::string>()> lastKnownDocumentSVG;
  std::function<void()> onMasterReloaded;
  std::function<void()> onPreviewRepaintNow;
  std::function<void(const Keys& nids)> onApplySelectionNids;
  std::function<void(bool visible)> onSetNativeRulers;
  std::function<std::int64_t()> pathEditSelectedCount;
  std::function<bool(double dx, double dy)> pathEditMovePoints;
  std::function<std::tuple<std::int64_t, double, double>()> pathEditAnchorInfo;
  std::function<bool(double x, double y)> pathEditSetAnchorXY;
  std::function<bool(const StringMap& style)> textEditCharStyle;
  std::function<std::optional<std::string>()> textEditTargetNid;
  std::function<StringMap()> textEditCharReport;
  std::function<bool(const StringMap& style)> textEditCharPreview;
  std::function<void()> textEditCharPreviewClear;
  std::function<std::optional<std::string>()> textEditSampleText;
  std::function<bool(const StringMap& style)> textEditParaStyle;
  std::function<StringMap()> textEditParaReport;
  std::function<bool(const std::string& mode)> textEditChangeCase;
  std::function<bool(std::optional<double> width, std::optional<double> height)> areaTextSetBoxSize;

  std::string gpu_active_paint_target = "fill";
  std::string gpu_paint_family = "shape";
  std::string gpu_active_tool;
  Keys lastLoggedSelectionNids;
  std::weak_ptr<NorvDocManagerProtocol> gui_delegatex_store;
  std::weak_ptr<VostErrorProtocol> error_delegatex_store;
  bool paintPreviewActive = false;
  std::optional<PanelUndoGesture> panel_undo_gesture;
  std::shared_ptr<SVGInfoPanelVMProtocol> panel_protocol_;

  // The pasteboard of copy, cut and paste (the general one unless set).
  std::shared_ptr<Pasteboard> pasteboard;

  // The library palettes' stores and the script host (set by the document
  // manager; each unset one is skipped).
  std::shared_ptr<NorvBrushStorePort> brushes_store;
  std::shared_ptr<NorvHatchStorePort> hatch_store;
  std::shared_ptr<NorvSymbolStorePort> symbols_store;
  std::shared_ptr<ScriptHost> script_host;

  // The engine's face towards the palettes (the panel protocol), made on
  // first use; it holds the engine weakly.
  std::shared_ptr<SVGInfoPanelVMProtocol> panelProtocol();

  // The document manager, when it still exists.
  std::shared_ptr<NorvDocManagerProtocol> gui_delegatex() const { return gui_delegatex_store.lock(); }

  // ---------------------------------------------------------------------
  // Shared machinery
  // ---------------------------------------------------------------------
  bool recoverMasterIfMissing();
  void commitAndSync(const std::string& tag, Done done = {});
  void syncWebMirrorAfterCommit(const Keys& nids, Done done = {});
  void syncWebMirrorDocumentOnly(Done done = {});
  void afterCommit(const std::string& tag);
  // Publishes the selection report for the ids (panel state, paint panels).
  void fetchSelectedPanel(const Keys& nids);

  // ---------------------------------------------------------------------
  // Document boot and save serialisation
  // ---------------------------------------------------------------------
  void bootMaster(const std::string& svg);
  // The page size from the root svg element: its width and height (user
  // units, "px" allowed), else its viewBox, else 612 x 792.
  std::pair<double, double> documentPageSize() const;
  void js_get_svg_string_a(TextAnswer done);
  // For the document's save: the serialised master, or an error that says
  // nothing was written. Never the text the document was opened with.
  void js_get_svg_string_block(
      const std::function<void(std::optional<std::string> value, std::optional<KBGenericError> error)>& done);
  void js_init_probe_a(TextAnswer done = {});
  void js_zoom_fit_a(TextAnswer done = {});
  void js_update_preferences_a(TextAnswer done = {});

  // ---------------------------------------------------------------------
  // Selection report, paint family and current paint
  // ---------------------------------------------------------------------
  void js_set_paint_family_a(const std::string& family, Done done = {});
  // The paint family of a tool changed (the document manager's tool code).
  void refreshSelectionState(const std::string& family) { js_set_paint_family_a(family); }
  void rememberCurrentPaint(const std::string& target, const std::string& paint, bool refresh);
  void rememberCurrentShapeStrokeWidth(double width);
  void rememberCurrentTextFontFamily(const std::string& name);
  void rememberCurrentTextFontSize(double size);
  void applySavedCurrentPaint();
  bool paintTargetsAreaTextFrame() const;
  bool setSelectedGradientStopColor(const std::string& target, const std::string& colour, bool preview);
  std::optional<std::string> selectedGradientStopColor(const std::string& target) const;
  // Shared with the Gradient palette: the stop it has selected.
  static std::int64_t selectedGradientStopIndex;

  // ---------------------------------------------------------------------
  // Selection edits, paint shortcuts, clipboard
  // ---------------------------------------------------------------------
  void js_nudge_selected_a(double dx, double dy, bool large, Done done = {});
  void js_delete_selected_a(Done done = {});
  void js_duplicate_selected_a(Done done = {});
  void js_duplicate_selected_offset_a(double dx, double dy, Done done = {});
  // Option-arrow and the Move dialog's Copy: one step "Duplicate".
  void js_duplicate_move_a(double dx, double dy, std::function<void(bool)> done = {});
  void js_switch_paint_a(Done done = {});
  void js_paint_default_a(Done done = {});
  void js_set_paint_none_a(Done done = {});
  void js_copy_a(Done done = {});
  void js_cut_a(Done done = {});
  void js_gpu_paste_a(std::optional<svgscene::Point> center, Done done = {});
  void js_paste_svg_at_a(std::optional<svgscene::Point> center, Done done = {}) {
    js_gpu_paste_a(center, std::move(done));
  }
  void js_selected_nids_a(std::function<void(Keys)> done);
  // Every selectable object of the current layer (Select All).
  void js_select_all_a(Done done = {});
  void js_cycle_element_a(bool forward, Done done = {});

  // ---------------------------------------------------------------------
  // Drawing-tool results (the new object's key, or none)
  // ---------------------------------------------------------------------
  using KeyAnswer = std::function<void(std::optional<std::string>)>;
  void js_create_shape_a(const std::string& kind, double x, double y, double w, double h, KeyAnswer done = {});
  void js_create_line_a(double x1, double y1, double x2, double y2, KeyAnswer done = {});
  void js_create_polygon_a(bool star, double cx, double cy, double r, double rot, KeyAnswer done = {});
  void js_create_path_a(const std::string& d, bool select, KeyAnswer done = {});
  // A rounded rectangle ("w", "h", "rx"; top-left at x, y), a polygon ("r",
  // "sides") or a star ("r", "r2", "points"), centred on x, y; a missing
  // option takes its default. The new key, or none; the caller commits.
  std::optional<std::string> createParametricShape(const std::string& kind, const std::map<std::string, double>& options,
                                                   double x, double y, double rotation);
  // Pastes SVG text on top of the current layer, where it lies, as one step
  // "Import SVG", and commits.
  void js_import_svg_a(const std::string& text, Done done = {});
  // Places an image (its reference, usually a data URI) of width x height
  // (100 for a size not above 0) centred on (cx, cy), or on the page when
  // `centerOnPage`, on top of the current layer, carrying the linked file's
  // path and name, as one step "Place Image", and commits.
  void js_place_image_a(const std::string& ref, double width, double height, const std::optional<std::string>& linkPath,
                        const std::optional<std::string>& linkName, const std::optional<std::string>& origRef,
                        bool previewScaled, double cx, double cy, bool centerOnPage, Done done = {});
  void js_pencil_stroke_a(const std::vector<std::pair<double, double>>& points, const std::vector<double>& times,
                          double zoom, Done done = {});
  void js_spray_stroke_a(const std::vector<std::pair<double, double>>& points, Done done = {});
  void js_erase_stroke_a(const std::vector<std::pair<double, double>>& points, Done done = {});
  void js_eyedropper_apply_a(const std::string& source, Done done = {});
  void js_eyedropper_apply_background_a(Done done = {});
  // A swatch dropped on one object: its fill becomes the colour, linked to
  // the swatch (an empty swatch id leaves it unlinked).
  void js_swatch_apply_a(const std::string& nid, const std::string& swatchId, const std::string& color,
                         Done done = {});
  // The new line's key, or the empty text when none was made.
  void js_create_line_nid_a(double x1, double y1, double x2, double y2, std::function<void(std::string)> done = {});
  // The spray parameters of the next stroke: the spray settings with the
  // stored spray size (not below 0) as the width.
  static Dict sprayStrokeParams();
  void js_add_guide_a(const std::string& orientation, double coord, Done done = {});
  void js_set_guide_position_a(const std::string& guideId, double coord, Done done = {});

  // ---------------------------------------------------------------------
  // Undo, redo and panel undo gestures
  // ---------------------------------------------------------------------
  void js_undo() override;
  void js_redo();
  void js_menu_undo_now() { js_undo(); }
  void js_menu_redo_now() { js_redo(); }
  void js_get_undo_names_a(std::function<void(std::string undo, std::string redo)> done);
  void undo_redo_labels(std::function<void(std::string undo, std::string redo)> done) {
    js_get_undo_names_a(std::move(done));
  }
  void js_begin_undo_a(const std::string& name, Done done = {});
  void js_end_undo_a(Done done = {});
  void js_change_attribute_a(const std::string& name, double value, bool geometry, Done done = {});
  void js_change_blur_a(double stdDev, Done done = {});
  // The live font preview on the selected text (font menus): begin does
  // nothing for a native document; apply shows the family in the preview
  // transaction; end clears it, or, given a family, keeps it on show and
  // sets it for good in a task on the main queue (one step "Font").
  bool engine_ready() const override { return true; }
  // With a master document nothing; without one a dead path.
  void js_font_preview_begin_now() override;
  void js_font_preview_apply_now(const std::string& family) override;
  void js_font_preview_end_now(const std::optional<std::string>& family) override;
  void js_change_angle_a(std::int64_t degrees, Done done = {});
  // The info panel's attribute setter: "opacity" in percent, "blur" as a
  // deviation, "angle" in degrees, anything else as a number attribute.
  // While a panel gesture is open the value waits for its end.
  void setPanelAttribute(const std::string& name, bool commit, double value);
  // A value a panel gesture held back, applied as one final change.
  void applyHeldPanelValue(const PanelUndoGesture::Pending& held);

  // ---------------------------------------------------------------------
  // Stacking, reordering, align and distribute (engine_arrange.cpp)
  // ---------------------------------------------------------------------
  using Flag = std::function<void(bool)>;
  using Count = std::function<void(std::int64_t)>;
  // "top", "bottom", "up" or "down" for the selection.
  void js_z_order_a(const std::string& op, Done done = {});
  void js_move_to_front_a(Done done = {}) { js_z_order_a("top", std::move(done)); }
  void js_move_up_a(Done done = {}) { js_z_order_a("up", std::move(done)); }
  void js_move_down_a(Done done = {}) { js_z_order_a("down", std::move(done)); }
  void js_move_to_back_a(Done done = {}) { js_z_order_a("bottom", std::move(done)); }
  // Towards the front only for exactly "Up"; one step "Reorder".
  void js_reorder_a(const std::string& direction, std::int64_t steps, Done done = {});
  // The element with that id attribute, not the selection.
  void js_reorder_element_a(const std::string& elementId, const std::string& direction, std::int64_t steps,
                            Flag done = {});
  // "l", "c", "r", "t", "m", "b", relative to the selection's own bounds.
  void js_align_element_a(const std::string& code, Done done = {});
  void js_distribute_a(const std::string& type, Done done = {});

  // ---------------------------------------------------------------------
  // Path and object structure (engine_structure.cpp)
  // ---------------------------------------------------------------------
  void js_path_join_a(Done done = {});
  void js_compound_make_a(Done done = {});
  void js_compound_release_a(Done done = {});
  // The canvas selects the new group (or the released children).
  void js_group_a(Flag done = {});
  void js_ungroup_a(Flag done = {});
  void js_reset_transform_a(Flag done = {});
  void js_clip_make_a(Done done = {});
  void js_clip_release_a(Done done = {});
  // "unite", "intersect", "exclude", "subtract", "subtract_back".
  void js_pathfinder_a(const std::string& op, Done done = {});
  void js_convert_to_path_a(Flag done = {});
  void js_outline_stroke_a(Flag done = {});
  void js_offset_path_a(double distance, const std::string& join, Flag done = {});
  void js_smooth_path_a(Flag done = {});
  void js_make_guides_a(Count done = {});
  void js_clear_guides_a(Done done = {});

  // ---------------------------------------------------------------------
  // Visibility, lock, paste in place, rulers and deselect
  // (engine_document_ops.cpp)
  // ---------------------------------------------------------------------
  void js_hide_selection_a(Done done = {});
  void js_show_all_a(Done done = {});
  void js_lock_selection_a(Done done = {});
  void js_unlock_all_a(Done done = {});
  // The vector clipboard in front of ("front") or behind (any other text)
  // the last selected object, in the current layer.
  void pasteInFrontOrBack(const std::string& place, Done done = {});
  void js_paste_in_place_a(const std::string& place, Done done = {}) { pasteInFrontOrBack(place, std::move(done)); }
  void js_set_native_rulers_a(bool visible, Done done = {});
  void js_deselect_all_a(Done done = {});

  // ---------------------------------------------------------------------
  // Reset bounding box, expand, outlines, rasterize, image list
  // (engine_rasterize.cpp)
  // ---------------------------------------------------------------------
  void js_reset_bounding_box_a(Done done = {});
  void js_expand_selection_a(bool outlineStroke, Count done = {});
  void js_create_outlines_a(Count done = {});
  // The resolution used for a requested one: finite and at least 1, at
  // most 2400; otherwise 144.
  static double rasterizeResolution(double ppi);
  // The selection replaced by one embedded PNG ("Rasterize"). `done` gets
  // the text to show the user when the raster would exceed the export pixel
  // cap (nothing is drawn or changed then), none otherwise.
  void js_rasterize_selection_a(double ppi, bool whiteBackground, TextAnswer done = {});
  // The document's image elements to the Links palette.
  void js_list_images_a(Done done = {});

  // ---------------------------------------------------------------------
  // Structure effects (engine_effects.cpp)
  // ---------------------------------------------------------------------
  // "divide", "crop", "trim", "merge".
  void js_pathfinder_ex_a(const std::string& op, Done done = {});
  void js_round_corners_a(double radius, Done done = {});
  // The steps given when made, else 0.
  void js_blend_make_a(std::int64_t steps, Count done = {});
  void js_blend_set_steps_a(std::int64_t steps, Count done = {});
  void js_blend_release_a(Count done = {});
  void js_expand_appearance_a(Count done = {});
  void js_crop_marks_make_a(Flag done = {});
  void js_crop_marks_release_a(Flag done = {});
  void js_flatten_transparency_a(const std::string& background, Flag done = {});
  // A new mesh of rows x cols over the selection's paint ("fill" or
  // "stroke"); its corner colours when `colors` holds (rows + 1) lists of
  // (cols + 1) {"color", "opacity"}, else derived from the paint.
  void js_create_gradient_mesh_a(const std::string& target, std::int64_t rows, std::int64_t cols, const Dict& colors,
                                 Flag done = {});
  void js_object_mosaic_a(std::int64_t tilesWide, std::int64_t tilesHigh, double spacingX, double spacingY,
                          bool grayscale, bool deleteRaster, Flag done = {});

  // ---------------------------------------------------------------------
  // Capability queries of the menus
  // ---------------------------------------------------------------------
  void js_sync_selection_color_a(Done done = {});
  void js_can_outline_stroke_a(std::function<void(bool)> done);
  void js_can_reset_bounding_box_a(std::function<void(bool)> done);
  void js_pathfinder_operands_a(std::function<void(std::int64_t total, std::int64_t boolable, bool expanded)> done);
  void js_clip_caps_a(std::function<void(bool make, bool release)> done);
  void js_blend_caps_a(std::function<void(bool make, bool release, std::int64_t steps)> done);
  void js_blend_colors_caps_a(std::function<void(bool frontBack, bool horizontal, bool vertical)> done);
  void js_crop_marks_caps_a(std::function<void(bool make, bool release)> done);
  void js_can_expand_appearance_a(std::function<void(bool)> done);
  void js_can_flatten_transparency_a(std::function<void(bool)> done);
  void js_mesh_seed_fill_a(std::function<void(std::string)> done);
  void js_mosaic_target_a(std::function<void(std::optional<std::pair<double, double>>)> done);
  void js_selection_is_area_text_a(std::function<void(bool)> done);
  void js_selection_is_text_on_path_a(std::function<void(bool)> done);
  bool selectionIsText() const;

  // ---------------------------------------------------------------------
  // Numeric geometry, moves and scale options (engine_geometry.cpp)
  // ---------------------------------------------------------------------
  // Moves the selection by an offset as one step "Move" and remembers the
  // move for Transform Again; (0, 0) or nothing selected changes nothing.
  void js_move_selected_a(double dx, double dy, Done done = {});
  // The panels' X, Y, W and H: "x", "y" place the selection box's reference
  // point, "width", "height" size it (one named dimension), honouring the
  // stroke ink and the scale-strokes setting. False: no master or nothing
  // selected; true otherwise, whether or not anything changed.
  bool setSelectionGeometry(const std::string& name, double value);
  // W or H with the other dimension following; false when it cannot resize
  // (the caller then sets the one dimension).
  bool resizeSelectionProportionally(const std::string& name, double value);
  void js_resize_selection_a(const std::string& name, double value, Done done = {});
  void js_set_selection_size_a(double width, double height, Done done = {});
  // The scale factor that makes an object of extent `extent`, whose ink
  // reaches `halo` beyond its geometry, `target` wide; NaN for an unusable
  // extent or target.
  static double scaleForExtent(bool scaleStrokes, double target, double extent, double halo);
  struct AreaTextBox {
    double x = 0, y = 0, w = 0, h = 0;
    bool identity = false;
  };
  std::optional<AreaTextBox> areaTextBox(const std::string& nid) const;
  struct InkHalo {
    double left = 0, top = 0, right = 0, bottom = 0;
  };
  InkHalo selectionInkHalo(const Keys& nids) const;
  void js_set_scale_strokes_a(bool on, Done done = {});
  // The reference point chosen in the panels, 0..8 (0 without one).
  std::function<std::int64_t()> referenceAnchorIndex;

  // ---------------------------------------------------------------------
  // Transform Again (engine_transform_again.cpp)
  // ---------------------------------------------------------------------
  // Repeats `last_transform` on the selection (nothing without a record),
  // or on copies of it (without a record: the selection duplicated in
  // place). Each replay records what it did.
  void js_transform_again_a(Done done = {});
  void js_transform_again_copy_a(Done done = {});
  // Moves the selection (or copies of it) by an offset as one step named
  // `label` and records the move; false when nothing moved.
  bool moveSelectionRecording(bool copy, const std::string& label, double dx, double dy);
  struct PageRect {
    double x = 0, y = 0, w = 0, h = 0;
  };
  // The objects' page box; none for no objects or an unreadable answer.
  std::optional<PageRect> selectionPageBox(const Keys& nids) const;

  // ---------------------------------------------------------------------
  // Type-on-path options, brush widths, anchor editing and the move
  // preview (engine_canvas_options.cpp)
  // ---------------------------------------------------------------------
  void js_text_on_path_options_a(std::function<void(std::optional<Dict>)> done);
  void js_set_text_on_path_options_a(const Dict& options, std::function<void(bool)> done = {});
  // The width under "NorvSpraySize" / "NorvEraserSize" (removed below 1);
  // the canvas hears the width read back.
  void js_set_spray_params_a(std::int64_t width, Done done = {});
  void js_set_eraser_params_a(std::int64_t width, Done done = {});
  void js_set_selected_anchor_xy_a(double x, double y, Done done = {});
  // (0, 0, 0) without a canvas that answers.
  void js_selected_anchor_info_a(std::function<void(std::int64_t count, double x, double y)> done);
  // Replaces the open move preview (nothing is recorded for undo); with
  // anchor points selected in path editing the preview is only cleared.
  void js_preview_move_a(double dx, double dy, Done done = {});
  void js_clear_preview_transform_a(Done done = {});

  // ---------------------------------------------------------------------
  // Shapes (engine_tools.cpp)
  // ---------------------------------------------------------------------
  // A rectangle, rounded rectangle or ellipse from a box, committed; the new
  // key, or the empty text when nothing was made.
  void js_create_shape_nid_a(const std::string& kind, double x, double y, double w, double h,
                             std::function<void(std::string)> done = {});

  // ---------------------------------------------------------------------
  // Stroke, marker, blend and colour filters (engine_filters.cpp)
  // ---------------------------------------------------------------------
  void js_change_stroke_style_a(const std::string& dash, Done done = {});
  void js_set_stroke_attr_a(const std::string& name, const std::string& value, Done done = {});
  void js_set_stroke_align_a(const std::string& mode, Done done = {});
  void js_set_marker_a(const std::string& position, const std::string& type, std::function<void(bool)> done = {});
  void js_set_marker_scale_a(double percent, Done done = {});
  void js_set_nonscaling_stroke_a(bool on, Done done = {});
  void js_set_blend_mode_a(const std::string& mode, Done done = {});
  void js_adjust_colors_a(double hue, double saturation, double lightness, Done done = {});
  void js_filter_colors_a(const std::string& mode, Done done = {});
  void js_blend_colors_a(const std::string& axis, std::function<void(bool)> done);
  // Image effects: "grayscale", "sepia", "invert", "remove" (flags) and
  // "brightness", "contrast", "saturation", "blur" (numbers).
  void js_set_image_filter_a(const Dict& settings, std::function<void(bool)> done = {});
  void js_get_image_filter_a(std::function<void(Dict)> done);
  // Drop shadow of the selection (remove: take it off); true when applied.
  bool dropShadow(double dx, double dy, double blur, const std::string& color, double opacity, bool remove);

  // ---------------------------------------------------------------------
  // Solid paint, gradients, patterns and mesh gradients (engine_paint.cpp)
  // ---------------------------------------------------------------------
  // A colour (device RGB, alpha ignored) for "fill" or "stroke": only shown
  // while `paintPreviewActive`; otherwise to the current gradient stop, the
  // characters being edited (fill only) or the selection, and remembered as
  // the current paint.
  void js_set_colorx_a(const std::string& target, const std::optional<KBColorRGBA>& colour, Done done = {});
  // The same for a hexadecimal colour text (3, 6 or 8 digits, "#" allowed)
  // or "none" in any case; anything else changes nothing.
  void js_set_paint_a(const std::string& target, const std::string& value, Done done = {});
  // Swaps fill and stroke of the selection ("Switch fill and stroke").
  void js_panel_switch_paint_a(Done done = {});
  // Shows the colour digits live (no undo step), replacing the held preview.
  void applyColorPreview(const std::string& target, const std::string& digits);
  // The fill or stroke proxy's colour window ("Fill Color", "Stroke
  // Color"): live changes preview on the selection, OK commits one step.
  // Nothing without a document manager.
  void openColorPicker(const std::string& color, bool is_stroke);
  void js_set_gradient_fill_a(const Dict& payload, Done done = {});
  // A slider drag's live gradient on the selection (no undo step).
  void previewGradient(const Dict& payload);
  // The drag's end: with the final payload, the held preview becomes one
  // step (or none when nothing changed) and the answer is true; false when
  // no preview was held. Without a payload the preview is discarded.
  bool finishGradientPreview(const std::optional<Dict>& payload);
  void js_get_gradient_fill_a(const std::string& target, std::function<void(std::optional<Dict>)> done);
  void js_set_pattern_fill_a(const Dict& payload, Done done = {});
  // "mesh" when applied, else the empty text.
  void js_apply_mesh_gradient_a(const Dict& payload, std::function<void(std::string)> done = {});
  void js_get_mesh_gradient_a(const std::string& target, std::function<void(std::optional<Dict>)> done);
  void js_set_mesh_corner_color_a(std::int64_t row, std::int64_t col, const std::string& colour,
                                  const std::string& target, Done done = {});

  // ---------------------------------------------------------------------
  // Layers (engine_layers.cpp); layers are named by their titles
  // ---------------------------------------------------------------------
  // Topmost first; empty without an answer of the model.
  void js_get_layers_a(std::function<void(std::vector<NorvLayer>)> done);
  // Element id -> [x, y, width, height].
  void js_layer_bboxes_a(std::function<void(std::map<std::string, std::vector<double>>)> done);
  // Element id -> SVG fragment picturing its mesh gradient.
  void js_mesh_previews_a(std::function<void(std::map<std::string, std::string>)> done);
  void js_layer_set_options_a(const std::string& name, const std::string& newName, const std::string& color,
                              bool visible, bool locked, Done done = {});
  void js_layer_set_locked_a(const std::string& name, bool locked, Done done = {});
  // Makes the layer current; no undo step.
  void js_layer_select_a(const std::string& name, Done done = {});
  void js_layer_set_visible_a(const std::string& name, bool visible, Done done = {});
  void js_element_set_visible_a(const Keys& ids, bool visible, Done done = {});
  void js_element_set_locked_a(const Keys& ids, bool locked, Done done = {});
  // The elements with those ids become the canvas selection (added to it
  // with `add`); no undo step.
  void js_select_element_ids_a(const Keys& ids, bool add, Done done = {});
  // An empty name makes the model pick the first free "Layer N".
  void js_layer_create_a(const std::string& name, Done done = {});
  void js_layer_delete_a(const std::string& name, Done done = {});
  // Positive deltas move the layer towards the top of the list.
  void js_layer_move_a(const std::string& name, std::int64_t delta, Done done = {});
  void js_layer_select_all_a(const std::string& name, Done done = {});
  void js_layer_clone_a(const std::string& name, const std::string& newName, Done done = {});
  void js_layer_merge_down_a(const std::string& name, Done done = {});
  void js_layer_merge_all_a(Done done = {});
  void js_layers_reverse_a(Done done = {});

  // ---------------------------------------------------------------------
  // Typographic attributes of the text the user works on (engine_text_ops.cpp).
  // Each tries, in order, the characters selected in the text being edited,
  // the selected objects, then the edited text object as a whole; the first
  // that takes the change ends it. The model names the undo steps.
  // ---------------------------------------------------------------------
  // Family, size and variation land on every selected object once a text is
  // among them; the other attributes on the selected text objects only.
  void js_set_font_family_a(const std::string& family, Done done = {});
  void js_set_font_size_a(std::int64_t points, Done done = {});
  // Steps the size of the first selected text, kept to two decimals and
  // within 6..288 (a size already beyond a bound does not move further).
  void js_nudge_font_size_a(double delta, std::function<void(NorvTextEditResult)> done = {});
  // "Font Weight" then "Font Style", one step each when it changes.
  void js_set_font_bold_italic_a(bool bold, bool italic, Done done = {});
  void js_set_text_tracking_a(double tracking, Done done = {});
  // "start", "middle" or "end"; anything else does nothing.
  void js_set_text_anchor_a(const std::string& anchor, Done done = {});
  void js_set_text_align_a(const std::string& code, Done done = {});
  void js_set_text_leading_a(double leading, Done done = {});
  void js_set_text_word_spacing_a(double spacing, Done done = {});
  // "upper", "lower", "title" or "sentence"; anything else does nothing.
  void js_set_text_case_a(const std::string& mode, Done done = {});
  // Empty settings remove the attribute. True when some text took it.
  void js_set_font_variation_a(const std::string& settings, std::function<void(bool)> done = {});
  // Tracking (thousandths of an em, absolute or a step) or leading (always a
  // step, document units) of the selected text. Always handled.
  void js_text_metric_nudge_a(const std::string& key, bool absolute, double value,
                              std::function<void(NorvTextEditResult)> done = {});
  // The canvas's text keys on one named text object, normally the edited one.
  void js_text_edit_style_a(const std::string& nid, const std::string& key, Done done = {});
  void js_text_edit_metric_a(const std::string& nid, const std::string& key, double delta, Done done = {});
  void js_text_edit_para_align_a(const std::string& nid, const std::string& code, Done done = {});
  void js_text_edit_reset_tracking_a(const std::string& nid, Done done = {});
  // The variation preview on the preview targets; the end clears it and,
  // given settings, sets them for good (empty settings remove them).
  void js_font_variation_preview_now(const std::string& settings) override;
  void js_font_variation_preview_end_now(const std::optional<std::string>& settings) override;
  // The ids a font preview shows on: the selection, else the edited text.
  Keys fontPreviewTargets();
  // The palettes' character options ("family", "baseline", "tracking",
  // decorations, caps...) and paragraph options, the parts the text editor
  // can take going to it first; and the attribute report they read.
  void js_text_set_char_a(const Payload& options, Done done = {});
  void js_text_set_para_a(const Payload& options, Done done = {});
  void js_text_get_attrs_a(const std::function<void(Payload)>& done);
  // The baseline shift and the decorations of the edited characters; true
  // when the editor took them (or had nothing to change).
  bool setBaselineViaEditor(double value);
  bool applyDecorationsViaEditor(const Payload& options);

  // ---------------------------------------------------------------------
  // The text being edited on the canvas (engine_text_attrs.cpp). Each
  // answers true when it handled the command; false sends the caller on to
  // its ordinary path on the selection.
  // ---------------------------------------------------------------------
  // Whole-object setters on the edited text object, one undo step each.
  bool textEditTargetSetFontSize(double size);
  bool textEditTargetSetBold(bool on);
  bool textEditTargetSetItalic(bool on);
  bool textEditTargetSetLetterSpacing(double spacing);
  bool textEditTargetSetLeading(double leading);
  bool textEditTargetSetWordSpacing(double spacing);
  // Character styles of the selected characters, through the text editor:
  // the size kept to two decimals and within 6..288, the tracking as given.
  bool textEditNudgeFontSize(double delta);
  bool textEditNudgeTracking(double delta);
  bool textEditSetTracking(double tracking);
  // The palettes' edits when nothing is selected but a text is edited.
  bool applyCharOptionsToEditedText(const Dict& options);
  bool applyParaOptionsToEditedText(const Dict& options);
  bool applyColorToEditedText(const std::string& target, const std::string& colour);
  bool applyFontFamilyToEditedText(const std::string& family);
  bool applyParaAlignToEditedText(const std::string& code);
  bool applyFontVariationsToEditedText(const std::optional<std::string>& settings);
  bool applySwatchToEditedText(const std::string& target, const std::string& swatchId, const std::string& colour);

  // ---------------------------------------------------------------------
  // Page and colour mode (engine_page.cpp)
  // ---------------------------------------------------------------------
  // Resizes the page to the selection's bounds as one step; "width,height".
  std::optional<std::string> pageToSelection();
  // Records "cmyk", or "rgb" for any other text, in the document. A change
  // is one undoable step that leaves the document edited; the mode it
  // already has writes nothing.
  std::optional<std::string> setDocumentColorMode(const std::string& mode);
  // Sets the page size as one step "Change Image Dimensions" and publishes
  // the new canvas size.
  void js_set_resolution_a(double width, double height, Done done = {});

  // ---------------------------------------------------------------------
  // Settings of the interface, the symbol list, document replacement,
  // brush sizes and current defaults (engine_conformance.cpp)
  // ---------------------------------------------------------------------
  // Web-only settings: nothing but a dead-path report, which stays in the
  // local log unless the user has turned diagnostics on.
  void js_set_host_name_a(const std::string& hostName, Done done = {});
  void js_set_diagnostics_enabled_a(bool enabled, Done done = {});
  // No effect on a native document.
  void js_set_pixel_perfect_a(bool on, Done done = {});
  void js_install_swatch_guard_a(Done done = {});
  void js_set_transform_pattern_tiles_a(bool on, Done done = {});
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity, Done done = {});
  // "stroke" or "fill" for the paint palettes' next colour.
  void js_set_active_paint_target(bool stroke) override;
  // The symbols the document defines; empty when it cannot be serialised.
  void js_list_symbols_a(std::function<void(std::vector<NorvSymbolDef>)> done);
  // Replaces the whole document (no undo step) and rebinds the canvases;
  // the empty text changes nothing.
  void js_set_svgstring_a(const std::string& svg, Done done = {});
  // The spray's (or the eraser's) stored diameter when above 0.
  void js_brush_size_a(bool spray, std::function<void(std::optional<double>)> done);
  // The user's current defaults from the preferences, when usable.
  std::optional<double> defaultShapeStrokeWidth() const;
  std::optional<std::string> defaultTextFontFamily() const;
  std::optional<double> defaultTextFontSize() const;

  // ---------------------------------------------------------------------
  // Brushes, hatches and pattern definitions (engine_brushes.cpp). The
  // records travel to the master as their JSON text; a record whose
  // "markup" is empty is refused before anything else.
  // ---------------------------------------------------------------------
  // The brush and pencil tools' brush; none or an empty markup clears it.
  void js_set_active_brush_a(const std::optional<Payload>& brush, Done done = {});
  // A new brush in the Brushes palette from the selection (with nothing
  // selected, from the master's own selection); the document is unchanged.
  void js_define_brush_a(Flag done = {});
  void js_apply_brush_to_selection_a(const Payload& brush, Flag done = {});
  void js_update_brush_on_selection_a(const Payload& brush, Flag done = {});
  // The restored paths become the canvas selection.
  void js_remove_brush_from_selection_a(Flag done = {});
  void js_define_hatch_a(Flag done = {});
  void js_apply_hatch_to_selection_a(const Payload& hatch, Flag done = {});
  void js_remove_hatch_from_selection_a(Flag done = {});
  // The hatch every selected hatch fill shares, else none.
  void js_hatch_def_for_selection_a(std::function<void(std::optional<NorvHatchDef>)> done);
  // The captured artwork for a new pattern; none when nothing was captured.
  void js_define_pattern_a(std::function<void(std::optional<Dict>)> done);

  // ---------------------------------------------------------------------
  // Symbols (engine_symbols.cpp). Changes of the symbol list reload the
  // Symbols palette's store.
  // ---------------------------------------------------------------------
  void js_create_symbol_from_selection_a(Done done = {});
  // One instance of the document symbol in the middle of the page ("Place
  // Symbol"); nothing for an id that names no symbol.
  void js_place_symbol_a(const std::string& symbolId, Done done = {});
  // A glyph of a shape library: a second placement reuses its symbol.
  void js_place_library_symbol_a(const std::string& pathData, const std::string& title, const std::string& key,
                                 double size, Done done = {});
  void js_delete_symbol_a(const std::string& symbolId, Done done = {});
  // The new symbol's id, or the empty text.
  void js_duplicate_symbol_a(const std::string& symbolId, const std::string& title,
                             std::function<void(std::string)> done = {});
  void js_rename_symbol_a(const std::string& symbolId, const std::string& title, Flag done = {});
  // The number of objects the selected instances became (selected).
  void js_break_link_to_symbol_a(Count done = {});
  // The size a symbol block is placed at: its view box's width and height
  // when both read, else 100 x 100.
  static std::pair<double, double> symbolPlacementSize(const NorvXMLScan::Block& symbol);
  // The fragment that pastes one instance of the symbol with its box's
  // top-left corner at (x, y).
  static std::string symbolPlacementMarkup(const std::string& symbolId, double x, double y, double w, double h);

  // ---------------------------------------------------------------------
  // The Links palette's images (engine_images.cpp), named by element id
  // ---------------------------------------------------------------------
  // The image becomes the canvas selection; no undo step.
  void js_select_image_a(const std::string& elementId, Done done = {});
  void js_embed_image_a(const std::string& elementId, Done done = {});
  // One step "Update Link": a proxy keeps the first picture it replaced, a
  // restore drops it; an absent preview flag leaves the mark as it is.
  void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                         const std::string& name, bool proxy, bool restore, const std::optional<std::string>& orig,
                         const std::optional<bool>& preview, Done done = {});
  void js_extract_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                          const std::string& name, Done done = {});

  // ---------------------------------------------------------------------
  // Script runs and alignment to the page (engine_scripts.cpp)
  // ---------------------------------------------------------------------
  // Runs the script on this window's document: a photo document's paths
  // overlay when it shows one, else the master with the selection.
  void js_run_jsx_a(const std::string& script, NorvScriptOrigin origin, std::function<void(NorvScriptResult)> done);
  void js_align_page_a(const std::string& code, Done done = {});

  // ---------------------------------------------------------------------
  // The document swatch library (engine_swatches.cpp). These act only on a
  // master that is there; none is rebuilt for them (swatch apply excepted).
  // ---------------------------------------------------------------------
  void js_swatch_get_library_a(std::function<void(std::string)> done);
  void js_swatch_set_library_a(const std::string& json, bool undoable, Done done = {});
  void js_swatch_get_tombs_a(std::function<void(std::string)> done);
  void js_swatch_set_tombs_a(const std::string& json, Done done = {});
  // A swatch colour for "fill" or "stroke": to the characters being typed,
  // else the selection, else the text being edited; always remembered as
  // the current paint.
  void js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId,
                                      const std::string& colour, Done done = {});
  // Repaints what uses the swatch; without undo it is a live preview.
  void js_swatch_update_a(const std::string& swatchId, const std::string& colour, bool undoable, Done done = {});
  void js_swatch_delete_refs_a(const std::string& swatchId, Done done = {});
  // A gradient swatch ({"type", "stops", "coords", "angle"}) on the selection.
  void js_swatch_apply_gradient_a(const Payload& gradient, const std::string& target, Done done = {});
  void js_swatch_autocreate_a(Count done = {});
  void js_swatch_usage_a(std::function<void(NorvSwatchUsage)> done);
  // The palette's colour text as the current paint: "none" in any case is
  // "none", "#..." stays, anything else gets "#" in front.
  static std::string normalisedSwatchColour(const std::string& colour);
  // What a gradient swatch sends the master: its kind, its stops and, for
  // a conical one, its radii and focus offset (else none).
  struct SwatchGradient {
    std::string kind;
    Dict stops;
    Dict params;
    double angle = 0;
  };
  static SwatchGradient swatchGradient(const Payload& gradient);

  // ---------------------------------------------------------------------
  // Path effects, distortions and anchor points (engine_path_effects.cpp).
  // The resampling effects answer how many objects they made (selected);
  // 0 when nothing was eligible.
  // ---------------------------------------------------------------------
  void js_roughen_a(double segLength, double deviation, std::int64_t seed, Count done = {});
  void js_trim_path_a(double start, double stop, bool complement, Count done = {});
  void js_hatch_fill_a(double angle, double spacing, double lineWidth, Count done = {});
  void js_punk_bloat_a(double amount, Count done = {});
  void js_twirl_a(double angle, Count done = {});
  // Ridges beyond 1 ... 2^31-1 are held to that range.
  void js_zigzag_a(double size, std::int64_t ridges, bool smooth, Count done = {});
  void js_tweak_a(double h, double v, bool anchors, bool inCtrl, bool outCtrl, std::int64_t seed, Count done = {});
  // Exactly eight corner offsets (dx0, dy0 ... dx3, dy3), else 0.
  void js_free_distort_a(const std::vector<double>& offsets, Count done = {});
  void js_add_anchor_points_a(Done done = {});
  void js_subdivide_path_a(Done done = {});

 private:
  // Transform Again's replays of a transform record, about a pivot or about
  // the record's reference point; false when nothing was done.
  bool replayWithPivot(const NorvLastTransform& record, bool copy);
  bool replayGeneral(const NorvLastTransform& record, bool copy);
  // The selection, after recovering a lost master; empty without one.
  Keys selectionForEdit();
  // Runs a master command answering node ids on the (non-empty) selection;
  // commits with them. The ids, empty when nothing was done.
  Keys editSelectionIds(const std::function<Keys(const Keys& selection)>& call);
  // The same, then the canvas selects what the command answered.
  Keys editSelectionIdsAndSelect(const std::function<Keys(const Keys& selection)>& call);
  // Repaints after a preview step (the immediate hook, else the transform
  // preview's).
  void repaint_preview() {
    if (onPreviewRepaintNow)
      onPreviewRepaintNow();
    else if (onTransformPreviewRepaint)
      onTransformPreviewRepaint();
  }
  bool haveMasterAfterRecovery();
  std::optional<SVGSelectedPanel> panelFor(const Keys& nids) const;
  void commitIfCreated(const std::optional<std::string>& key, const KeyAnswer& done);
  // The colour routing shared by the two colour setters.
  void routePaint(const std::string& target, const std::string& digits, const std::string& paint);
  // A layer edit: the call on a master, then the commit when it answered yes.
  void layerEdit(const std::function<bool()>& call, const Done& done);
  // The node id of the text being edited, when there is one.
  std::optional<std::string> editedTextNid() const;
  // One master call on the edited text object, committed with a repaint.
  bool editEditedText(const std::function<bool(const Keys& operand)>& call);
  // One master call on the selection (non-empty), committed when it changed.
  bool editSelectionText(const std::function<bool(const Keys& selection)>& call);
  // One master call on a named object, committed with a repaint.
  bool editNamedText(const std::string& nid, const std::function<bool(const Keys& operand)>& call);
};

// The paragraph options of the palettes in the text editor's keys ("align",
// "il", "ir", "ifi", "sb", "sa", "hy").
StringMap paragraphOptionsToEditorAttributes(const Dict& options);
// A font size stepped by delta: hundredths, halves away from zero; growing
// stops at 288 and shrinking at 6, and a size already past a bound stays.
double steppedFontSize(double base, double delta);
// The text editor's character and paragraph reports into the palettes'
// dictionaries (flags as the numbers 0 and 1, " mixed" as mixed flags).
void characterReportToPanel(const StringMap& report, Dict& panel);
void paragraphReportToPanel(const StringMap& report, Dict& panel);

}  // namespace engine
