// View preferences applied to a document's canvases, the View menu's
// switches (application-wide: every open document follows them; only the
// Outline mode is per document), the Window menu's palette toggles and the
// reactions to a document window becoming main or key.
#include <algorithm>

#include "canvas/norv_skia_view.h"
#include "docmanager/command_table.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/palette_table.h"
#include "docmanager/view_prefs.h"
#include "engine/lm_settings.h"

namespace docmanager {

// ---------------------------------------------------------------------------
// Open documents
// ---------------------------------------------------------------------------

namespace {

// The vector is allocated once and never freed, so it can still be used while other static objects
// are being destroyed at exit. Its entries are weak and keep no document manager alive.
std::vector<std::weak_ptr<NorvDocManager>>& open_registry() {
  static auto* list = new std::vector<std::weak_ptr<NorvDocManager>>;
  return *list;
}

}  // namespace

// Drops entries whose manager is gone, then adds this one unless it is already listed, so
// registering twice leaves one entry. The manager must already be owned by a shared_ptr:
// weak_from_this() gives an empty pointer before that, for instance in a constructor, and such an
// entry would count as expired and be skipped by the listings below.
void NorvDocManager::register_open_document() {
  auto& list = open_registry();
  std::erase_if(list, [](const std::weak_ptr<NorvDocManager>& w) { return w.expired(); });
  for (const auto& w : list)
    if (w.lock().get() == this) return;
  list.push_back(weak_from_this());
}

// Lists managers in registration order, leaving out those whose document has already gone. The
// shared pointers returned keep each manager alive while the caller works through the list.
// Expired entries are only skipped here; registration is what removes them.
std::vector<std::shared_ptr<NorvDocManager>> NorvDocManager::registered_documents() {
  std::vector<std::shared_ptr<NorvDocManager>> out;
  for (const auto& w : open_registry())
    if (auto m = w.lock(); m && !m->xdoc.expired()) out.push_back(std::move(m));
  return out;
}

// Stricter than registered_documents(): the manager must also have a canvas. The functions that
// apply a preference to all documents loop over this list, so a document without a canvas is
// passed over.
std::vector<std::shared_ptr<NorvDocManager>> NorvDocManager::open_documents() {
  std::vector<std::shared_ptr<NorvDocManager>> out;
  for (const auto& w : open_registry())
    if (auto m = w.lock(); m && !m->xdoc.expired() && m->canvas()) out.push_back(std::move(m));
  return out;
}

// ---------------------------------------------------------------------------
// Applying the preferences
// ---------------------------------------------------------------------------

namespace {

// Both canvases of a document go through this one function, so they receive the same set of
// values. The wireframe flag comes from the document; everything else is application-wide, read
// from view_prefs or, for pixel preview and realtime zoom, from the shared LmPrefUIObj settings. A
// new canvas preference added here reaches both canvases.
void push_view_preferences(canvas::NorvSkiaView& c, bool wireframe) {
  const LmSettings& prefs = LmPrefUIObj::shared().settings;
  // Read once because the grid configuration and the page margin both need it and must agree.
  const double margin = view_prefs::page_margin();
  c.setGridVisible(view_prefs::flag(view_prefs::kShowGrid));
  c.setGridConfigStep(view_prefs::grid_step(), view_prefs::grid_subdiv_x(), view_prefs::grid_subdiv_y(),
                      view_prefs::grid_origin_margin(), margin);
  c.setPageMargin(margin);
  c.setTransparencyVisible(view_prefs::flag(view_prefs::kShowTransparency));
  c.setWireframe(wireframe);
  c.setPixelPreview(prefs.pixel_preview);
  c.setPixelPreviewLiveRaster(view_prefs::flag(view_prefs::kPixelPreviewLive));
  c.setBoundingBoxHidden(view_prefs::bounding_box_hidden());
  c.setGuidesHidden(view_prefs::flag(view_prefs::kHideGuides));
  c.setSelectionEdgesHidden(view_prefs::flag(view_prefs::kHideEdges));
  c.setArtboardHidden(view_prefs::flag(view_prefs::kHideArtboard));
  c.setPageTilingHidden(view_prefs::flag(view_prefs::kHidePageTiling));
  c.setSmartGuides(view_prefs::smart_guides());
  c.setSnapToPoint(view_prefs::snap_point());
  c.setDisplayQuality(view_prefs::display_quality());
  // A realtime zoom setting that was never set counts as on.
  c.setRealtimeZoom(prefs.realtime_zoom.value_or(true));
}

canvas::NorvSkiaView* second_canvas(const std::shared_ptr<GpuCanvasWindow>& w) { return w ? &w->skiaView() : nullptr; }

}  // namespace

// Pushes the full set of values instead of just the changed one, so it can follow any preference
// change without knowing which key it was.
void NorvDocManager::apply_view_preferences() {
  if (auto c = canvas()) {
    push_view_preferences(*c, is_wireframe);
    apply_lut_preview(*c);
  }
  // The second canvas only while it is on screen; it applies them itself
  // when it opens.
  if (canvas::NorvSkiaView* g = second_canvas(gpu_window); g && gpu_window->isVisible()) {
    push_view_preferences(*g, is_wireframe);
    apply_lut_preview(*g);
  }
}

// Snapping is pushed separately from the other view preferences. The second canvas gets it even
// while its window is hidden; the window only has to exist. With the grid starting at the margin
// and a margin of 36, the origin passed is 36; with the grid starting at the page it is 0.
void NorvDocManager::apply_snap_preferences() {
  const bool enabled = view_prefs::flag(view_prefs::kSnapGrid);
  const double step = view_prefs::snap_step(), origin = view_prefs::snap_origin();
  if (auto c = canvas()) c->setSnapConfigEnabled(enabled, step, origin);
  if (canvas::NorvSkiaView* g = second_canvas(gpu_window)) g->setSnapConfigEnabled(enabled, step, origin);
}

// Like snapping, this reaches an existing second canvas whether or not it is visible.
void NorvDocManager::apply_lock_guides_preference() {
  const bool locked = view_prefs::lock_guides();
  if (auto c = canvas()) c->setGuidesLocked(locked);
  if (canvas::NorvSkiaView* g = second_canvas(gpu_window)) g->setGuidesLocked(locked);
}

// Touches the second canvas alone, and only while it is on screen; the main canvas keeps its
// current artboard state.
void NorvDocManager::apply_gpu_artboard_preference() {
  if (canvas::NorvSkiaView* g = second_canvas(gpu_window); g && gpu_window->isVisible())
    g->setArtboardHidden(view_prefs::flag(view_prefs::kHideArtboard));
}

// The loop runs over a list returned by value, so a document registering or closing meanwhile
// cannot invalidate it. Pass sync_titles as true when the change also affects what the window
// titles say.
void NorvDocManager::apply_view_preferences_to_all_documents(bool sync_titles) {
  for (const auto& m : open_documents()) {
    m->apply_view_preferences();
    if (sync_titles) m->sync_window_titles();
  }
}

void NorvDocManager::apply_snap_preferences_to_all_documents() {
  for (const auto& m : open_documents()) m->apply_snap_preferences();
}

void NorvDocManager::apply_lock_guides_to_all_documents() {
  for (const auto& m : open_documents()) m->apply_lock_guides_preference();
}

// The flag has to be stored first, because apply_view_preferences() reads it to set the canvases.
// Only this document is updated.
void NorvDocManager::set_wireframe(bool on) {
  is_wireframe = on;
  sync_window_titles();
  apply_view_preferences();
}

// ---------------------------------------------------------------------------
// Palettes and window activation
// ---------------------------------------------------------------------------

void NorvDocManager::toggle_palette(const std::string& name) {
  PaletteRegistry& reg = palette_registry();
  // The palette binds to this document before its visibility is tested.
  reg.setActiveDoc(this);
  if (reg.isPaletteVisible(name))
    reg.hidePalette(name);
  else
    reg.showPalette(name);
}

// Binds the palettes to this document first, as toggle_palette() does, but never hides a palette
// that is already showing.
void NorvDocManager::show_palette_by_name(const std::string& name) {
  PaletteRegistry& reg = palette_registry();
  reg.setActiveDoc(this);
  reg.showPalette(name);
}

// The palettes are shared between documents, so they are pointed at whichever document's window
// becomes main.
void NorvDocManager::window_became_main() {
  palette_registry().setActiveDoc(this);
  sync_window_titles();
}

void NorvDocManager::window_became_key() { focus_canvas(); }

void NorvDocManager::focus_canvas() {
  if (ui_host) ui_host->focus_canvas();
}

// ---------------------------------------------------------------------------
// View menu rows
// ---------------------------------------------------------------------------

namespace {

// A switch of the whole application: flip the key, re-apply everywhere.
NorvCommandRow view_switch(std::string action, std::string_view key, bool fallback = false) {
  // The handler keeps the key as a string_view, so its characters must outlive the command table;
  // the constants in view_prefs do. The fallback must equal the default used by the key's reader:
  // with nothing stored and a fallback of true, the first flip stores false. A different fallback
  // would make the first toggle appear to do nothing.
  return {std::move(action),
          [key, fallback](NorvDocManager&, const NorvCommand&) {
            view_prefs::flip(key, fallback);
            NorvDocManager::apply_view_preferences_to_all_documents(false);
          },
          {}};
}

}  // namespace

void add_view_commands(NorvCommandTable& t) {
  namespace vp = view_prefs;
  t.add(view_switch("x_toggle_show_grid", vp::kShowGrid));
  t.add(view_switch("x_toggle_show_transparency", vp::kShowTransparency));
  t.add(view_switch("x_toggle_pixel_preview_live", vp::kPixelPreviewLive));
  t.add(view_switch("x_toggle_hide_guides", vp::kHideGuides));
  t.add(view_switch("x_toggle_hide_edges", vp::kHideEdges));
  t.add(view_switch("x_toggle_artboard", vp::kHideArtboard));
  t.add(view_switch("x_toggle_page_tiling", vp::kHidePageTiling));
  // Absent means on for these two: the first toggle turns them off.
  t.add(view_switch("x_toggle_smart_guides", vp::kSmartGuides, true));
  t.add(view_switch("x_toggle_snap_point", vp::kSnapPoint, true));
  // Not a view_switch row, because push_view_preferences() does not carry the snapping
  // configuration; only the snap functions pass it to the canvases.
  t.add({"x_toggle_snap_grid",
         [](NorvDocManager&, const NorvCommand&) {
           vp::flip(vp::kSnapGrid);
           NorvDocManager::apply_snap_preferences_to_all_documents();
         },
         {}});
  // Guide locking also has its own apply function, so a plain view_switch would store the flag
  // without updating any canvas.
  t.add({"x_toggle_lock_guides",
         [](NorvDocManager&, const NorvCommand&) {
           vp::flip(vp::kLockGuides);
           NorvDocManager::apply_lock_guides_to_all_documents();
         },
         {}});
  // This switch is a process variable and not a stored key, so it is inverted through its own
  // getter and setter instead of flip().
  t.add({"x_toggle_bounding_box",
         [](NorvDocManager&, const NorvCommand&) {
           vp::set_bounding_box_hidden(!vp::bounding_box_hidden());
           NorvDocManager::apply_view_preferences_to_all_documents(false);
         },
         {}});
  t.add({"x_set_display_performance",
         [](NorvDocManager&, const NorvCommand& c) {
           // The chosen mode travels in the command's represented text; without one there is
           // nothing to store.
           if (!c.represented) return;
           // The text is stored unchecked, and display_quality() reads an unknown mode as 1. If
           // the write fails the canvases are left alone, since they would only read the old mode
           // again.
           if (auto st = kb::Defaults::standard()->setString(vp::kDisplayPerformance, *c.represented); !st) return;
           NorvDocManager::apply_view_preferences_to_all_documents(false);
         },
         {}});
  // This row and the next set a fixed state instead of toggling, so choosing the active mode again
  // changes nothing.
  t.add({"x_view_wire_frame", [](NorvDocManager& m, const NorvCommand&) { m.set_wireframe(true); }, {}});
  t.add({"x_view_preview", [](NorvDocManager& m, const NorvCommand&) { m.set_wireframe(false); }, {}});
  t.add({"x_toggle_outline", [](NorvDocManager& m, const NorvCommand&) { m.x_toggle_outline(); }, {}});
  t.add({"x_view_rulers", [](NorvDocManager& m, const NorvCommand&) { m.x_view_rulers(); }, {}});
  t.add({"x_toggle_pixel_preview",
         [](NorvDocManager& m, const NorvCommand&) {
           LmPrefUIObj& prefs = LmPrefUIObj::shared();
           prefs.settings.pixel_preview = !prefs.settings.pixel_preview;
           prefs.save_pref();
           // Pixel preview follows this document at once (its title names
           // the view mode); the others when their preferences are applied.
           m.sync_window_titles();
           m.apply_view_preferences();
         },
         {}});
}

// ---------------------------------------------------------------------------
// Window menu rows: palettes by their registry names
// ---------------------------------------------------------------------------

void add_window_commands(NorvCommandTable& t) {
  for (const PaletteRow& r : kPaletteRows) {
    // Only rows marked as document toggles get a command here.
    if (!r.documentToggle()) continue;
    // Both handlers capture their own copy of the name, so they do not depend on the row's
    // storage.
    const std::string palette(r.name);
    t.add({std::string(r.action), [palette](NorvDocManager& m, const NorvCommand&) { m.toggle_palette(palette); },
           // A palette the registry cannot show yet stays greyed.
           [palette](const NorvDocManager& m, const NorvCommand& c) {
             if (!m.palette_registry().hasPalette(palette)) return NorvMenuValidation::off();
             return m.validate_menu_item(c);
           }});
  }
  t.add({"x_reset_palettes",
         [](NorvDocManager& m, const NorvCommand&) {
           // The palettes are bound to the invoking document before the reset confirmation is
           // requested.
           m.palette_registry().setActiveDoc(&m);
           m.palette_registry().confirmResetAllPalettes();
         },
         {}});
}

}  // namespace docmanager
