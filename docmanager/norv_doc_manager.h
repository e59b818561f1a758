#pragma once
// NorvDocManager: the per-document controller. One exists for each open
// document, owned by it (held in a shared_ptr; every task and callback holds
// it weakly and does nothing once it is gone). It creates the native edit
// engine on first use, boots the document into the engine and the canvas,
// answers the canvas's callbacks and the engine's hooks, keeps the Edit
// menu's undo titles, the boot dirty window, the current tool and the
// capability flags that menu validation reads, and runs the document's
// commands on the engine.
//
// Everything runs on the main thread. Work that waits runs as tasks on the
// main queue (the application's event loop; a ManualQueue in tests).
//
// Sources by concern:
//   norv_doc_manager.cpp   creation, engine, queries, services, window title
//   doc_manager_boot.cpp   synchronous and asynchronous boot, seeding
//   doc_manager_undo.cpp   undo cursor, boot dirty window, Edit menu titles
//   doc_manager_selection.cpp  selection report, capability refresh
//   doc_manager_canvas.cpp canvas callbacks, engine hooks, editor actions
//   doc_manager_commands.cpp   command dispatch, tools
//   command_table.cpp      the x_ actions the manager answers (one row each)
//   object_actions.cpp     object, arrange, path, selection and type commands
//   menu_validation.cpp    enabling, marks and titles of menu items
//   view_commands.cpp      view preferences applied, View and Window toggles
//   write_svg_file.cpp     writing the vector document file
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docmanager/canvas_text_commands.h"
#include "docmanager/doc_state.h"
#include "docmanager/engine_queries.h"
#include "docmanager/dialog_models.h"
#include "docmanager/floating_dialog.h"
#include "docmanager/links_vm.h"
#include "docmanager/menu_router.h"
#include "docmanager/photo_model.h"
#include "docmanager/gpu_canvas_window.h"
#include "docmanager/color_window.h"
#include "docmanager/ui_host.h"
#include "docmanager/view_models.h"
#include "engine/doc_manager_protocol.h"
#include "engine/norv_skia_engine.h"
#include "util/main_queue.h"

namespace canvas {
class NorvSkiaView;
}

namespace docmanager {

class DocumentCore;

enum class NorvRenderMaster { webview, skia };
enum class NorvColorMode { cmyk = 0, rgb = 1 };

// The pending new-document request (from the New Document dialog).
struct NorvNewDocModel {
  std::string name;
  NorvColorMode colorMode = NorvColorMode::rgb;
  double width = 612, height = 792;  // points
  // A pixel document instead of a drawing, and its settings.
  bool isPhoto = false;
  std::int64_t pxWidth = 800, pxHeight = 600;
  double resolutionPPI = 72;
  NorvPhotoMode photoMode = NorvPhotoMode::rgbColor;
  NorvPhotoContents contents = 0;
};
std::optional<NorvNewDocModel>& pendingNewDocument();
// The SVG text of a new vector document, until its start-up takes it.
std::optional<std::string>& pendingVectorSVG();

// The photo foreground and background colours the colour commands remember
// ("#rrggbb"), none until set.
struct NorvRememberedPhotoColors {
  std::optional<std::string> foreground, background;
};
NorvRememberedPhotoColors& rememberedPhotoColors();

// A new empty page of that size with one layer "Layer 1".
std::string emptyDocumentSVG(std::int64_t width, std::int64_t height);

// What the canvas's path editing shows (menu validation reads it).
struct NorvPathEditState {
  bool active = false;
  std::int64_t selected_points = 0;
  std::int64_t reorient_target_segment = -1;
};

// An image file made ready for placing: its bytes as a data URI (PNG, GIF
// and JPEG as they are, other formats re-encoded as PNG) and its display
// size in points: the pixel size at the file's resolution (72 per inch
// when it says none), so a 200 x 120 image at 72 dpi is 200 x 120.
struct PlacedImageRecord {
  std::string dataUri;
  double width = 0, height = 0;
};
// `tooLarge`, when given, receives why an image past the pixel cap was refused.
std::optional<PlacedImageRecord> image_file_record(const std::string& path, std::string* tooLarge = nullptr);
// The pixels per inch a PNG (pHYs) or JPEG (JFIF) file states; none when it
// states none.
std::optional<double> image_file_resolution(std::string_view bytes);
// The message shown for an image past the pixel cap.
std::string image_too_large_message(const std::string& reason);

class NorvDocManager : public NorvDocManagerProtocol,
                       public NorvResponder,
                       public std::enable_shared_from_this<NorvDocManager> {
 public:
  explicit NorvDocManager(std::shared_ptr<kb::MainQueue> queue = nullptr);
  ~NorvDocManager() override;
  NorvDocManager(const NorvDocManager&) = delete;
  NorvDocManager& operator=(const NorvDocManager&) = delete;

  // ---------------------------------------------------------------------
  // State (main thread only)
  // ---------------------------------------------------------------------
  std::weak_ptr<DocumentCore> xdoc;
  std::shared_ptr<UiHost> ui_host;       // the window; none in a headless document
  PaletteRegistry* palettes = nullptr;   // the shared registry unless set
  PaletteRegistry& palette_registry() const { return palettes ? *palettes : PaletteRegistry::shared(); }
  bool editor_ready = false;
  bool editor_data_loaded = false;
  const NorvRenderMaster engine_master = NorvRenderMaster::skia;
  std::string current_tool = "select";  // engine identifier
  bool is_direct_select = false;
  std::weak_ptr<canvas::NorvSkiaView> main_skia_view;
  std::optional<std::string> native_boot_svg;
  float current_zoom = 100.0f;
  bool is_wireframe = false;
  SVGInfoPanelVM svg_info_panel_sui_vm;
  SVGBottomPanelVM svg_bottom_panel_sui_vm;
  SVGToolVM svg_tool_sui_vm;
  NorvLayersVM svg_layers_vm;
  NorvRulersState rulers;
  NorvColorMode document_color_mode = NorvColorMode::cmyk;
  kb::PostToken sync_selection_color_task;
  kb::PostToken refresh_undo_titles_task;
  kb::PostToken boot_settle_task;
  std::int64_t boot_window_undo_baseline = 0;
  bool boot_window_settling = false;
  bool boot_window_ended = false;
  bool opened_from_file = false;
  bool pending_open_reveal = false;
  bool select_again_available = false;
  std::optional<std::string> last_select_kind;

  // Capability flags of the selection (menu validation reads them).
  bool outline_stroke_available = false;
  bool reset_bounding_box_available = false;
  std::int64_t pathfinder_operand_total = 0;
  std::int64_t pathfinder_operand_boolable = 0;
  bool pathfinder_operand_expanded = false;
  bool clip_make_available = false;
  bool clip_release_available = false;
  bool blend_make_available = false;
  bool blend_release_available = false;
  std::int64_t blend_selected_steps = -1;
  bool blend_colors_front_back_available = false;
  bool blend_colors_horizontal_available = false;
  bool blend_colors_vertical_available = false;
  bool crop_marks_make_available = false;
  bool crop_marks_release_available = false;
  bool expand_appearance_available = false;
  bool flatten_transparency_available = false;
  std::string create_gradient_mesh_seed;
  std::optional<std::pair<double, double>> object_mosaic_size;
  bool area_type_options_available = false;
  bool type_on_path_options_available = false;
  bool text_thread_create_available = false;
  bool text_thread_release_available = false;
  bool text_thread_remove_available = false;
  bool text_wrap_make_available = false;
  bool text_wrap_release_available = false;
  bool fit_rect_to_text_available = false;
  bool fit_headline_available = false;
  // How many capability refreshes have run to the end (diagnostics, tests).
  std::int64_t capability_refreshes = 0;
  // The engine questions of the capability refresh; the native engine's
  // unless set (tests give a fake).
  std::shared_ptr<NorvEngineQueries> capability_port;
  // The canvas's path-editing state; none: not editing.
  std::function<NorvPathEditState()> path_edit_probe;

  // ---------------------------------------------------------------------
  // Photo documents (doc_manager_photo.cpp)
  // ---------------------------------------------------------------------
  // The photo document's model; none for a vector document.
  std::shared_ptr<PhotoModel> photo_model;
  // Makes the photo model on first use; a model that never holds a
  // document unless set.
  std::function<std::shared_ptr<PhotoModel>()> make_photo_model;
  // A photo command is running (the snapshot reports it).
  bool photo_is_processing = false;
  // The snapshot kept for the input event whose serial is
  // doc_state_memo_event. Clearing it (after a change of the document)
  // leaves the serial alone.
  mutable std::optional<NorvDocState> doc_state_memo;
  mutable std::optional<std::uint64_t> doc_state_memo_event;
  // The snapshot of the current input event: built on the first read of an
  // event and kept for the later ones; built afresh off the main thread and
  // between input events.
  NorvDocState doc_state() const;
  // A fresh snapshot; the memo is not touched.
  NorvDocState build_doc_state() const;
  void clear_doc_state_memo() const { doc_state_memo.reset(); }
  // A photo command's own check before it runs: its row exists, is wired
  // and its gate holds now.
  bool isPhotoCommandEnabled(std::string_view id) const;
  // Menu validation of a photo row (titles, marks, tag, gate); none when
  // the item is not a photo row.
  std::optional<NorvMenuValidation> validate_photo_item(const NorvCommand& item) const;
  const std::shared_ptr<PhotoModel>& ensure_photo_model();
  bool has_photo_document() const { return photo_model && photo_model->hasDocument(); }
  // The photo model's change notification.
  void photo_document_changed();
  void bind_photo_model_to_view(canvas::NorvSkiaView& view);
  // Sizes the window to the photo at 100 % within the screen.
  void fit_window_to_photo(canvas::NorvSkiaView& view);
  void photo_undo();
  void photo_redo();
  void start_new_photo_document();
  void create_photo_document(const NorvNewDocModel& settings);
  void update_photo_status();

  // ---------------------------------------------------------------------
  // Engine and queries
  // ---------------------------------------------------------------------
  // The native engine, created on first use.
  const std::shared_ptr<engine::NorvSkiaEngine>& current_skia_engine();
  bool has_engine() const { return engine_ != nullptr; }
  std::shared_ptr<canvas::NorvSkiaView> canvas() const { return main_skia_view.lock(); }
  const std::shared_ptr<kb::MainQueue>& queue() const { return queue_; }
  bool has_selection();
  bool panel_has_selection() const;
  std::int64_t selected_object_count();
  std::string document_base_name() const;
  bool create_gradient_mesh_available() const { return !create_gradient_mesh_seed.empty(); }
  bool object_mosaic_available() const { return object_mosaic_size.has_value(); }
  void release_controller();

  // ---------------------------------------------------------------------
  // Services (window title, errors, canvas size)
  // ---------------------------------------------------------------------
  std::string window_title(const std::string& name, std::int64_t zoom, bool storedZoom) const;
  bool sync_window_titles();
  void present_error(const std::string& message);
  // A note in the window's status area that clears itself after
  // kStatusMessageTime; for outcomes that are no error (nothing to paste).
  void present_status(const std::string& message);
  static constexpr std::chrono::milliseconds kStatusMessageTime{4000};
  void refresh_workarea_scroll() override;
  void set_canvas_size(double width, double height) override;
  void run_js(const std::string& script);

  // ---------------------------------------------------------------------
  // Zoom, scrolling, rulers and guides (doc_manager_chrome.cpp)
  // ---------------------------------------------------------------------
  // Sets the canvas zoom in percent on a later turn, stores and publishes
  // it, then publishes the scroll state and retitles the windows.
  void set_zoom(float percent);
  void fit_page();
  // The work area's scroll state computed now from the main canvas; none
  // without a canvas, a positive zoom, a page size or a view size.
  std::optional<NorvWorkareaScroll> workarea_scroll() const;
  // Pans the main canvas so the work area is scrolled to (x, y), clamped
  // into the extent of `from` (the state computed just before).
  void scroll_workarea_to(const NorvWorkareaScroll& from, double x, double y);
  // The rulers' zero point kept in the drawing (document units).
  std::pair<double, double> ruler_origin() const;
  void set_ruler_origin(double x, double y);
  // Pushes the stored zero point to every ruler container of the document.
  void sync_ruler_origin();
  // A guide dragged out of a ruler: "h" at document y, "v" at document x.
  void create_guide(const std::string& orientation, double coord);
  // Shows or hides the rulers as the stored preference says.
  void apply_rulers_preference();

  // ---------------------------------------------------------------------
  // Boot
  // ---------------------------------------------------------------------
  void defer_window_reveal();
  void reveal_pending_window();
  void boot_native_document(const std::shared_ptr<canvas::NorvSkiaView>& view);
  void install_document_hooks();
  void seed_master(const std::string& svg, bool force_color_mode, bool skip_if_seeded);
  void rebind_canvases_to_master();
  void boot_native_document_async(const std::weak_ptr<canvas::NorvSkiaView>& view, bool openedFromFile);

  // ---------------------------------------------------------------------
  // Undo state, boot dirty window, Edit-menu titles
  // ---------------------------------------------------------------------
  void undo_stack_changed(std::int64_t cursor) override;
  void advance_boot_window(std::int64_t cursor);
  void start_boot_window_settle();
  void refresh_undo_titles();
  void set_edit_menu_titles(const std::string& undoLabel, const std::string& redoLabel);

  // ---------------------------------------------------------------------
  // Selection report and capability refresh
  // ---------------------------------------------------------------------
  void update_selected_panel(const std::optional<engine::SVGSelectedPanel>& panel) override;
  void refreshPaintPanels(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) override;
  void refresh_links_and_layers() override;
  bool editor_is_ready() const override { return editor_ready; }
  void mark_document_edited() override;
  void refresh_menu_capabilities(std::uint64_t generation);
  void refresh_crop_marks_caps();
  std::shared_ptr<NorvEngineQueries> engine_queries() const;
  // Stores one answer (none: the query failed) in its fields.
  void store_capability(NorvCapQuery query, const std::optional<nlohmann::json>& answer);
  void end_idle_text_edit_state();

  // ---------------------------------------------------------------------
  // Canvas binding, editor actions, undo routing
  // ---------------------------------------------------------------------
  void bind_canvas_callbacks(canvas::NorvSkiaView& view);
  void handle_editor_action(const std::string& action);
  void paste_from_clipboard();
  // A click with a shape tool: the size dialog, whose OK makes the shape at
  // the clicked point (document coordinates).
  void open_shape_dialog(const std::string& kind, double x, double y);
  void create_shape_at_point(const std::string& kind, const ShapeOptions& options, double x, double y);
  // Files dropped on the canvas (view coordinates): SVG files are imported,
  // other files placed.
  void handle_dropped_files(const std::vector<std::string>& urls, double x, double y);
  void import_svg_file(const std::string& url);
  // Places an image file as a linked image centred on `at` (document
  // coordinates), or on the page without a point; an unreadable or
  // undecodable file places nothing, silently.
  void place_image_file(const std::string& url, std::optional<svgscene::Point> at);
  void route_undo_redo(bool undo);
  void on_camera_changed();

  // ---------------------------------------------------------------------
  // Tools and commands
  // ---------------------------------------------------------------------
  void select_tool(const std::string& tool);
  void apply_current_tool(const std::string& tool);
  // The native command dispatcher: true when the name is known.
  bool exec_command(const std::string& name);
  void x_toggle_outline();
  void x_view_rulers();
  void x_select_all();

  // ---------------------------------------------------------------------
  // Menu actions: the responder-chain side (command_table.cpp,
  // menu_validation.cpp)
  // ---------------------------------------------------------------------
  bool responds_to(const NorvCommand& cmd) const override;
  NorvMenuValidation validate(const NorvCommand& cmd) const override;
  void perform(const NorvCommand& cmd) override;
  // Validation of any x_ action from stored state only (also for actions
  // this manager does not run yet).
  NorvMenuValidation validate_menu_item(const NorvCommand& cmd) const;
  NorvPathEditState path_edit_state() const;
  bool text_field_has_focus() const;
  bool selection_has_text_element() const;
  bool selection_has_group_or_link() const;
  bool native_selection_is_text() const;
  bool selection_has_text() const;
  bool has_selection_or_path_edit() const;
  // Sends a named edit command ("select_all", "cut", "case_upper") to the
  // canvas: true handled, false not handled, none when the canvas has no
  // route for it.
  std::optional<bool> perform_canvas_edit_command(const std::string& name);

  // The installed families for the typography palettes: published at once
  // without axes, then again with each family's variation axes once a
  // background task has read them (doc_manager_boot.cpp).
  void load_font_collection();
  // Where the families and the background come from (tests replace them):
  // by default the platform font manager and the utility worker.
  std::function<std::vector<std::string>()> installed_font_families;
  std::function<void(std::function<void()>)> font_axes_background;

  // ---------------------------------------------------------------------
  // View preferences and toggles (view_commands.cpp)
  // ---------------------------------------------------------------------
  // Every open document's manager (booted and not yet gone).
  static std::vector<std::shared_ptr<NorvDocManager>> open_documents();
  // Every registered manager whose document is still there, in the order
  // they were registered, with or without a canvas.
  static std::vector<std::shared_ptr<NorvDocManager>> registered_documents();
  // Counts the manager among the open documents (booting does this).
  void register_open_document();
  void apply_view_preferences();
  void apply_snap_preferences();
  void apply_lock_guides_preference();
  void apply_gpu_artboard_preference();
  static void apply_view_preferences_to_all_documents(bool sync_titles = true);
  static void apply_snap_preferences_to_all_documents();
  static void apply_lock_guides_to_all_documents();
  void set_wireframe(bool on);
  void toggle_palette(const std::string& name);
  void show_palette_by_name(const std::string& name);
  // Window activation: the window that became main or key is this
  // document's window (or its GPU canvas window for `main`).
  void window_became_main();
  void window_became_key();
  void focus_canvas();

  // ---------------------------------------------------------------------
  // Second canvas window (doc_manager_windows.cpp)
  // ---------------------------------------------------------------------
  // The open second canvas window, none while closed.
  std::shared_ptr<GpuCanvasWindow> gpu_window;
  // Opens the second canvas window, making it on first use (bound to the
  // document's master scene), and shows it beside the document window; with
  // `remember`, the preferences note that it is open.
  void open_gpu_window(bool remember);

  // ---------------------------------------------------------------------
  // Revert (doc_manager_windows.cpp): the document has read its file again
  // ---------------------------------------------------------------------
  void rebind_after_raster_revert();
  void reboot_vector_after_revert();
  void reload_master_from_svg(const std::string& svg);

  // ---------------------------------------------------------------------
  // Colour-lookup preview (doc_manager_lut.cpp)
  // ---------------------------------------------------------------------
  static constexpr const char* kLutChooserMessage =
      "Choose the LUT file (.cube or .3dl) applied to the canvas as the display preview";
  // Applies the stored preview to one canvas (part of
  // apply_view_preferences); a file that fails to load turns the preference
  // off and leaves one line in the error log.
  void apply_lut_preview(canvas::NorvSkiaView& view);
  // View > LUT Preview: asks for a file the first time, else flips the
  // preview; every open document follows.
  void x_toggle_lut_preview();
  void choose_lut_file(std::function<void(bool chosen)> done);

  // ---------------------------------------------------------------------
  // Tool, font and size menus (doc_manager_menus.cpp); the canvas chooses
  // tools by their keys itself
  // ---------------------------------------------------------------------
  // The menu item's tool (a raw value); nothing for anything else.
  void x_select_tool_menu(const std::string& raw);
  // Font and Size menus: on the selected text objects. A family beginning
  // with U+001D is not a family; a size that is not a whole number does
  // nothing.
  void x_set_font_menu(const std::string& family);
  void x_set_font_size_menu(const std::string& size);
  // Type ▸ Alignment (paragraph alignment code) and Type ▸ Change Case
  // ("upper", "lower", "title" or "sentence"), also sent by the canvas keys.
  void x_text_align(const std::string& code);
  void x_change_case(const std::string& mode);
  // The engine the live font preview works on (created on first use).
  std::shared_ptr<engine::NorvFontPreviewPort> font_preview_engine() { return current_skia_engine(); }

  // ---------------------------------------------------------------------
  // Auxiliary dialogs (aux_dialog_route.cpp): one per document at a time
  // ---------------------------------------------------------------------
  // A small cell holding the manager weakly: every closure of a dialog gets
  // its own, so an open dialog never keeps a closed document alive.
  using WeakManagerCell = std::shared_ptr<const std::weak_ptr<NorvDocManager>>;
  WeakManagerCell weak_cell() { return std::make_shared<const std::weak_ptr<NorvDocManager>>(weak_from_this()); }
  // The open auxiliary dialog; none when none is open.
  std::shared_ptr<NorvFloatingDialog> aux_dialog;
  // Makes the dialog windows; none in a headless document (nothing opens).
  std::shared_ptr<FloatingDialogHost> dialog_host;
  // How many times the on-close work has run (diagnostics, tests).
  std::int64_t aux_dialog_ends = 0;
  // The floating colour window (color_window.cpp): the host makes picker
  // windows (none in a headless document); the open one, if any.
  std::shared_ptr<ColorPanelHost> color_panel_host;
  std::shared_ptr<ColorPanel> color_window;
  void showColorPicker(const std::optional<std::string>& seedHex, const std::string& title,
                       const std::optional<std::string>& pinTarget, ColorFinish onFinish,
                       ColorApply onApply) override;
  // Brings the open auxiliary dialog to the front; false when none is open.
  bool raise_aux_dialog();
  // Presents a form as the auxiliary dialog titled `title`; when one is open
  // already, brings that one to the front instead and answers false. The
  // completion runs after the on-close work.
  bool present_aux_dialog(const std::shared_ptr<NorvDialogForm>& content, const std::string& title,
                          std::function<void()> completion = {});
  // Closes the open auxiliary dialog's window unless it already closed.
  static void close_aux_dialog(const WeakManagerCell& cell);
  // Closes every dialog of the document (its window is closing).
  void close_dialogs();
  // The close action handed to a dialog's Cancel.
  static std::function<void()> closeAuxDialogForwarder(WeakManagerCell cell);
  // The on-close work of every auxiliary dialog: forgets it, ends every live
  // preview, then runs the completion. Nothing once the manager is gone.
  static void end_aux_preview(const WeakManagerCell& cell, const std::function<void()>& completion);

  // ---------------------------------------------------------------------
  // Transform preview and commit (transform_tasks.cpp)
  // ---------------------------------------------------------------------
  struct TransformValues {
    std::optional<std::string> kind;  // "scale", "rotate", "reflect", "shear"; none clears
    double sx = 100, sy = 100, angle = 0;
    std::string axis = "horizontal";
  };
  // The reference point chosen in the info panel: its index when the
  // reference switch is on, else -1.
  std::int64_t reference_anchor() const;
  // Draws the transform preview of the selection, or clears it without kind.
  void transform_preview_task(TransformValues values, std::int64_t anchor);
  // Clears the preview and applies the transform to the selection as one
  // step named after its kind, remembered for Transform Again.
  void transform_commit_task(TransformValues values, std::int64_t anchor, bool copy);

  // ---------------------------------------------------------------------
  // Dialog commands (dialog_commands.cpp, filter_dialogs.cpp,
  // shape_dialogs.cpp, document_setup.cpp, guide_dialog.cpp)
  // ---------------------------------------------------------------------
  // Object > Transform > Move...: prefilled from the last move.
  void x_move();
  void move_preview_task(double dx, double dy);
  // Moves the selection (or its copy, or the selected path points).
  void move_ok_task(bool copy, double dx, double dy);
  // Scale..., Rotate..., Reflect..., Shear...: "scale", "rotate", "reflect",
  // "shear".
  void x_transform_dialog(const std::string& kind);
  // Previews a transform specification, or clears the preview without one;
  // `freshAnchor` reads the reference point now instead of `anchor`.
  void transform_preview_routine(const std::optional<nlohmann::ordered_json>& spec, std::int64_t anchor,
                                 bool freshAnchor);
  void x_transform_each();
  // Object > Transform > Transform Again (as Copy): the engine repeats its
  // last transform on the selection (on copies of it).
  void x_transform_again();
  void x_transform_again_copy();
  void transform_each_task(std::shared_ptr<const NorvTransformEachModel> model, bool copy);
  // Filter > Colors: "adjust" and "saturate" open a dialog; "invert"
  // inverts; anything else converts to grayscale.
  void x_filter_colors(const std::string& kind);
  // "frontback", "horizontal" or "vertical".
  void x_filter_blend_colors(const std::string& axis);
  void x_filter_drop_shadow();
  void x_filter_arrowheads();
  void x_filter_image_effects();
  void image_effects_task(std::shared_ptr<const NorvImageEffectsModel> model, bool remove);
  // Filter > Apply Last Filter: the remembered filter on the selection,
  // without a dialog; titled "Apply " and the filter's title.
  void x_last_filter();
  NorvMenuValidation validate_last_filter_item() const;
  // The shape dialog of a kind; OK hands the options to `onOK`.
  void present_shape_dialog(const std::string& kind, std::function<void(NorvDocManager&, const ShapeOptions&)> onOK);
  // The toolbox's shape dialog: the shape is made at the page centre.
  void open_shape_dialog_on_page(const std::string& kind);
  void create_shape_on_page(const std::string& kind, const ShapeOptions& options, double pageWidth,
                            double pageHeight);
  // File > Document Setup... (and Grid Setup...).
  void x_document_setup();
  void apply_document_setup(const NorvDocumentSetupModel& model);
  std::shared_ptr<NorvFloatingDialog> document_setup_dialog;
  NorvDocumentSetupModel document_setup_model;
  // File > Set Page to Selection.
  void x_set_page_to_selection();
  void page_to_selection_task();
  // The Guide dialog: "guide:new-h" / "guide:new-v" for a ruler click at
  // `coord`, "guide:" + orientation + ":" + id for a guide double-clicked.
  void open_guide_dialog(const std::string& kind, double coord, double second);

  // ---------------------------------------------------------------------
  // Object, arrange, path, selection and type commands (object_actions.cpp)
  // ---------------------------------------------------------------------
  NorvLinksVM svg_links_vm;
  // The main canvas's text fit, wrap and thread commands unless set (tests
  // give a fake); none when the canvas is gone.
  std::function<std::shared_ptr<NorvCanvasTextCommands>()> canvas_text_source;
  std::shared_ptr<NorvCanvasTextCommands> canvas_text_commands() const;
  void wire_links_vm(const std::vector<engine::NorvLinkItem>& items) override;
  void pathEditSetSegType(int type) override;
  void pathEditCloneSelectedNodes() override;
  void pathEditDeleteSelectedNodes() override;
  void pathEditOpenCloseSubpath() override;
  // After an undo step moved: a colour mode the step changed in the document
  // becomes the manager's (window titles, Document Setup).
  void sync_color_mode_from_master();
  // A command's refusal: its text, localised, shown by the window.
  void present_refusal(const std::string& text);
  // An engine step: a later task that awaits one engine operation, which
  // calls `done` when it has finished. An operation that throws ends the
  // step: what follows `done` never runs.
  using EngineStep = std::function<void(engine::NorvSkiaEngine&, std::function<void()> done)>;
  // The pathfinder: the operation on the engine, then the operand record is
  // refreshed and the completion runs, whether the operation threw or not.
  void run_pathfinder(const std::string& op, std::function<void()> completion = {});
  void run_pathfinder_ex(const std::string& op, std::function<void()> completion = {});
  void run_pathfinder_task(EngineStep step, std::function<void()> completion);
  void refresh_pathfinder_operands();
  bool pathfinder_op_enabled(const std::string& operation) const;
  // Select menu criteria ("again" repeats the last one that ran).
  void x_select_advanced(const std::optional<std::string>& criterion);
  void x_select_same(const std::optional<std::string>& criterion);
  // Type menu: fit, wrap and threads, answered by the canvas.
  void x_fit_rect_to_text();
  void x_type_fit_headline();
  void x_type_wrap_make();
  void x_type_wrap_release();
  void x_text_thread_create();
  void x_text_thread_release();
  void x_text_thread_remove();
  void refresh_text_wrap_caps();
  void refresh_text_thread_caps();
  // Object menu commands with a canvas side, a refusal or a refresh.
  void x_object_join();
  void x_blend_make();
  void x_blend_release();
  // The step count the Blend Options dialog opens with.
  std::int64_t blend_options_initial_steps() const;
  void x_crop_marks_make();
  void x_crop_marks_release();
  void x_outline_stroke();
  void x_smooth_path();
  void x_expand_appearance();
  void x_reorient_path();
  // What the dialogs of these commands apply on OK.
  void apply_rasterize(double ppi, bool whiteBackground);
  void apply_expand(bool outlineStroke);
  void apply_offset_path(double points, const std::string& join);
  void apply_average(const std::string& axis);
  void apply_blend_options(std::int64_t steps, bool appliesToSelection);
  void apply_flatten_transparency(const std::string& background);
  void apply_create_gradient_mesh(std::int64_t rows, std::int64_t cols, int appearance, double highlight);
  void run_object_mosaic(std::int64_t tilesWide, std::int64_t tilesHigh, double spacingX, double spacingY,
                         bool grayscale, bool deleteRaster);
  // Edit > Define Brush from Selection and Define Pattern... (the pattern
  // named as the dialog gave it): the captured artwork to the shared store.
  void x_define_brush();
  void apply_define_pattern(const std::string& name);
  // Runs step on the engine later while the manager lives; then, unless
  // the operation threw, `after` on the manager.
  void engine_step(EngineStep step, std::function<void(NorvDocManager&)> after = {});

  // Runs fn on the main queue later while the manager lives.
  void task(std::function<void(NorvDocManager&)> fn);
  // The same, with the engine, only when the engine exists.
  void engine_task(std::function<void(engine::NorvSkiaEngine&)> fn);

 private:
  std::shared_ptr<kb::MainQueue> queue_;
  kb::PostToken status_message_clear_;
  std::shared_ptr<engine::NorvSkiaEngine> engine_;
  kb::PostToken reveal_timeout_;
  // The selection and undo cursor the last capability refresh was armed
  // for, and the generation that makes an older refresh store nothing.
  std::optional<std::string> caps_armed_for_;
  std::uint64_t caps_generation_ = 0;
  mutable std::shared_ptr<NorvEngineQueries> native_queries_;
  void ask_capability(std::uint64_t generation, int index);
  void finish_capability_refresh();
  std::string edit_undo_title_ = "Undo", edit_redo_title_ = "Redo";
};

// The recent font families (preferences "recent_font_families", at most
// ten, most recent first): noting one moves it to the front (names compared
// without case; empty names and the mixed placeholder are not noted).
void note_recent_font_family(const std::string& family);
std::vector<std::string> recent_font_families();

}  // namespace docmanager
