#pragma once
// NorvEditorJS: the web editor bridge. It implements the editor-engine
// interface and the panel interface by calling functions of an embedded
// editor page through a WebPage port, and hears the page through its script
// messages. Nothing in the program attaches one to a document: no web engine
// ships here, so the bridge runs against FakePage in tests.
//
// Page calls go through one queued path (run_editor_jsx): while the page has
// not acknowledged its load, calls naming a "main." function are parked (at
// most 256, oldest dropped) and replayed once it has; a watchdog probes a
// page that never says so and reloads it twice before giving up. Calls that
// can no longer be answered (given up, torn down, out of reload budget, the
// content process dead) fail with no_webview rather than wait forever.
// Menu-tracking previews take the immediate path (evaluateImmediate).
//
// Everything runs on the main thread; asynchronous work is posted to the
// main queue and holds the bridge until it ends.
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/doc_manager_protocol.h"
#include "engine/editor_engine.h"
#include "engine/svg_info_panel_protocol.h"
#include "engine/bridge_records.h"
#include "engine/webbridge/native_rulers.h"
#include "engine/webbridge/page_call.h"
#include "engine/webbridge/web_page.h"
#include "util/main_queue.h"

namespace engine {

// The failure of every bridge call that finds no usable page.
kb::Error noWebviewError();
bool isNoWebview(const kb::Error& e);

// What the bridge's page events ask of the document manager beyond its
// service interface. Every operation has a do-nothing default.
class NorvEditorJSDelegate : public NorvDocManagerProtocol {
 public:
  void refresh_workarea_scroll() override {}
  void set_canvas_size(double, double) override {}
  void undo_stack_changed(std::int64_t) override {}
  void update_selected_panel(const std::optional<SVGSelectedPanel>&) override {}
  void refreshPaintPanels(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void refresh_links_and_layers() override {}
  bool editor_is_ready() const override { return true; }
  void mark_document_edited() override {}

  // The page finished loading: mark the editor ready and push settings.
  virtual void editor_did_load(std::function<void(kb::Status)> done) {
    if (done) done(kb::ok_status());
  }
  virtual void publish_font_list(const nlohmann::ordered_json& /*fonts*/) {}
  virtual void svg_string_saved(const std::string& /*svg*/) {}
  virtual void set_zoom(float /*zoom*/) {}
  virtual void set_ruler_geom(const NorvRulerGeom& /*geom*/) {}
  virtual void set_workarea_scroll(const std::array<double, 6>& /*scroll*/) {}
  virtual void publish_current_menu(std::shared_ptr<NorvMenuModel> /*menu*/) {}
  virtual bool is_wireframe() const { return false; }
  virtual void set_wireframe(bool /*on*/) {}
  virtual void open_shape_dialog(const std::string& /*kind*/, double /*x*/, double /*y*/) {}
  virtual void apply_web_measure(const std::map<std::string, double>& /*values*/) {}
  virtual void showColorPicker(const std::string& /*colour*/, const std::string& /*title*/,
                               const std::string& /*target*/,
                               std::function<void(std::optional<std::string>)> /*commit*/) {}
  virtual void x_round_selected_corners() {}
  virtual void toggle_palettes(bool /*keepTools*/) {}
  virtual void toggle_feedback_palette() {}
  virtual void page_selected_tool(const std::string& /*engineName*/) {}
  virtual void select_selection_tool() {}
  virtual void set_last_copied_markup(const std::string& /*markup*/) {}
  // Asks the user whether the page may fetch this address as an attachment.
  virtual bool confirm_fetch_url(const std::string& /*url*/) { return false; }
  virtual void add_attachment(const std::string& /*name*/, const std::string& /*data*/,
                              const std::optional<std::string>& /*mime*/) {}
  virtual void show_error_log_line(const std::string& /*text*/) {}
  virtual void show_pdf_error(const std::string& /*message*/, const std::string& /*informative*/) {}
  virtual void append_debug_line(const std::string& /*line*/) {}
  // Where page-exported pictures go (the user's Downloads folder).
  virtual std::optional<std::filesystem::path> downloads_folder() { return std::nullopt; }
  virtual void reveal_file(const std::filesystem::path& /*file*/) {}
  virtual bool diagnostics_enabled() const { return false; }
};

// The in-place text edit as the page reports it.
struct NorvPageTextEditState {
  bool is_text_editing = false;
  bool text_has_selection = false;
  std::int64_t text_length = 0;
  std::int64_t text_sel_tick = 0;
  std::string paint_family = "shape";
};

// The state of an in-place text edit after a page text operation.
struct NorvPageTextEditResult {
  bool handled = false;
  std::string text;
  bool has_selection = false;
  std::int64_t length = 0;
};
NorvPageTextEditResult decodeTextEditResult(const PageValue& answer);

class NorvEditorJS final : public std::enable_shared_from_this<NorvEditorJS>,
                           public NorvEditorEngine,
                           public SVGInfoPanelVMProtocol {
 public:
  static constexpr std::size_t kPendingCapacity = 256;
  static constexpr int kReloadBudget = 2;
  static constexpr std::chrono::milliseconds kWatchdogDelay{2500};
  // The largest file a page may write, and the largest attachment it may
  // have fetched.
  static constexpr std::size_t kMaxPageFileBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMaxFetchBytes = std::size_t{25} << 20;
  static constexpr const char* kReadyProbe =
      "(typeof window.main !== 'undefined' && window.__norv_js_loaded === true) ? 1 : 0";

  explicit NorvEditorJS(std::shared_ptr<kb::MainQueue> queue);
  ~NorvEditorJS() override;

  // ---------------------------------------------------------------------
  // Fields
  // ---------------------------------------------------------------------
  std::weak_ptr<NorvEditorJSDelegate> gui_delegatex;
  std::weak_ptr<VostErrorProtocol> error_delegatex;
  bool deallocated_jsc = false;
  std::weak_ptr<WebPage> wk_view;
  bool doc_ready_handled = false;
  std::optional<kb::PostToken> ready_watchdog;
  int reload_retry_count = 0;
  struct PendingEval {
    std::string script;
    PageDone done;
  };
  std::deque<PendingEval> pending_main_evals;
  // The bridge gave up on the current load (probe budget spent, navigation
  // out of budget): new "main." calls fail at once until a new load starts.
  bool gave_up = false;

  // Page state the dispatcher keeps.
  NorvPageTextEditState text_edit_state;
  std::optional<double> last_text_leading, last_text_tracking, last_text_word_spacing;
  // The folder page file writes are confined to (the app-data folder's
  // "PageFiles" when not set).
  std::optional<std::filesystem::path> page_files_root;
  // Host set-up values sent with the host name.
  std::string build_type = "dev";
  std::string repository = "https://example.invalid/tavelle";
  // Where the bridge's tagged log lines go (the launch log when empty).
  std::function<void(const std::string& tag, const std::string& line)> log_sink;
  // Fetches an https address for an attachment (none: curl); answers the
  // bytes or an error. Runs off the main thread.
  std::function<kb::Result<std::string>(const std::string& url, std::size_t maxBytes)> fetcher;

  // ---------------------------------------------------------------------
  // Evaluation and lifecycle
  // ---------------------------------------------------------------------
  void run_editor_jsx(const std::string& script, std::function<void(kb::Result<PageValue>)> done);
  void wk_run_editor_jsb(const std::string& script, PageDone done);
  bool park_main_eval(const std::string& script, PageDone& done);
  void replay_parked_evals();
  void fail_parked_evals();
  void editor_loaded();
  void arm_ready_watchdog();
  void ready_watchdog_fired();
  void navigation_failed(const kb::Error& error);
  void provisional_navigation_started();
  void web_content_process_terminated();
  void teardown_web_view(const std::shared_ptr<WebPage>& view);
  void reload_editor();
  bool evaluateImmediate(const std::string& script);
  void show_error(const kb::Error& error);
  // Runs an operation whose failure goes to the error delegate.
  void run_reporting_errors(std::function<void(std::function<void(kb::Status)>)> op);

  // A script as a log line shows it: newlines as spaces, 200 characters.
  static std::string snippet(const std::string& script);
  // The name a dead path reports for a script.
  static std::string short_name(const std::string& script);

  // ---------------------------------------------------------------------
  // Page messages
  // ---------------------------------------------------------------------
  void dispatch_page_message(const std::string& name, const PageValue& body);
  static std::string describe_payload(const PageValue& body);
  std::string write_file_reply(const std::string& path, const std::string& b64);
  void save_exported_png(const std::string& text);
  void apply_context_panel(const PageValue& dict);
  void handle_shape_dialog_message(const PageValue& dict);
  void handle_measure_message(const PageValue& dict);
  void fetch_drop_url(const std::string& url);

  // ---------------------------------------------------------------------
  // Page calls (engine interface)
  // ---------------------------------------------------------------------
  bool supportsTool(norv_tool tool) const override;
  void js_update_preferences_a(Answer<std::optional<std::string>> done) override;
  void js_set_paint_family_a(const std::string& family, Answer<void> done) override;
  void js_set_host_name_a(const std::string& hostName, Answer<void> done) override;
  void js_set_diagnostics_enabled_a(bool enabled, Answer<void> done) override;
  void js_set_pixel_perfect_a(bool on, Answer<void> done) override;
  void js_set_scale_strokes_a(bool on, Answer<void> done) override;
  void js_set_transform_pattern_tiles_a(bool on, Answer<void> done) override;
  void js_set_native_rulers_a(bool visible, Answer<void> done) override;
  void js_deselect_all_a(Answer<void> done) override;
  void js_move_up_a(Answer<void> done) override;
  void js_move_down_a(Answer<void> done) override;
  void js_reorder_a(const std::string& direction, std::int64_t steps, Answer<void> done) override;
  void js_change_attribute_a(const std::string& name, double value, bool final, Answer<void> done) override;
  void js_pathfinder_operands_a(Answer<NorvPathfinderOperands> done) override;
  void js_sync_selection_color_a(Answer<void> done) override;
  void js_set_gradient_fill_a(const Payload& gradient, Answer<void> done) override;
  void js_get_gradient_fill_a(const std::string& target, Answer<std::optional<Payload>> done) override;
  void js_set_pattern_fill_a(const Payload& pattern, Answer<void> done) override;
  void js_apply_mesh_gradient_a(const Payload& mesh, Answer<std::string> done) override;
  void js_get_mesh_gradient_a(const std::string& target, Answer<std::optional<Payload>> done) override;
  void js_set_mesh_corner_color_a(std::int64_t row, std::int64_t column, const std::string& colour,
                                  const std::string& target, Answer<void> done) override;
  void js_font_preview_begin_now() override;
  void js_font_preview_apply_now(const std::string& family) override;
  void js_font_preview_end_now(const std::optional<std::string>& family) override;
  bool bridge_ready() const override { return bridge_ready_; }
  void js_get_layers_a(Answer<std::vector<NorvLayer>> done) override;
  void js_layer_bboxes_a(Answer<NorvLayerBoxes> done) override;
  void js_mesh_previews_a(Answer<NorvStringMap> done) override;
  void js_layer_set_options_a(const std::string& layer, const std::string& newName, const std::string& colour,
                              bool visible, bool locked, Answer<void> done) override;
  void js_layer_set_locked_a(const std::string& layer, bool locked, Answer<void> done) override;
  void js_layer_select_a(const std::string& layer, Answer<void> done) override;
  void js_layer_set_visible_a(const std::string& layer, bool visible, Answer<void> done) override;
  void js_element_set_visible_a(const ElementIds& ids, bool visible, Answer<void> done) override;
  void js_element_set_locked_a(const ElementIds& ids, bool locked, Answer<void> done) override;
  void js_select_element_ids_a(const ElementIds& ids, bool extend, Answer<void> done) override;
  void js_layer_create_a(const std::string& layer, Answer<void> done) override;
  void js_layer_delete_a(const std::string& layer, Answer<void> done) override;
  void js_layer_move_a(const std::string& layer, std::int64_t delta, Answer<void> done) override;
  void js_layer_select_all_a(const std::string& layer, Answer<void> done) override;
  void js_layer_clone_a(const std::string& layer, const std::string& newName, Answer<void> done) override;
  void js_layer_merge_down_a(const std::string& layer, Answer<void> done) override;
  void js_layer_merge_all_a(Answer<void> done) override;
  void js_layers_reverse_a(Answer<void> done) override;
  void js_import_svg_a(const std::string& svg, Answer<void> done) override;
  void js_set_svgstring_a(const std::string& svg, Answer<void> done) override;
  void js_get_svg_string_a(Answer<std::optional<std::string>> done) override;
  void js_undo() override { js_menu_undo(); }
  void js_set_active_brush_a(const std::optional<Payload>& brush, Answer<void> done) override;
  void js_define_brush_a(Answer<bool> done) override;
  void js_apply_brush_to_selection_a(const Payload& brush, Answer<bool> done) override;
  void js_list_symbols_a(Answer<std::vector<NorvSymbolDef>> done) override;
  void js_create_symbol_from_selection_a(Answer<void> done) override;
  void js_place_symbol_a(const std::string& symbolId, Answer<void> done) override;
  void js_delete_symbol_a(const std::string& symbolId, Answer<void> done) override;
  void js_place_library_symbol_a(const NorvLibrarySymbol& symbol, double size, Answer<void> done) override;
  void js_duplicate_symbol_a(const std::string&, const std::string&, Answer<std::string> done) override;
  void js_rename_symbol_a(const std::string&, const std::string&, Answer<bool> done) override;
  void js_break_link_to_symbol_a(Answer<bool> done) override;
  void js_list_images_a(Answer<void> done) override;
  void js_select_image_a(const std::string& elementId, Answer<void> done) override;
  void js_embed_image_a(const std::string& elementId, Answer<void> done) override;
  void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                         const std::string& name, bool proxy, bool restore, const std::string& orig,
                         const std::string& preview, Answer<void> done) override;
  void js_extract_image_a(const std::string& elementId, const std::string& link, const std::string& name,
                          Answer<void> done) override;
  void js_run_jsx_a(const std::string& script, Answer<NorvScriptResult> done) override;
  void js_align_page_a(const std::string& code, Answer<void> done) override;
  void js_swatch_get_library_a(Answer<std::string> done) override;
  void js_swatch_set_library_a(const std::string& library, bool undoable, Answer<void> done) override;
  void js_swatch_get_tombs_a(Answer<std::string> done) override;
  void js_swatch_set_tombs_a(const std::string& tombs, Answer<void> done) override;
  void js_swatch_apply_to_selection_a(const std::string& target, const std::string& swatchId, const std::string& hex,
                                      Answer<void> done) override;
  void js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable,
                          Answer<void> done) override;
  void js_swatch_delete_refs_a(const std::string& swatchId, Answer<void> done) override;
  void js_apply_gradient_a(const std::string& target, const Payload& gradient, Answer<void> done) override;
  void js_swatch_autocreate_a(Answer<std::int64_t> done) override;
  void js_install_swatch_guard_a(Answer<void> done) override;
  void js_swatch_usage_a(Answer<NorvSwatchUsage> done) override;
  void js_set_active_paint_target(bool stroke) override;
  void js_duplicate_move_a(double dx, double dy, Answer<bool> done) override;
  void js_set_spray_params_a(std::int64_t width, Answer<void> done) override;
  void js_set_eraser_params_a(std::int64_t width, Answer<void> done) override;
  void js_brush_size_a(bool spray, Answer<std::optional<double>> done) override;
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity,
                                   Answer<void> done) override;
  void js_set_selected_anchor_xy_a(double x, double y, Answer<void> done) override;
  void js_selected_anchor_info_a(Answer<NorvAnchorInfo> done) override;
  void js_preview_move_a(double dx, double dy, Answer<void> done) override;
  void js_clear_preview_transform_a(Answer<void> done) override;
  void js_text_get_attrs(std::function<void(kb::Result<Payload>)> done) override;
  void js_text_set_char_a(const Payload& options, Answer<void> done) override;
  void js_text_set_para_a(const Payload& options, Answer<void> done) override;

  // ---------------------------------------------------------------------
  // Page calls reached only on the bridge itself
  // ---------------------------------------------------------------------
  void js_set_cursor_uris_a(const NorvStringMap& uris, Answer<void> done);
  void js_norv_debug_a(const std::string& line, Answer<void> done);
  void js_menu_undo();
  void js_menu_redo();
  void js_get_undo_names_a(Answer<std::pair<std::string, std::string>> done);
  void js_set_svgstring_mode_a(const std::string& svg, std::int64_t mode, Answer<void> done);
  void js_import_pdf_a(const std::string& data, std::int64_t page, Answer<void> done);
  void js_paste_target_a(Answer<std::string> done);
  void js_paste_smart_a(const std::string& svg, const std::string& systemSvg, std::optional<bool> preferSystem,
                        Answer<void> done);
  void js_distribute_a(const std::string& type, Answer<void> done);
  void js_clip_caps_a(Answer<std::pair<bool, bool>> done);
  void js_make_guides_a(Answer<std::int64_t> done);
  void js_move_selection_a(double dx, double dy, Answer<void> done);
  void js_set_paint_a(const std::string& target, const std::string& value, Answer<void> done);
  void js_set_paint_memory_a(Answer<void> done);
  // colour: "#RRGGBB" (none: nothing is sent).
  void js_set_colorx_a(const std::string& target, const std::optional<std::string>& colour, Answer<void> done);
  void js_set_marker_a(const std::string& position, const std::string& type, Answer<void> done);
  void js_set_marker_scale_a(double percent, Answer<void> done);
  void js_set_image_filter_a(const Payload& filter, Answer<bool> done);
  void js_adjust_colors_a(double h, double s, double b, Answer<void> done);
  void js_filter_colors_a(const std::string& mode, Answer<void> done);
  void js_set_text_tracking_a(double v, Answer<void> done);
  void js_set_text_leading_a(double v, Answer<void> done);
  void js_set_text_word_spacing_a(double v, Answer<void> done);
  void js_set_text_anchor_a(const std::string& anchor, Answer<void> done);
  void js_set_text_case_a(const std::string& mode, Answer<void> done);
  void js_set_text_align_a(const std::string& align, Answer<void> done);
  void js_nudge_font_size_a(double delta, Answer<NorvPageTextEditResult> done);
  void js_pathfinder_a(const std::string& op, Answer<void> done);
  void js_can_outline_stroke_a(Answer<bool> done);
  void js_outline_stroke_a(Answer<std::pair<std::int64_t, std::int64_t>> done);
  void js_offset_path_a(double distance, const std::string& join, Answer<std::int64_t> done);
  void js_smooth_path_a(Answer<std::int64_t> done);
  void js_expand_selection_a(Answer<std::int64_t> done);
  void js_can_reset_bounding_box_a(Answer<bool> done);
  void js_fillet_selected_points_a(double radius, Answer<std::int64_t> done);
  void js_move_selected_points_a(double dx, double dy, Answer<void> done);
  void js_seed_node_ids_a(Answer<std::int64_t> done);
  void js_get_svg_string_nids_a(Answer<std::optional<std::string>> done);
  void js_apply_native_move_a(const std::vector<std::string>& nids, double dx, double dy, Answer<bool> done);
  void js_apply_native_rotate_a(const std::vector<std::string>& nids, double angle, Answer<bool> done);
  void js_apply_native_set_attr_a(const std::vector<std::string>& nids, const std::string& name,
                                  const std::string& value, Answer<bool> done);
  void js_gpu_text_edit_begin_a(const std::string& nid, std::int64_t caret, Answer<bool> done);
  void js_apply_native_text_edit_a(const std::string& nid, const std::string& text, std::int64_t caret,
                                   Answer<bool> done);
  void js_gpu_text_edit_end_a(const std::string& nid, Answer<bool> done);
  void js_select_by_nids_a(const std::vector<std::string>& nids, Answer<std::int64_t> done);
  void js_set_compact_mode_a(std::int64_t mode, Answer<void> done);
  void js_align_element_a(const std::string& code, Answer<void> done);
  void js_change_angle_a(std::int64_t angle, Answer<void> done);
  void js_change_blur_a(double amount, Answer<void> done);
  void js_set_segtype_a(std::int64_t type, Answer<void> done);
  void js_change_stroke_style_a(const std::string& style, Answer<void> done);
  void js_set_stroke_attr_a(const std::string& name, const std::string& value, Answer<void> done);
  void js_set_nonscaling_stroke_a(bool on, Answer<void> done);
  void js_set_blend_mode_a(const std::string& mode, Answer<void> done);
  void js_set_font_family_a(const std::string& family, Answer<void> done);
  void js_set_font_size_a(std::int64_t size, Answer<void> done);
  void js_set_font_bold_italic_a(bool bold, bool italic, Answer<void> done);
  void js_begin_undo_a(const std::string& label, Answer<void> done);
  void js_paint_preview_begin_task();
  void js_paint_preview_end_task(bool commit);
  // The align-to-page call the native engine uses on its mirror.
  void alignToPage(const std::string& key, Answer<void> done) { js_align_page_a(key, std::move(done)); }
  // A page call that reports only its error (dead-path pivots and the like).
  void eval_a(const std::string& script, Answer<void> done);

  // ---------------------------------------------------------------------
  // Panel interface
  // ---------------------------------------------------------------------
  void begin_undo(const std::string& attr) override;
  void end_undo() override;
  void change_attribute(const std::string& name, double value, bool final) override;
  void change_angle(std::int64_t angle) override;
  void change_blur(double std_dev) override;
  void align_element(const std::string& code) override;
  void distribute(const std::string& type) override;
  void change_stroke_style(const std::string& dasharray) override;
  void set_text_anchor(const std::string& anchor) override;
  void set_stroke_attr(const std::string& name, const std::string& value) override;
  void set_stroke_align(const std::string& mode) override;
  void set_marker(const std::string& position, const std::string& type) override;
  void set_marker_scale(double percent) override;
  void set_blend_mode(const std::string& mode) override;
  void set_nonscaling_stroke(bool on) override;
  void set_scale_strokes(bool on) override;
  void show_color_picker(const std::string& color, bool is_stroke) override;
  void switch_paint() override;
  void set_paint(const std::string& target, const std::string& value) override;
  void set_segtype(bool curve) override;
  void set_font_family(const std::string& family) override;
  void set_font_size(std::int64_t size) override;
  void nudge_font_size(double delta) override;
  void set_font_bold_italic(bool bold, bool italic) override;
  void node_clone() override;
  void node_delete() override;
  void open_close_path() override;
  void round_selected_corners() override;

 private:
  void log(const std::string& tag, const std::string& line);
  // One awaited page call: fails at once when the script could not be built.
  void call(kb::Result<std::string> script, std::function<void(kb::Result<PageValue>)> done);
  void call_void(kb::Result<std::string> script, Answer<void> done);
  // A panel task: the operation runs on a later turn of the main queue, its
  // error goes to the error delegate.
  void task(std::function<void(NorvEditorJS&, Answer<void>)> op);
  std::filesystem::path files_root() const;

  std::shared_ptr<kb::MainQueue> queue_;
  bool bridge_ready_ = false;
};

}  // namespace engine
