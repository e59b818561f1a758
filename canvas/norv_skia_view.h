#pragma once
// NorvSkiaView: the canvas of a document window, without any toolkit.
//
// It binds a vector scene (the master scene of a NorvSkiaModel, or a local
// scene parsed from SVG text in proto mode), keeps the camera that maps the
// document's world units to device pixels, records the document once into a
// picture and draws frames on request: page furniture, the document, the
// selection and tool chrome. Frames are drawn on the CPU into an ARGB32
// premultiplied surface that becomes the contents of the view's layer; the
// toolkit widget (canvas/view/) only shows that surface and forwards sizes,
// screens and events.
//
// Everything runs on the main thread. Timers and deferred work go through a
// kb::MainQueue and read time from a kb::Clock, so tests drive them by hand.
//
// The view's operations are split over several sources by concern:
//   view_state.cpp       construction, destruction, text bounds provider
//   render_backend.cpp   back end set-up, drawable size, resize and screens
//   document_binding.cpp loading text, binding the master scene, refresh
//   camera.cpp           camera, zoom and fit commands, ruler reports
//   display_options.cpp  display switches, pixel and recolour previews, ants
//   render_loop.cpp      render requests, retries, presentation, pictures
//   frame_composition.cpp one frame in scene mode
//   chrome_drawing.cpp   page furniture, grid, guides, selection chrome
//   live_previews.cpp    live move pictures and live metrics
//   selection_boxes.cpp  selection boxes and text boxes
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "canvas/canvas_ports.h"
#include "canvas/host_callbacks.h"
#include "canvas/input_events.h"
#include "canvas/webkit_compat_font_mgr.h"
#include "gfx/canvas.h"
#include "gfx/color_lookup_3d.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "scene/core/geometry.h"
#include "scene/core/scene.h"
#include "scene/text/text_editor.h"
#include "util/clock.h"
#include "util/main_queue.h"

namespace svgscene {
class HitIndex;
class SceneRenderer;
class TextEngine;
}  // namespace svgscene

namespace vectormodel {
class NorvSkiaModel;
}

namespace svgscene {
struct PaintRange;
struct TextPencilOptions;
struct TextPencilSlice;
struct TextFont;
struct TextChunk;
struct TextPathGeom;
struct TextPathBrackets;
struct TextPathOpts;
}  // namespace svgscene

// The tools', path editing's and text editing's state types: their folders
// own them, the view holds them (canvas/view_tool_states.h).
namespace canvas {
struct NorvViewToolStates;
struct RawSeg;
namespace tools {
class ScratchPreview;
struct GhostOutlineCache;
struct GhostOutlines;
struct ResizeState;
struct RotateState;
struct PivotState;
struct GradientState;
struct GradientFrame;
struct ScissorState;
struct OutlinePick;
struct GridSnap;
struct ShapeToolState;
struct StrokeCaptureState;
struct PenToolState;
struct DropState;
}  // namespace tools
namespace pathedit {
struct PathEditState;
}
namespace textedit {
struct TextEditState;
struct TextPathDrag;
struct TextPencilSettings;
struct TextPencilState;
}  // namespace textedit
}  // namespace canvas

namespace canvas {

namespace detail {
struct ViewAccess;  // tests reach the gesture fields that the tool code sets
}
class TileFrames;

// What the view needs to know of the window it sits in. The toolkit widget
// implements it; a view without a platform behaves as one without a window.
class CanvasPlatform {
 public:
  virtual ~CanvasPlatform() = default;
  virtual bool hasWindow() const = 0;
  // The window's occlusion state includes "visible".
  virtual bool windowVisible() const = 0;
  // The window's backing scale factor (device pixels per view point).
  virtual double windowBackingScale() const = 0;
  // A new frame is in the layer's contents.
  virtual void layerContentsChanged() = 0;

  // Input-side questions and requests; the defaults fit a view without a
  // toolkit (no pointer, no keys held, nothing shown).
  // The modifier flags held now, outside the event stream.
  virtual ModifierFlags currentModifierFlags() const { return 0; }
  // The pointer's location in view points, when known.
  virtual std::optional<svgscene::Point> currentMouseLocation() const { return std::nullopt; }
  virtual void setCursor(const CursorRef& /*cursor*/) {}
  virtual bool isFirstResponder() const { return true; }
  virtual void makeFirstResponder() {}
  // The window's keyboard focus is in a text view or text field.
  virtual bool firstResponderIsTextView() const { return false; }
  virtual void popUpContextMenu(const MenuModel& /*menu*/, svgscene::Point /*viewPoint*/) {}
  // Sends a menu action along the responder chain (no target); true when
  // something took it. `argument` is the represented object, `title` the
  // title of the item the action came from (both may be empty).
  virtual bool sendAction(std::string_view /*action*/, std::string_view /*argument*/, std::string_view /*title*/) {
    return false;
  }
  // The general clipboard; none means an empty clipboard.
  virtual const ClipboardPort* clipboard() const { return nullptr; }
  // Puts plain text on the general clipboard (replacing what it held).
  virtual void setClipboardText(const std::string& /*text*/) {}
};

// The layer of the CPU back end: the last presented frame, shown scaled
// down by its contents scale.
struct CpuLayer {
  bool opaque = true;
  std::uint32_t background = 0xFFFFFFFF;
  double contentsScale = 1;
  std::shared_ptr<gfx::Surface> contents;  // the presented frame
  std::uint64_t presentedFrames = 0;
};

// The proto-mode display-only document: parsed into a scene of its own and
// drawn without chrome, sized like a standalone SVG image.
struct DomDocument;

class NorvSkiaView {
 public:
  // `width` and `height`: the view's bounds in view points. Without a queue
  // or clock the process's main queue and the system clock serve.
  NorvSkiaView(double width, double height, std::shared_ptr<kb::MainQueue> queue = nullptr,
               std::shared_ptr<kb::Clock> clock = nullptr);
  ~NorvSkiaView();
  NorvSkiaView(const NorvSkiaView&) = delete;
  NorvSkiaView& operator=(const NorvSkiaView&) = delete;

  // The callbacks of the host; empty ones are skipped.
  HostCallbacks callbacks;

  // ---------------------------------------------------------------------
  // State and lifecycle
  // ---------------------------------------------------------------------
  bool hasDocument() const;
  bool isFlipped() const { return true; }
  bool acceptsFirstResponder() const { return true; }
  bool wantsUpdateLayer() const { return true; }
  void setPlatform(CanvasPlatform* platform);
  double boundsWidth() const { return boundsW_; }
  double boundsHeight() const { return boundsH_; }

  // ---------------------------------------------------------------------
  // Render back end (the CPU raster back end only)
  // ---------------------------------------------------------------------
  void setupRenderBackend();
  bool setupMetal();
  void setupCPURaster();
  void teardownRenderBackend();
  void rasterBackendDidChange();
  std::string renderBackendName() const;
  double backingScale() const;
  void updateDrawableSize();
  void applyPhotoEDRToLayer();
  void photoEDRConditionsChanged();
  double photoEDRHeadroom() const { return photoEDRActive_ ? photoEDRHeadroomRequested_ : 1.0; }
  bool photoEDRActive() const { return photoEDRActive_; }
  void setFrameSize(double width, double height);
  void viewWillStartLiveResize();
  void viewDidEndLiveResize();
  void viewDidMoveToWindow();
  void viewDidChangeBackingProperties();
  void viewDidChangeEffectiveAppearance();
  void norvCanvasMayBeStale();
  void norvSystemColorsDidChange();
  void setSceneMode(bool on);
  bool sceneMode() const { return sceneMode_; }
  const CpuLayer* cpuLayer() const { return cpuLayer_.get(); }
  double drawableWidth() const { return drawableW_; }
  double drawableHeight() const { return drawableH_; }
  const std::shared_ptr<norvfont::WebKitCompatFontMgr>& fontMgr() const { return fontMgr_; }

  // ---------------------------------------------------------------------
  // Document binding and refresh
  // ---------------------------------------------------------------------
  void loadSVGString(const std::optional<std::string>& text);
  void buildDOMFrom(std::string_view normalized);
  void buildSceneFrom(std::string_view normalized);
  void computePageRectFromRoot(const svgscene::Node& root);
  void bindMasterScene();
  bool ensureBoundToActiveScene();
  bool isSkiaMaster() const { return masterModel_ != nullptr; }
  void fireMasterCommit();
  void masterSceneMutated();
  void refreshAfterExternalPreview() { refreshAfterExternalPreviewPresentNow(false); }
  void refreshAfterExternalPreviewNow() { refreshAfterExternalPreviewPresentNow(true); }
  void refreshAfterExternalPreviewPresentNow(bool presentNow);
  void setMasterModel(std::shared_ptr<vectormodel::NorvSkiaModel> model) { masterModel_ = std::move(model); }
  // Sets one attribute on every selected object as one undoable step and, in
  // the mirror mode, writes it back (onNativeSetAttr) keyed by
  // "data-norv-nid", expecting the other editor's next answer to carry it.
  void applyNativeSetAttr(const std::string& name, const std::string& domValue, const std::string& jsValue);
  // Checks the last reloaded text against the expected signatures (logs only).
  void verifyChecksum();
  bool checksumPending() const { return checksumPending_; }
  // Lets go of the master scene before the model replaces it: an open
  // preview is rolled back and the observers leave while the scene is still
  // there. bindMasterScene binds the new one.
  void releaseMasterScene();
  const std::shared_ptr<vectormodel::NorvSkiaModel>& masterModel() const { return masterModel_; }
  void setDocumentBaseDir(std::optional<std::string> dir) { documentBaseDir_ = std::move(dir); }
  const std::optional<std::string>& documentBaseDir() const { return documentBaseDir_; }
  svgscene::Scene* boundScene() const { return scene_; }
  svgscene::SceneRenderer* renderer() const { return renderer_.get(); }
  svgscene::HitIndex* hitIndex() const { return hit_.get(); }
  svgscene::UndoObserver* repaintObserver() const { return masterRepaint_.get(); }
  // An observer that counts the scene's change notifications (the repaint
  // observer is one); they may come from the thread that commits.
  class SceneChangeCounter : public svgscene::UndoObserver {
   public:
    void onSceneChanged(const svgscene::Change&, int, const svgscene::TouchedIds& touched) override {
      note(touched);
    }
    void note(const svgscene::TouchedIds& touched) {
      count.fetch_add(1, std::memory_order_relaxed);
      std::lock_guard guard(touchedLock_);
      if (recording_) touched_.insert(touched.begin(), touched.end());
    }
    // Gathers the ids the changes touch from now on, until the next call.
    void recordTouched(bool on) {
      std::lock_guard guard(touchedLock_);
      recording_ = on;
      touched_.clear();
    }
    svgscene::TouchedIds touchedSoFar() const {
      std::lock_guard guard(touchedLock_);
      return touched_;
    }
    std::atomic<std::uint64_t> count{0};

   private:
    mutable std::mutex touchedLock_;
    bool recording_ = false;
    svgscene::TouchedIds touched_;
  };
  const std::vector<std::uint64_t>& selection() const { return selection_; }
  svgscene::Rect pageRect() const { return {wx_, wy_, wx_ + ww_, wy_ + wh_}; }
  double pageX() const { return wx_; }
  double pageY() const { return wy_; }
  double pageWidth() const { return ww_; }
  double pageHeight() const { return wh_; }
  double docWidth() const { return docW_; }
  double docHeight() const { return docH_; }
  // The selection as "data-norv-nid" texts, set by the host without an echo.
  void setSelectionByNids(const std::vector<std::string>& nids);
  // Reports the selection to the host unless it equals the last report.
  void emitSelectionChanged();

  // ---------------------------------------------------------------------
  // Camera, zoom and navigation
  // ---------------------------------------------------------------------
  svgscene::Mat3 cameraMatrix() const;
  svgscene::Point worldFromView(svgscene::Point v) const;
  svgscene::Point contentPointFromViewPoint(svgscene::Point v) const { return worldFromView(v); }
  void setZoom(double zoom, svgscene::Point pan);
  void panByViewDelta(svgscene::Point delta);
  void resetView() { fitPage(); }
  void fitPage();
  void fitSelection();
  void zoomToWorldRect(const svgscene::Rect& r);
  void setZoomAnchored(double zoom, svgscene::Point world, svgscene::Point view);
  void zoomActualSize();
  void zoomInStep();
  void zoomOutStep();
  void zoomToolClickOut(bool out);
  void zoomToolClickOut(bool out, svgscene::Point view);
  void zoomAroundView(svgscene::Point view, double factor);
  double zoomPercent() const;
  void setZoomPercent(double percent);
  double fitPointsPerUnit() const;
  svgscene::Point viewCentrePoint() const { return {boundsW_ / 2, boundsH_ / 2}; }
  void notifyCameraChanged();
  bool rulerZoom(double* zoom, double* originX, double* originY) const;
  bool navigatorPageRect(svgscene::Rect* page, svgscene::Rect* visible, double* pointsPerUnit) const;
  double zoom() const { return zoom_; }
  svgscene::Point pan() const { return pan_; }

  // ---------------------------------------------------------------------
  // Display options and previews
  // ---------------------------------------------------------------------
  void setArtboardHidden(bool v);
  void setGridVisible(bool v);
  void setPageTilingHidden(bool v);
  void setTransparencyVisible(bool v);
  void setBoundingBoxHidden(bool v);
  void setGuidesHidden(bool v);
  void setSelectionEdgesHidden(bool v);
  void setGridConfigStep(double step, std::int32_t subdivX, std::int32_t subdivY, bool originMargin, double margin);
  void setPageMargin(double margin);
  void setWireframe(bool v);
  void setDisplayQuality(std::int64_t level);
  void applyDisplayQualityToRenderer();
  bool setRecolorPreviewHue(double hue, double saturation, double brightness);
  void clearRecolorPreview();
  void setPixelPreview(bool v);
  // The colour-lookup preview: the page and the document are shown through
  // the lookup table of a .cube or .3dl file (.3dl when the extension is
  // "3dl" in any case). Enabled with a path, the file is read (unless that
  // table is loaded already); false with the reason in `error` when it
  // cannot be read or parsed, the preview then off. Disabled, the table
  // stays loaded for the next time; an empty path forgets it.
  bool setLUTPreviewPath(const std::optional<std::string>& path, bool enabled, std::string* error = nullptr);
  bool lutPreviewOn() const { return lutPreviewOn_; }
  const std::optional<std::string>& lutPreviewPath() const { return lutPreviewPath_; }
  // How many times a lookup file was read (tests).
  std::int64_t lutPreviewReads() const { return lutPreviewReads_; }
  void setPixelPreviewLiveRaster(bool v) { pixelPreviewLive_ = v; }
  void ensurePixelPreviewImage();
  void setSmartGuides(bool v);
  void setSnapToPoint(bool v);
  void setRealtimeZoom(bool v) { realtimeZoomPref_ = v; }
  void setGuidesLocked(bool v) { guidesLocked_ = v; }
  bool guidesLocked() const { return guidesLocked_; }
  bool antsActive() const;
  float antsPhaseForCycle(double cycle) const;
  void updateAntsTimer();
  bool antsTimerRunning() const { return antsTimer_.valid() && !antsTimer_.cancelled(); }
  bool guideHitAtView(svgscene::Point view, std::string* id, std::string* kind, double* coord) const;
  bool cropStraightenPreviewActive() const { return false; }  // the raster crop tool is not on this canvas
  // Current settings, for the host's menus and for tests.
  bool gridVisible() const { return showGrid_; }
  double gridStep() const { return gridStep_; }
  std::int32_t gridSubdivX() const { return gridSubdivX_; }
  std::int32_t gridSubdivY() const { return gridSubdivY_; }
  bool gridOriginMargin() const { return gridOriginMargin_; }
  double gridMargin() const { return gridMargin_; }
  double pageMargin() const { return pageMargin_; }
  std::int64_t displayQuality() const { return displayQuality_; }
  bool wireframe() const { return wireframe_; }
  bool pixelPreview() const { return pixelPreview_; }

  // ---------------------------------------------------------------------
  // Render loop and presentation
  // ---------------------------------------------------------------------
  void setNeedsRender();
  void renderNow();
  void renderFrameDropped();
  void renderFramePresented();
  bool canPresentFrame() const;
  std::shared_ptr<gfx::Surface> acquireFrameSurface(int width, int height);
  void presentFrameSurface(std::shared_ptr<gfx::Surface>& surface);
  void presentCPUFrame(const std::shared_ptr<gfx::Surface>& surface);
  void renderDOM();
  bool ensureCache();
  double nonScalingStrokeUnit() const;
  void ensureDocPicture();
  std::int64_t unsupportedElementCount() const { return unsupportedCount_; }
  void teEmitSelChangeIfNeeded();
  void x_zoom_in() { zoomInStep(); }
  void x_zoom_out() { zoomOutStep(); }
  void x_zoom_fit() { fitPage(); }
  void x_actual_size() { zoomActualSize(); }
  // The menu enables the zoom actions only in scene mode with a bound scene.
  bool zoomActionsEnabled() const { return sceneMode_ && scene_ != nullptr; }
  std::uint64_t docPictureEpoch() const { return docPictureEpoch_; }
  const gfx::PicturePtr& docPicture() const { return docPicture_; }
  bool renderScheduled() const { return renderScheduled_; }
  double renderRetryDelay() const { return renderRetryDelay_; }
  std::int32_t renderRetryCount() const { return renderRetryCount_; }
  bool renderRetryArmed() const { return renderRetryArmed_; }
  // Frames drawn and how many of them drew the document content afresh
  // (the rest reused the raster of the previous frame's content).
  std::uint64_t framesDrawn() const { return framesDrawn_; }
  std::uint64_t contentRasterizations() const { return contentRasterizations_; }
  // Frames whose content was redrawn only in part (tool previews).
  std::uint64_t partialRedraws() const { return partialRedraws_; }
  // The world ink boxes of the elements painted with a paint server (a
  // gradient), those of the servers that inherit from it included; nullopt
  // when they cannot be told (a style sheet, a `use`, a filter, text).
  std::optional<std::vector<svgscene::Rect>> paintServerUserBoxes(std::uint64_t server,
                                                                   std::vector<std::uint64_t>* users = nullptr) const;
  // The first paint position of `nids` when what is drawn before it does not
  // depend on them: none inside a group with opacity, a filter, a mask, a
  // clip or a blend mode, each found in the renderer's paint order.
  std::optional<std::int32_t> paintStartBelow(const std::vector<std::uint64_t>& nids);
  // A bound on the ink of an element and its content in world units: its
  // geometry grown by its widest stroke reach; nullopt when something draws
  // past that (filters, markers, text, images) or elsewhere (definitions).
  std::optional<svgscene::Rect> elementInkWorldBox(std::uint64_t nid) const;

  // ---------------------------------------------------------------------
  // Scene frame composition and chrome
  // ---------------------------------------------------------------------
  void renderSceneIncremental(const svgscene::Rect& dirty);
  void presentFromCache() { renderSceneIncremental(svgscene::Rect{}); }
  double measureIncremental(const svgscene::Rect& world, const svgscene::Mat3& M);
  void drawChrome(gfx::Canvas* canvas);
  void drawSelectionEdges(gfx::Canvas* canvas);
  void drawTextBaselines(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawTransparencyChecker(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawGrid(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawPageShadow(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawPageBorder(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawPageMargin(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawGuides(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawPixelGrid(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawGhost(gfx::Canvas* canvas);
  // Whether the last selection-edge pass drew boxes (more than 400 elements).
  bool selectionEdgesAsBoxes() const { return selEdgeBoxes_; }

  // ---------------------------------------------------------------------
  // Tool state the frame reads
  // ---------------------------------------------------------------------
  const std::string& activeTool() const { return activeTool_; }
  bool toolIsCreation() const;
  bool toolIsDirectSelect() const;
  bool toolIsScissor() const { return activeTool_ == "scissor"; }
  bool toolIsXform() const;
  bool toolIsGradient() const { return activeTool_ == "gradienttool"; }
  bool photoPlacementActive() const { return false; }
  // There is no GPU context, so the GPU raster self-test never passes and
  // photo compositing runs on CPU tiles.
  void* photoGPUContext() const { return nullptr; }

  // ---------------------------------------------------------------------
  // Live previews and metrics
  // ---------------------------------------------------------------------
  bool selectionIsAllImages() const;
  bool moveDragIsLive() const { return holdLiveArmed_ || selectionIsAllImages(); }
  bool liveMoveInFlight() const { return dragMoved_ && !moveSelPics_.empty(); }
  bool liveResizeInFlight() const;
  svgscene::Rect liveInfoGestureBox() const;
  void publishLiveInfoBox(const svgscene::Rect& box, double angle, bool hasAngle);
  void endLiveInfo();
  void ensureMovePreviewPictures();
  void clearMovePreviewPictures();

  // ---------------------------------------------------------------------
  // Selection and text boxes
  // ---------------------------------------------------------------------
  svgscene::Rect selectionWorldBBox();
  svgscene::Rect selectionWorldInkBBox();
  svgscene::Rect selectionCageBoxWorld();
  svgscene::Rect liveInfoMoveInkBox();
  bool textLocalBoxFor(const svgscene::Node& node, svgscene::Rect& box);
  // The text element under a world point (its box grown by 3 local units),
  // the last in document order; 0 when none.
  std::uint64_t textHitAtWorld(svgscene::Point world);
  // The area-text frame whose text is gone, under a world point; 0 when none.
  std::uint64_t orphanAreaFrameHitAtWorld(svgscene::Point world);
  // Appends the visible text elements whose world box meets the rectangle.
  void appendTextNodesInWorldRect(const svgscene::Rect& rect, std::vector<std::uint64_t>& into);

  // ---------------------------------------------------------------------
  // Tools and input dispatch
  // ---------------------------------------------------------------------
  // Makes a tool current; nil ("" or none) means "select".
  void setActiveTool(const std::optional<std::string>& tool);
  void mouseDown(const MouseEvent& event);
  void mouseDragged(const MouseEvent& event);
  void mouseUp(const MouseEvent& event);
  void mouseMoved(const MouseEvent& event);
  void mouseExited(const MouseEvent& event);
  void rightMouseDown(const MouseEvent& event);
  void otherMouseDown(const MouseEvent& event);
  void otherMouseDragged(const MouseEvent& event);
  void otherMouseUp(const MouseEvent& event);
  void scrollWheel(const WheelEvent& event);
  void magnifyWithEvent(const MagnifyEvent& event);
  // Keys: true when the canvas took the chord (it sees chords before the
  // menus). keyDown and keyUp take what the menus did not.
  bool performKeyEquivalent(const KeyEvent& event);
  void keyDown(const KeyEvent& event);
  void keyUp(const KeyEvent& event);
  void flagsChanged(ModifierFlags flags);
  void cursorUpdate(const MouseEvent& event);
  bool resignFirstResponder();

  // ---------------------------------------------------------------------
  // Selection picking, grips and moves
  // ---------------------------------------------------------------------
  // 0 no grip, 1 resize grip, 2 rotate zone; `dir` gets the grip name.
  int gripHitAtView(svgscene::Point view, std::string* dir);
  bool selCageGripsVisible() const;
  bool selCenterGripHitAtView(svgscene::Point view);
  bool selectPressWouldGrabAtWorld(svgscene::Point world);
  bool cycleSelectBehindAtWorld(svgscene::Point world, std::uint64_t anchor);
  void commitMove();
  void commitDuplicateMove();
  // Clones the selection in place in one step; `transformFn` gets the source
  // element, its parent's node id and its transform text, and returns the
  // clone's transform text (empty: unchanged).
  bool commitCloneSelectionWithLabel(
      const std::optional<std::string>& label,
      const std::function<std::string(const svgscene::Node&, std::uint64_t, const std::string&)>& transformFn);
  // Linked elements: the frame of an area text (or the text of a frame) and
  // the path of a text on a path; 0 when none.
  std::uint64_t areaTextPartner(std::uint64_t id) const;
  std::uint64_t textPathTarget(std::uint64_t id) const;
  std::vector<std::pair<std::uint64_t, std::string>> areaExpandedOrigTransforms() const;

  // ---------------------------------------------------------------------
  // Transform gestures and tools, gradient tool, scissors (canvas/tools/)
  // ---------------------------------------------------------------------
  // Places the transform tools' pivot; ignored unless both are finite.
  void placeXformPivotAtWorld(double x, double y);
  svgscene::Mat3 gestureGhostMatrixWorld() const;
  svgscene::Point gestureGhostPivotWorld();
  void drawTransformGhost(gfx::Canvas* canvas);
  // The selection's ghost outlines in world units, kept between frames: the
  // transform ghost's, or with `moving` the move ghost's.
  const tools::GhostOutlines& ghostOutlines(bool moving = false);
  void drawPivotMarker(gfx::Canvas* canvas, svgscene::Point world);
  void drawGradientChrome(gfx::Canvas* canvas);
  void drawScissorHover(gfx::Canvas* canvas);
  bool scissorLockActive();
  void clearScissorLock();
  void clearScissorHover();
  // The world box of a node's subtree: shapes through their transforms,
  // measured texts; empty for a missing node.
  svgscene::Rect worldBBoxForNode(std::uint64_t id);
  const tools::ResizeState& resizeState() const { return resize_; }
  const tools::RotateState& rotateState() const { return rotate_; }
  const tools::PivotState& xformState() const { return xform_; }
  const tools::GradientState& gradientState() const { return grad_; }
  const tools::ScissorState& scissorState() const { return scissor_; }
  bool previewEngaged() const;
  std::uint64_t isolationGroup() const { return isolationGroup_; }
  svgscene::Point ghostDelta() const { return ghostDelta_; }
  bool leftMouseDown() const { return leftMouseDown_; }

  // ---------------------------------------------------------------------
  // Holding to go live
  // ---------------------------------------------------------------------
  void armHoldLiveMove();
  void armHoldLiveResize();
  void holdLiveMoveFired();
  void holdLiveResizeFired();
  void invalidateHoldLiveTimer();
  void cancelHoldLiveMove();
  bool resizeDragIsLive() const;

  // ---------------------------------------------------------------------
  // Smart guides and point snapping
  // ---------------------------------------------------------------------
  void sgPrepare();
  void sgApplySnap();
  void drawSmartGuides(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void spPrepare();
  void spApplySnap();
  void drawPointSnap(gfx::Canvas* canvas, const svgscene::Mat3& M);
  bool measureSnapWorld(svgscene::Point world, svgscene::Point* snapped);
  bool pivotSnapWorld(svgscene::Point world, svgscene::Point* snapped);
  void setSnapConfigEnabled(bool enabled, double step, double origin);
  bool sgHasGuideX() const { return sgHasGuideX_; }
  bool sgHasGuideY() const { return sgHasGuideY_; }
  double sgGuideX() const { return sgGuideX_; }
  double sgGuideY() const { return sgGuideY_; }
  bool spHasHit() const { return spHasHit_; }
  svgscene::Point spHit() const { return spHit_; }
  const std::vector<svgscene::Point>& spSelPts() const { return spSelPts_; }
  const std::vector<svgscene::Point>& spCandidates() const { return spCand_; }

  // ---------------------------------------------------------------------
  // Cursors and temporary tool holds
  // ---------------------------------------------------------------------
  CursorRef desiredCursorAtView(svgscene::Point view, ModifierFlags flags);
  void norvApplyCursorAtView(svgscene::Point view, ModifierFlags flags);
  void norvApplyCursorNow();
  const CursorRef& currentCursor() const { return currentCursor_; }
  std::string norvLastArrowTool() const;
  std::string norvGuestArrowForOrig(const std::string& orig) const;
  std::string norvTempToolForOwner(int owner, const std::string& orig) const;
  static int norvDesiredHoldOwnerForFlags(ModifierFlags flags, const std::string& orig);
  void norvTempHoldEngage(int owner);
  void norvTempHoldHandover(int owner);
  void norvTempHoldRestore();
  void norvReconcileTempHold(ModifierFlags flags);
  int tempOwner() const { return tempOwner_; }

  // ---------------------------------------------------------------------
  // Shape, line and measure tools (canvas/tools/shape_tools.cpp)
  // ---------------------------------------------------------------------
  void updateCreateBoxToWorld(svgscene::Point world, bool shift, bool alt);
  void drawCreatePreview(gfx::Canvas* canvas);
  void drawMeasureOverlay(gfx::Canvas* canvas);
  // Selects a created element by its "data-norv-nid" (now, or once the
  // scene has it).
  void selectCreatedNid(const std::string& nid);
  const tools::ShapeToolState& shapeTool() const { return shape_; }

  // ---------------------------------------------------------------------
  // Pencil, spray and eraser capture (canvas/tools/stroke_capture.cpp)
  // ---------------------------------------------------------------------
  void setSprayBrushWidth(double width);
  void setEraserBrushWidth(double width);
  void refreshBrushChromeIfActive();
  double effectiveBrushDiameterForTool(const std::string& tool) const;
  double brushRingCursorPointsForTool(const std::string& tool) const;
  void startSprayEmitTimer();
  void stopSprayEmitTimer();
  void sprayEmitTick();
  void drawEraserBrushCursor(gfx::Canvas* canvas);
  const tools::StrokeCaptureState& strokeCapture() const { return stroke_; }

  // ---------------------------------------------------------------------
  // Drops (canvas/tools/drops.cpp)
  // ---------------------------------------------------------------------
  std::vector<std::string> acceptableDropURLs(const DragInfo& drag) const;
  std::optional<std::string> swatchIdFromDrag(const DragInfo& drag) const;
  bool swatchDropTargetAt(svgscene::Point view, std::uint64_t* node, std::string* nid) const;
  DragOperation swatchDragOperation(const DragInfo& drag, const std::string& swatch);
  void clearSwatchDropTarget();
  DragOperation draggingEntered(const DragInfo& drag);
  DragOperation draggingUpdated(const DragInfo& drag);
  void draggingExited();
  void draggingEnded();
  bool performDragOperation(const DragInfo& drag);
  void drawSwatchDropTarget(gfx::Canvas* canvas);
  const tools::DropState& dropState() const { return drop_; }

  // ---------------------------------------------------------------------
  // Pen tool (canvas/tools/pen_tool.cpp)
  // ---------------------------------------------------------------------
  std::optional<std::string> penSerializeClosed(bool closed) const;
  void penFinalizeClosed(bool closed, bool select);
  bool penWouldCloseAtView(svgscene::Point view);
  void drawPenPreview(gfx::Canvas* canvas);
  const tools::PenToolState& penTool() const { return pen_; }

  // ---------------------------------------------------------------------
  // Navigation
  // ---------------------------------------------------------------------
  void beginZoomToolPressAtView(svgscene::Point view, svgscene::Point world);
  bool spacePanning() const { return spacePanning_; }

  // ---------------------------------------------------------------------
  // Path edit (canvas/pathedit/): anchors and handles of a path, its
  // companions, a brush stroke's spine; the anchor commands and tools; the
  // point transforms of the transform tools; the path-edit chrome.
  // ---------------------------------------------------------------------
  bool pathEditOn() const { return pathEdit_; }
  std::uint64_t pathEditNode() const { return pathEditNode_; }
  const pathedit::PathEditState& pathEditState() const { return pe_; }
  bool pathEditDragging() const { return peDragging_; }
  bool pathEditMoveAllArmed() const { return peMoveAll_; }
  bool pathEditMarqueeRunning() const { return peMarquee_; }
  bool penConvertRunning() const { return penConvert_; }
  // Entering and leaving, companions and the anchor selection.
  void enterPathEditNode(std::uint64_t node);
  bool dsEnterPathEditArmingMoveOnLeaf(std::uint64_t leaf, svgscene::Point world, svgscene::Point view);
  std::uint64_t convertLeafToPathStylePreserving(std::uint64_t leaf);
  std::uint64_t peEditableLeafToPath(std::uint64_t node);
  std::vector<std::uint64_t> peEditableLeavesInWorldRect(const svgscene::Rect& rect);
  bool peAddCompanionNode(std::uint64_t node);
  bool pePromoteCompanionNode(std::uint64_t node);
  std::int64_t peSelectedPointTotal() const;
  bool peHandlesVisible() const { return peSelectedPointTotal() < 2; }
  void peAnchorPressSelect(std::int32_t seg, bool shift);
  bool peSelectAllAnchorsOfNode(std::uint64_t node, bool exclusive);
  void peSelectAnchorsInWorldRect(const svgscene::Rect& rect, bool additive);
  void updatePathEditMarquee();
  std::int32_t peAnchorOrdinalOfSeg(std::int32_t seg) const;
  void peSelectAnchorOrdinal(std::int32_t ordinal);
  void exitPathEdit();
  void exitPathEditReselect(bool reselect);
  bool pathEditActive() const;
  std::int64_t pathEditSelectedCount() const;
  std::uint64_t findMasterElementById(const std::string& id) const;
  // Gestures and write-back.
  bool peGripHitAtView(svgscene::Point view, std::int32_t* seg = nullptr, bool* ctrl = nullptr,
                       std::int32_t* num = nullptr);
  bool peCompanionAnchorHitAtView(svgscene::Point view, std::uint64_t* node, std::int32_t* seg);
  bool peMoveGripLocal(svgscene::Point* out);
  bool peMoveGripHitAtView(svgscene::Point view);
  void peSeedAnchorDragSeg(std::int32_t seg, svgscene::Point world);
  void applyPathEditDraftDx(double dx, double dy, bool shift, bool alt, bool cmd);
  svgscene::Point peMoveAllSnappedDeltaTo(svgscene::Point world, ModifierFlags mods);
  void commitPathEdit();
  bool peCtrlHandleRetracts(std::int32_t seg, std::int32_t num);
  void commitMasterPathD(const std::string& d, const std::string& label);
  bool peSetEditedD(const std::string& d, svgscene::Transaction& tx);
  void writeBackPathOpSegs(const std::vector<std::int32_t>& segs, const std::string& op, double num1, double num2);
  void writeBackPathEditSegs(const std::vector<std::int32_t>& segs, std::int32_t ctrlNum, bool ctrl, double dx,
                             double dy, bool linked, const std::string& label);
  void rebuildPEGripsFrom(const std::vector<RawSeg>& segs);
  // Commands.
  bool filletSelectedCornersRadius(double radius);
  bool smoothSelectedAnchors();
  bool pathEditSetSegType(int type);
  bool pathEditCloneSelectedNodes();
  bool pathEditDeleteSelectedNodes();
  void deletePathEditNodesBreakingClosed(bool breakClosed);
  void deletePathEditNodes() { deletePathEditNodesBreakingClosed(true); }
  bool pathEditMoveSelectedPointsDx(double dx, double dy);
  bool pathEditAverageSelectedPoints(const std::string& axis);
  bool pathEditOpenCloseSubpath();
  std::int32_t pathEditReorientTargetSeg();
  bool pathEditReorientSubpath();
  bool pathEditJoinSelectedAnchors();
  bool pathEditSetSelectedAnchorX(double x, double y);
  struct AnchorInfo {
    std::int64_t count = 0;
    double x = 0, y = 0;
  };
  AnchorInfo pathEditSelectedAnchorInfo();
  void addNodeAtWorld(svgscene::Point world);
  void nudgeSelectedNodes(double dx, double dy);
  // The anchor conversion and the anchor tools.
  bool penConvertTargetAtView(svgscene::Point view, svgscene::Point world, std::uint64_t* node = nullptr,
                              std::int32_t* seg = nullptr);
  bool penConvertAnchorPressAtView(svgscene::Point view, svgscene::Point world);
  void updatePenConvertDragToWorld(svgscene::Point world, bool shift);
  void finishPenConvertDrag();
  void anchorFlyoutClickAtWorld(svgscene::Point world, const std::string& mode);
  std::int32_t peNearestAnchorSeg(svgscene::Point world);
  // Brush spines.
  void enterSpineEditGroup(std::uint64_t group);
  bool peRestampSpineD(const std::string& d, svgscene::Transaction& tx);
  // Point transforms of the selected anchors.
  bool xformPointsAvailable() const;
  svgscene::Rect peSelectedPointsWorldBBox() const;
  void beginXformPoints();
  void applyXformPointsPreview();
  void cancelXformPointsPreview();
  void commitXformPoints();
  static std::string rawSegsNormalizedD(const std::vector<RawSeg>& segs);
  // The chrome.
  void drawPathEdit(gfx::Canvas* canvas);

  // ---------------------------------------------------------------------
  // In-place text editing (canvas/text/): the session on one text element,
  // its metrics and caret, keys and clipboard, the input method, styles,
  // the creation tools and text-on-path brackets, area-text commands,
  // threads and the text pencil.
  // ---------------------------------------------------------------------
  bool textEditOn() const { return textEdit_; }
  std::uint64_t textEditNode() const;
  const textedit::TextEditState& textEditState() const { return te_; }
  svgscene::TextEditor* textEditor();
  // Session.
  void enterTextEditNode(std::uint64_t node, svgscene::Point world, bool hasPoint);
  void exitTextEdit();
  void commitTextEditAndSwitchToSelect();
  void endTextEditSession();
  std::optional<std::string> teNodeNidString() const;
  std::optional<std::string> textEditTargetNid() const { return teNodeNidString(); }
  void teSealBurstBeforeAttrEdit();
  void afterTextCaretMove();
  void afterTextContentEdit();
  void teAfterTextChanged() { teAfterTextChangedResync(false); }
  void teAfterTextChangedResync(bool reload);
  void textEditWriteBack();
  void startCaretBlink();
  void stopCaretBlink();
  void caretBlinkTick();
  bool caretVisible() const;
  // Metrics.
  void resolveTextFontFor(std::uint64_t node, svgscene::TextFont& font, int& anchor);
  void rebuildTextMetrics();
  void rebuildPointLineMetrics();
  void rebuildTextPathMetrics();
  bool textPathRunFor(std::uint64_t text, const svgscene::Node** tp, svgscene::TextPathGeom& geom,
                      svgscene::TextChunk& chunk, svgscene::TextPathOpts& opts, std::string& content,
                      svgscene::TextFont& font);
  const svgscene::TextMetrics* teFocusLineMetrics() const;
  double teFocusLineBaselineY() const;
  double teFocusCaretLocalX() const;
  bool teCaretLocalX(double* out, std::uint64_t grapheme);
  std::uint64_t teHitToCaretAtLocal(svgscene::Point local);
  std::int64_t caretJSIndex() const;
  std::int64_t utf16IndexForGrapheme(std::uint64_t grapheme) const;
  // Keys, selection and clipboard.
  bool handleTextEditKeyDown(const KeyEvent& ev);
  // Whether a chord belongs to the running session rather than to the
  // menus: every key without Command or Control, and the session's Command
  // chords (never undo or redo).
  bool textEditTakesShortcut(const KeyEvent& ev) const;
  void selectWordAtGrapheme(std::uint64_t grapheme, svgscene::Point local);
  bool teGraphemeUnderLocal(svgscene::Point local, std::uint64_t caret, std::uint64_t* out);
  void selectParagraphAtGrapheme(std::uint64_t grapheme);
  std::optional<std::string> teSelectedString() const;
  std::optional<std::string> textEditSampleText() const;
  bool teClipboardCopyCut(bool cut);
  bool teClipboardPaste();
  // The input method (ranges in UTF-16 units of the edited text).
  struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
  };
  static constexpr std::int64_t kNotFound = INT64_MAX;
  void insertText(const std::string& text, TextRange replacement = {kNotFound, 0});
  void setMarkedText(const std::string& text, TextRange selected, TextRange replacement = {kNotFound, 0});
  void unmarkText() { commitPendingMarkedText(); }
  bool hasMarkedText() const;
  TextRange markedRange() const;
  TextRange selectedRange() const;
  std::optional<std::string> attributedSubstringForProposedRange(TextRange range, TextRange* actual) const;
  // The caret rectangle for the input method's candidate window, in view
  // points (the toolkit maps it to the screen).
  svgscene::Rect firstRectForCharacterRange(TextRange range, TextRange* actual);
  std::int64_t characterIndexForPoint(svgscene::Point) const { return kNotFound; }
  void doCommandBySelector(const std::string& command);
  void commitPendingMarkedText();
  void teDiscardMarkedViewState();
  std::string teCommittedString() const;
  double teLocalXForCharIndex(std::int64_t index);
  // Drawing.
  void drawTextEdit(gfx::Canvas* canvas);
  void drawMarkedText(gfx::Canvas* canvas, const svgscene::Mat3& M);
  std::uint32_t textSelectionColor() const;
  std::uint32_t teResolvedFillColor() const;
  // The accent colour the selection is drawn in (the toolkit sets it from
  // its palette); 0 until set.
  void setTextAccentColor(std::uint32_t argb) { textAccentColor_ = argb; }
  // Styles while editing.
  bool textEditHasCharRange() const;
  std::map<std::string, std::string> textEditCharStyleReport() const;
  bool textEditApplyCharStyle(const std::map<std::string, std::string>& style);
  bool textEditPreviewCharStyle(const std::map<std::string, std::string>& style);
  void textEditClearCharStylePreview();
  void teRefreshAfterCharStylePreview();
  std::map<std::string, std::string> textEditParaStyleReport() const;
  bool textEditApplyParaStyle(const std::map<std::string, std::string>& style);
  bool textEditChangeCase(const std::string& mode);
  // Creation and area measuring.
  void textToolCreatePointAt(svgscene::Point world);
  void textToolCreateAreaFrom(svgscene::Point from, svgscene::Point to, bool paragraphEngine);
  svgscene::TextEditor::AreaMeasure areaMeasureFn();
  std::uint64_t areaBoxAtWorld(svgscene::Point world) const;
  // Area-text frame commands, wrap and threads (on the scene's selection).
  std::uint64_t soleFittableAreaText() const;
  bool canFitAreaTextToContent() const;
  bool fitAreaTextToContent();
  bool canFitHeadline() const;
  bool fitHeadline();
  std::optional<nlohmann::ordered_json> areaTypeOptions() const;
  bool setAreaTypeOptions(const std::optional<nlohmann::ordered_json>& options);
  nlohmann::ordered_json textWrapCaps() const;
  std::uint64_t soleWrappableAreaText() const;
  bool textWrapMake();
  bool textWrapRelease();
  nlohmann::ordered_json textThreadCaps() const;
  bool textThreadCreate();
  bool textThreadRelease();
  bool textThreadRemove();
  // Ports and thread loading.
  struct AreaPort {
    std::uint64_t node = 0;
    bool hasPrev = false, hasNext = false, overflow = false;
  };
  void refreshAreaPortCache();
  const std::vector<AreaPort>& areaPorts() const { return areaPorts_; }
  void drawAreaOverflowChrome(gfx::Canvas* canvas, const svgscene::Mat3& M);
  void drawAreaOverflowMarker(gfx::Canvas* canvas);
  void drawAreaOverflowSquare(gfx::Canvas* canvas, gfx::Point device);
  void drawAreaLinkPort(gfx::Canvas* canvas, gfx::Point device, bool arrow);
  std::uint64_t threadLoadFrom() const { return threadLoadFrom_; }
  // The text pencil: text set along a freehand stroke.
  textedit::TextPencilSettings& textPencil() { return tpen_; }
  void setTextPencilText(const std::optional<std::string>& text);
  void setTextPencilStart(std::int64_t start);
  void resetTextPencilCursor();
  std::uint64_t textPencilCursor() const;
  svgscene::TextFont textPencilFont() const;
  bool textPencilEnsureMetrics();
  svgscene::TextPencilOptions textPencilSpeedProfileForZoom(double zoom) const;
  bool textPencilSliceForLength(double length, double zoom, svgscene::TextPencilSlice* out);
  double textPencilCaptureLength() const;
  std::optional<std::string> textPencilFillToken() const;
  std::uint32_t textPencilPreviewColor() const;
  void drawTextPencilPreview(gfx::Canvas* canvas, const svgscene::Mat3& M, double scale);
  // Text on a path: its brackets and their drags.
  std::uint64_t textPathBracketSelection() const;
  bool textPathBracketsFor(std::uint64_t text, svgscene::TextPathBrackets* out, svgscene::Mat3* abs);
  bool textPathBracketDeviceGeom(std::uint64_t text, gfx::Point root[3], gfx::Point tip[3]);
  void resetTextPathHandleState();
  void textPathHandleMoveTo(svgscene::Point world, bool noFlip);
  void drawTextPathChrome(gfx::Canvas* canvas);
  const textedit::TextPathDrag& textPathDrag() const { return tpBrk_; }
  bool textPathDragActive() const { return tpBrkActive_; }
  bool beginTextPathHandleAt(svgscene::Point view, svgscene::Point world);
  void commitTextPathHandle();
  void cancelTextPathHandle();
  int textPathBracketHitAtView(svgscene::Point view);  // -1: none
  bool threadLoadPressAtWorld(svgscene::Point world, svgscene::Point view);
  bool areaOutPortHitAtView(svgscene::Point view, std::uint64_t* text);
  void enterThreadLoadFrom(std::uint64_t text);
  void exitThreadLoadMode();
  void threadLoadCommitFrom(svgscene::Point from, svgscene::Point to);

  // ---------------------------------------------------------------------
  // Edit commands, menus and the context menu
  // ---------------------------------------------------------------------
  void undo();
  void redo();
  void cut();
  void copy();
  void paste();
  void deleteSelection();
  bool penConsumeUndo();
  void dropScratchPreviewBeforeHistory();
  bool norvPasteboardHasSVG() const;
  bool norvPasteboardHasPasteable() const;
  bool photoEditAction(const std::string& action);
  bool photoEditValidate(const std::string& action);
  void doUndo();
  void doRedo();
  // Menu validation: whether the item is enabled; `title`, when given,
  // receives the item's new title (Undo and Redo).
  bool validateMenuItem(std::string_view action, const std::string& command, std::string* title);
  MenuModel contextMenuModel();
  bool ctxCommandIsNative(const std::string& command) const;
  void ctxCommand(const std::string& command);
  bool selectionHasOwnTransform() const;
  bool selectionHasGroup() const;

  // ---------------------------------------------------------------------
  // Selection reporting and commands
  // ---------------------------------------------------------------------
  void applySelectionNids(const std::vector<std::string>& nids);
  void selectAllInLayer();
  void menuSelectAll();
  void deselectAllSelection();
  // Selects by a criterion of the master model; the number selected, or -1
  // when nothing was run.
  std::int64_t selectByCriterion(const std::string& criterion);
  bool textWorldBBoxFor(const svgscene::Node& node, svgscene::Rect& box);
  bool edgesFallbackLocalBoxFor(const svgscene::Node& node, svgscene::Rect& box);
  svgscene::TextEngine* textMeasureEngine();

  // --- document tiles (tile_frames.cpp) ---
  // Documents of at least this many elements draw their content through
  // tiles; below it the whole-frame picture is cheaper. 0 turns tiles off.
  static constexpr std::size_t kDefaultTileThreshold = 3000;
  // Selections of more objects show only their box and handles.
  static constexpr std::size_t kMaxSelectionOutlines = 2000;
  void setTileThreshold(std::size_t elements) { tileThreshold_ = elements; }
  // The tiles of the bound scene; null until a tiled frame made them.
  TileFrames* tileFrames() const { return tiles_.get(); }
  // Longest a frame spends drawing tiles before it shows what it has and
  // asks for another (seconds); at least one batch is drawn per frame.
  void setTileFrameBudget(double seconds) { tileFrameBudget_ = seconds; }

 private:
  friend struct detail::ViewAccess;
  struct BaseKey;

  // Posts fn on the main queue holding the view weakly.
  void postWeak(std::function<void(NorvSkiaView&)> fn);
  kb::PostToken postDelayedWeak(double seconds, std::function<void(NorvSkiaView&)> fn);
  void releaseDocPicture();
  // --- partial redraw of the content raster (partial_redraw.cpp) ---
  // A preview changed the scene only inside these world boxes (nullopt: an
  // unknown area); drops the document picture, the next frame redraws their
  // device bounds over the kept content.
  // `paintFrom`, when given, is the first position in the renderer's paint
  // order that the preview changes: what lies below it is kept as a raster
  // for the redrawn area through the gesture.
  void notePreviewWorldBoxes(const std::optional<std::vector<svgscene::Rect>>& boxes,
                             std::optional<std::int32_t> paintFrom = std::nullopt);
  void partialPreviewRolledBack(std::uint64_t changesBefore);
  // Redraws the pending area of the kept content raster when it can stand
  // for a whole redraw; false sends the frame the whole way.
  bool drawPartialContent(const svgscene::Mat3& M, bool hasDoc, int w, int h);
  void contentRedrawnWhole();
  // Tiled content: whether this frame's content goes through tiles, and the
  // frame drawn from them (false: the frame goes the usual way).
  bool tiledContentApplies(bool hasDoc) const;
  bool drawTiledContent(gfx::Surface& surface, const svgscene::Mat3& M, int w, int h);
  void drawTile(gfx::Surface& tile, const svgscene::Mat3& L, std::int32_t i, std::int32_t j,
                svgscene::SceneRenderer& renderer, const std::unordered_set<std::uint64_t>* only);
  void drawTileFurniture(gfx::Canvas* canvas, const svgscene::Mat3& M, bool over);
  std::unique_ptr<TileFrames> tiles_;
  std::size_t tileThreshold_ = kDefaultTileThreshold;
  double tileFrameBudget_ = 0.012;
  // After an edit of the text in the session: notes the device rows of the
  // lines that changed since the kept raster was drawn for a partial redraw
  // and returns true, or returns false when the frame must go the whole way.
  // `editFrom` is the scene's change count when the edit began (only the
  // session's own edit may have moved the count since).
  bool teNoteEditedLines(const svgscene::Node& text, std::optional<std::uint64_t> editFrom);
  void unbindSceneObservers();
  void makeSceneHelpers(bool withRepaintObserver);
  void drawFrameContent(gfx::Surface& surface, const svgscene::Mat3& M, bool hasDoc);
  void drawFrameContentLayer(gfx::Canvas* canvas, const svgscene::Mat3& M, bool hasDoc);
  void replayOutlinePicture(gfx::Canvas* canvas);
  BaseKey currentBaseKey(const svgscene::Mat3& M, bool hasDoc, int w, int h) const;
  bool contentMayBeCached() const;
  void resetTextEditing();
  std::uint64_t findByNidText(std::string_view text) const;
  std::string nidTextOf(std::uint64_t id) const;

  // --- input helpers (input_dispatch.cpp, selection_picking.cpp) ---
  bool pressSelection(const MouseEvent& ev, svgscene::Point world, bool pathEditPress);
  void selectionPress(const MouseEvent& ev, svgscene::Point world);
  void moveDrag(const MouseEvent& ev, svgscene::Point world);
  void marqueeDrag(svgscene::Point view, svgscene::Point world);
  std::vector<std::uint64_t> marqueeSelection();
  void armMove();
  void syncSceneSelection() { if (scene_) scene_->selection_ = selection_; }
  void rebuildOrigTransforms();
  void setupGripGesture(int grip, const std::string& dir);
  std::uint64_t pickAt(svgscene::Point world, std::uint8_t level, bool strokes, bool area, std::uint64_t* leaf,
                       std::int32_t* kind) const;
  std::uint64_t objectLevelLift(std::uint64_t id) const;
  std::uint64_t childOfGroupToward(std::uint64_t group, std::uint64_t leaf) const;
  void startMarquee(bool shift);
  void fullRedraw();
  void selectionEmptied(bool keepIsolation);
  void panFollowUp();
  void finishObjectMarquee(const MouseEvent& ev, svgscene::Point world);
  void clearMoveState();
  svgscene::Point snapGridDelta(svgscene::Point delta, double step, double origin);

  // --- gestures other tools fill (gesture_hooks.cpp) ---
  // Press hooks answer true when they took the press.
  bool areaTypeOptionsForDoubleClickAtWorld(svgscene::Point world);
  bool beginTextEditForDoubleClickAtWorld(svgscene::Point world);
  bool editOriginalForDoubleClickAtWorld(svgscene::Point world);
  void xformToolPress(const MouseEvent& ev, svgscene::Point world);
  void textEditPress(const MouseEvent& ev, svgscene::Point world, bool* continuePress);
  void beginStrokeCapture(const MouseEvent& ev, svgscene::Point world);
  void penMouseDownAtWorld(svgscene::Point world, bool shift);
  void beginMeasureAt(svgscene::Point world);
  void typeOnPathClickAtWorld(svgscene::Point world);
  bool beginCreateAt(svgscene::Point view, svgscene::Point world, const MouseEvent& ev);
  bool beginGradientAt(svgscene::Point world);
  bool beginScissorAt(svgscene::Point world);
  // Drag hooks: true when the gesture took the drag.
  bool toolDragBeforeScene(const MouseEvent& ev);
  bool toolDragInScene(const MouseEvent& ev, svgscene::Point world);
  // Release hooks (the commits of the other tools).
  void textPencilCommitStrokeWithZoom(double zoom);
  void commitCreate();
  void lineToolClickAt(svgscene::Point world, bool shift, bool alt);
  void commitGradient(svgscene::Point world, bool shift);
  void cancelGradient();
  void commitResize(bool copy);
  void commitRotate(bool copy);
  void commitReflect(bool copy);
  void commitShear(bool copy);
  void teSelectAll();
  void teDeleteSelection();
  bool worldOnEditedText(svgscene::Point world);
  bool textSelectionDrag(svgscene::Point world);
  void teEndLocally();
  void teAdoptGraphemeBytes(std::vector<std::size_t> offsets);
  void teInsertContent(const std::string& bytes);
  void teAfterCreation(std::uint64_t node);
  template <class Op>
  bool teAreaOperation(std::uint64_t target, const char* log, Op op);
  bool teHasSelection() const;
  // --- path edit (canvas/pathedit/) ---
  void pathEditPress(const MouseEvent& ev, svgscene::Point world);
  bool pePenHandlePress(const MouseEvent& ev, svgscene::Point world);
  void peStartGripDrag(std::int32_t seg, bool ctrl, std::int32_t num, svgscene::Point world, ModifierFlags mods);
  bool pathEditDrag(const MouseEvent& ev, svgscene::Point world);
  bool pathEditRelease(const MouseEvent& ev, svgscene::Point world);
  bool peDirectMarqueeRelease(const MouseEvent& ev);
  void peResetGesture();
  void peLoadPrimary(std::uint64_t node);
  void peResyncAfterSceneChange();
  void peCommitMoveAll(const MouseEvent& ev);
  void peForgetNode(std::uint64_t node);
  void peDeleteEmptiedPath();
  void peAdoptCommittedD(const std::string& d);
  void peShowEntered(const char* what, std::uint64_t id);
  svgscene::Mat3 peAccumulated(std::uint64_t node) const;
  // Runs `op` (segments, selected anchors, out: anchors to select) over the
  // primary path and every companion; commits what changed as one step.
  using PeMultiOp = std::function<std::string(const std::vector<RawSeg>&, const std::vector<std::int32_t>&,
                                              std::vector<std::int32_t>&)>;
  bool peRunMultiPath(const std::string& label, const PeMultiOp& op);
  // --- transform gestures, gradient and scissors (canvas/tools/) ---
  double mediaTimeSeconds() const;
  svgscene::Mat3 parentTransformOf(std::uint64_t id) const;
  svgscene::Mat3 resizeMatrix() const;
  std::string scaleMatrixPrepended(std::uint64_t id, const std::string& previous) const;
  bool selectionIsRotated() const;
  bool selectionIsAllText() const;
  void updateResizeToWorld(svgscene::Point world, bool shift, bool alt);
  void applyResizePreview();
  bool applyThrottledResizePreview();
  bool applyTextResizePreview();
  bool applyGenericResizePreview();
  bool applyAreaTextResizePreview();
  bool areaTextReflowResizeTarget(std::uint64_t* id, svgscene::Rect* frame) const;
  // Drops the render caches of what the open preview changed.
  void previewTouchedDropped();
  // Rolls the open preview back; true when one was open.
  bool rollbackPreview();
  void updateRotateToWorld(svgscene::Point world, bool shift);
  bool currentXformPivotWorld(svgscene::Point* out);
  void startXformGesture();
  void updateXformToWorld(svgscene::Point world, const MouseEvent& ev);
  void commitMatrixGesture(const svgscene::Mat3& m, const std::string& txLabel, const std::string& copyLabel,
                           bool copy);
  void recordGestureTransform(bool copy, bool handle);
  // Sets the selection after, commits, and drops the document picture.
  void commitGestureTx(svgscene::Transaction& tx);
  void drawXformPivotChrome(gfx::Canvas* canvas);
  std::uint64_t gradToolElem() const;
  tools::GradientFrame gradFrame(bool userSpace) const;
  void gradientMoveTo(svgscene::Point world, bool shift);
  double scissorZoom() const;
  tools::OutlinePick scissorPickAt(svgscene::Point world, bool spine);
  void refreshScissorHoverAt(svgscene::Point world);
  void updateScissorHover(svgscene::Point world);
  // Hover questions of the other tools, for the cursor.
  bool xformPivotHitAtWorld(svgscene::Point world);

  // --- the creation tools' own steps (canvas/tools/) ---
  bool createDrag(const MouseEvent& ev, svgscene::Point world);
  void lineHover(const MouseEvent& ev);
  bool measureDrag(const MouseEvent& ev);
  bool strokeDrag(const MouseEvent& ev);
  void brushHover(const MouseEvent& ev);
  void drawStrokePreview(gfx::Canvas* canvas);
  void penHover(const MouseEvent& ev);
  bool penDrag(const MouseEvent& ev);
  tools::GridSnap gridSnap() const;
  // The ruler zoom (view points per world unit), 1 when it is not positive.
  double rulerZoomOr1() const;

  // --- platform, queue, clock ---
  CanvasPlatform* platform_ = nullptr;
  std::shared_ptr<kb::MainQueue> queue_;
  std::shared_ptr<kb::Clock> clock_;
  std::shared_ptr<NorvSkiaView*> self_;  // posted work holds it weakly
  double boundsW_ = 0, boundsH_ = 0;

  // --- render back end ---
  bool gpuPresent_ = false;
  std::unique_ptr<CpuLayer> cpuLayer_;
  std::shared_ptr<gfx::Surface> cpuSurface_;
  int cpuW_ = 0, cpuH_ = 0;
  double drawableW_ = 1, drawableH_ = 1;
  double photoEDRHeadroomRequested_ = 1;
  bool photoEDRActive_ = false;
  bool photoEDRWrapFailed_ = false;
  double photoResizeAnchorPPU_ = 0;
  std::shared_ptr<norvfont::WebKitCompatFontMgr> fontMgr_;

  // --- document binding ---
  std::unique_ptr<DomDocument> dom_;
  std::unique_ptr<svgscene::Scene> localScene_;
  svgscene::Scene* scene_ = nullptr;
  // When scene_ is a master model's scene: that model and the master's
  // generation then (a later generation means the scene is gone).
  std::optional<std::uint64_t> sceneMasterGeneration_;
  std::weak_ptr<vectormodel::NorvSkiaModel> sceneMasterModel_;
  std::unique_ptr<svgscene::HitIndex> hit_;
  std::unique_ptr<svgscene::SceneRenderer> renderer_;
  std::unique_ptr<SceneChangeCounter> masterRepaint_;
  std::vector<std::uint64_t> selection_;
  std::string lastSVG_;
  bool sceneMode_ = false;
  std::shared_ptr<vectormodel::NorvSkiaModel> masterModel_;
  std::optional<std::string> documentBaseDir_;

  // --- pictures and caches ---
  std::shared_ptr<gfx::Surface> docCache_;
  int cacheW_ = 0, cacheH_ = 0;
  bool cacheDirtyFull_ = true;
  gfx::PicturePtr docPicture_;
  std::uint64_t docPictureEpoch_ = 0;
  gfx::PicturePtr outlinePic_;
  std::uint64_t outlinePicEpoch_ = 0;
  double outlinePicOW_ = 0;
  double docPicNSUnit_ = 0;
  bool docPicHasNS_ = false;
  std::int64_t unsupportedCount_ = 0;
  // The frame's content (clear, page, grid, document, border, margin) as
  // drawn for one key; chrome-only frames copy it instead of replaying.
  std::shared_ptr<gfx::Surface> baseRaster_;
  std::unique_ptr<BaseKey> baseKey_;
  std::uint64_t framesDrawn_ = 0;
  std::uint64_t contentRasterizations_ = 0;
  struct PartialContent {
    bool valid = false;         // baseRaster_ shows the scene at `changes`, but for `pending`
    std::uint64_t changes = 0;  // the renderer's count of scene changes
    gfx::Rect pending = gfx::Rect::MakeEmpty();  // device pixels still to redraw
    bool whole = false;                          // an unknown area changed
    bool previewNoted = false;                   // the open preview told its boxes
    std::vector<svgscene::Rect> previewBoxes;    // world boxes the open preview changed
    std::optional<std::int32_t> paintFrom;       // the preview changes nothing drawn before this
    // The content drawn before `belowFrom` inside `belowArea` (device
    // pixels), kept through a gesture.
    std::shared_ptr<gfx::Surface> below;
    gfx::Rect belowArea = gfx::Rect::MakeEmpty();
    std::int32_t belowFrom = 0;
    // The renderer's paint order, read once while the kept raster lasts
    // (previews change attributes, not the tree's structure).
    std::shared_ptr<const std::unordered_map<std::uint64_t, svgscene::PaintRange>> order;
  };
  PartialContent partial_;
  // The bound scene's change notifications so far (commits, undos, redos,
  // rolled-back previews), counted by the repaint observer: what kept
  // rasters and outlines are checked against. Without that observer nothing
  // is kept.
  std::uint64_t sceneChangeCount() const {
    return masterRepaint_ ? masterRepaint_->count.load(std::memory_order_relaxed) : 0;
  }
  bool partialViewport_ = false;  // the content layer renders the scene within partialWorld_
  // 0: the whole content layer; 1: only what lies below partialFrom_ (the
  // page, the grid, the document before it); 2: only the rest.
  int partialPart_ = 0;
  std::int32_t partialFrom_ = 0;
  svgscene::Rect partialWorld_;
  std::uint64_t partialRedraws_ = 0;

  // --- move preview pictures ---
  std::vector<gfx::PicturePtr> moveRestPics_;
  std::vector<gfx::PicturePtr> moveSelPics_;
  bool movePreviewRecorded_ = false;
  bool moveDuplicating_ = false;

  // --- page and camera ---
  double wx_ = 0, wy_ = 0, ww_ = 0, wh_ = 0;
  double docW_ = 0, docH_ = 0;
  double zoom_ = 1;
  svgscene::Point pan_{0, 0};

  // --- render requests ---
  bool renderScheduled_ = false;
  double renderRetryDelay_ = 0;
  std::int32_t renderRetryCount_ = 0;
  bool renderRetryArmed_ = false;

  // --- display options ---
  bool artboardHidden_ = false;
  bool showGrid_ = false;
  double gridStep_ = 10;
  std::int32_t gridSubdivX_ = 1, gridSubdivY_ = 1;
  bool gridOriginMargin_ = false;
  double gridMargin_ = 36;
  double pageMargin_ = 36;
  bool tilingHidden_ = false;
  bool showTransparency_ = false;
  bool wireframe_ = false;
  std::int64_t displayQuality_ = 1;
  bool pixelPreview_ = false;
  bool pixelPreviewLive_ = false;
  gfx::ImagePtr ppImage_;
  std::uint64_t ppImageEpoch_ = 0;
  int ppImageW_ = 0, ppImageH_ = 0;
  bool recolorActive_ = false;
  bool lutPreviewOn_ = false;
  std::optional<std::string> lutPreviewPath_;
  std::shared_ptr<const gfx::ColorLookup3D> lutPreviewFilter_;
  std::uint64_t lutPreviewEpoch_ = 0;
  std::int64_t lutPreviewReads_ = 0;

  // --- selection edge cache ---
  std::vector<std::pair<std::uint32_t, gfx::Path>> selEdgeGroups_;
  std::uint64_t selEdgeEpoch_ = 0;
  std::vector<std::uint64_t> selEdgeSel_;
  double selEdgeCamA_ = 0, selEdgeCamE_ = 0, selEdgeCamF_ = 0;
  bool selEdgeValid_ = false;
  bool selEdgeBoxes_ = false;

  // --- selection cage ink box ---
  svgscene::Rect cageInkBox_;
  std::vector<std::uint64_t> cageInkSel_;
  std::uint64_t cageInkEpoch_ = 0;
  bool cageInkValid_ = false;

  // --- chrome switches and ants ---
  bool bboxHidden_ = false;
  bool guidesHidden_ = false;
  bool edgesHidden_ = false;
  kb::PostToken antsTimer_;

  // --- gesture state (set by the tools) ---
  bool pendingMove_ = false;
  bool dragMoved_ = false;
  bool holdLiveArmed_ = false;
  bool marquee_ = false;
  bool zoomMarquee_ = false;
  bool realtimeZoomPref_ = true;
  svgscene::Point marqStart_{}, marqCur_{};
  svgscene::Point ghostDelta_{};
  // The tools' states live in one allocation of their own; the members
  // below name its fields, so the view's sources use them as before.
  std::unique_ptr<NorvViewToolStates> toolStates_;
  // The one scratch transaction of live document previews.
  tools::ScratchPreview& previewTx_;
  tools::GhostOutlineCache& ghostCache_;
  bool gestureGhost_ = false;
  svgscene::Rect gestureBaseBox_;
  svgscene::Rect gestureBaseInk_;
  // The transform gestures and tools, one state each.
  tools::ResizeState& resize_;
  tools::RotateState& rotate_;
  tools::PivotState& xform_;
  tools::GradientState& grad_;
  tools::ScissorState& scissor_;
  bool peMarquee_ = false;
  pathedit::PathEditState& pe_;
  bool pathEdit_ = false;
  std::uint64_t pathEditNode_ = 0;
  bool textEdit_ = false;
  bool textToolArmed_ = false;
  bool threadLoadDrag_ = false;

  // --- live metrics ---
  bool liveInfoActive_ = false;
  bool liveInfoHasAngle_ = false;
  double liveInfoX_ = 0, liveInfoY_ = 0, liveInfoW_ = 0, liveInfoH_ = 0, liveInfoAngle_ = 0;
  kb::SteadyTime liveInfoLastT_{};

  // --- snapping switches ---
  bool smartGuides_ = true;
  bool snapPoint_ = false;
  bool sgHasGuideX_ = false, sgHasGuideY_ = false;
  bool spHasHit_ = false;

  // --- guides ---
  bool guideDrag_ = false;
  bool guideOverride_ = false;
  bool guidesLocked_ = false;
  std::string guideId_;
  std::string guideKind_;
  double guideCoord_ = 0;

  // --- selection reporting ---
  std::vector<std::string> lastEmittedSelNids_;
  bool lastEmitDroppedNid_ = false;
  bool forceNextSelEmit_ = false;
  bool checksumPending_ = false;

  // --- text ---
  std::shared_ptr<svgscene::TextEngine> textMeasureEngine_;
  bool teSelSigValid_ = false;
  textedit::TextEditState& te_;
  // The scene's change count when the key or inserted text being handled
  // began to edit the session's text.
  std::optional<std::uint64_t> teEditFrom_;
  // Opens the edit: its count, and the ids its changes touch gathered.
  struct EditFromScope {
    explicit EditFromScope(NorvSkiaView& view) : view_(view) {
      view_.teEditFrom_ = view_.sceneChangeCount();
      if (view_.masterRepaint_) view_.masterRepaint_->recordTouched(true);
    }
    ~EditFromScope() {
      view_.teEditFrom_.reset();
      if (view_.masterRepaint_) view_.masterRepaint_->recordTouched(false);
    }
    EditFromScope(const EditFromScope&) = delete;
    EditFromScope& operator=(const EditFromScope&) = delete;
    NorvSkiaView& view_;
  };
  textedit::TextPathDrag& tpBrk_;
  textedit::TextPencilSettings& tpen_;
  textedit::TextPencilState& tpenState_;
  kb::PostToken caretBlinkTimer_;
  std::uint32_t textAccentColor_ = 0;
  std::vector<AreaPort> areaPorts_;
  std::vector<std::uint64_t> areaOverflowSel_;
  std::uint64_t areaOverflowEpoch_ = 0;
  bool areaOverflowValid_ = false;

  std::string activeTool_ = "select";

  // --- input routing ---
  bool leftMouseDown_ = false;
  svgscene::Point downWorld_{}, downView_{};
  svgscene::Point lastMouseView_{};  // the pointer as the last event saw it
  bool spacePanning_ = false, spacePanDragging_ = false;
  svgscene::Point spacePanLast_{};
  bool middlePanning_ = false;
  svgscene::Point middlePanLast_{};
  std::uint64_t narrowOnUp_ = 0, shiftToggleOnUp_ = 0;
  bool sbMetaArmed_ = false;
  std::uint64_t sbMetaPrev_ = 0;
  std::uint64_t isolationGroup_ = 0;
  std::vector<std::pair<std::uint64_t, std::string>> origTransforms_;
  std::vector<std::uint64_t> marqBase_;
  svgscene::Point guideDownView_{};
  double guideOrigCoord_ = 0;
  kb::PostToken holdLiveTimer_;
  bool liveInfoHaveBaseInk_ = false;
  svgscene::Rect liveInfoBaseInk_;

  // --- gesture flags of the other tools (their presses set them) ---
  bool tpBrkActive_ = false;
  bool peDragging_ = false, peMoveAll_ = false;
  bool penConvert_ = false;
  bool teSelDrag_ = false;
  std::uint64_t threadLoadFrom_ = 0;
  bool threadLoadMoved_ = false;
  svgscene::Point threadLoadStart_{}, threadLoadCur_{};
  bool textToolMoved_ = false, textToolArea_ = false, textToolAreaSkia_ = false;
  svgscene::Point textToolStart_{}, textToolCur_{};

  // --- the creation tools' state (canvas/tools/) ---
  tools::ShapeToolState& shape_;
  tools::StrokeCaptureState& stroke_;
  tools::PenToolState& pen_;
  tools::DropState& drop_;

  // --- smart guides and point snapping ---
  double sgTol_ = 8;
  std::vector<double> sgXs_, sgYs_;
  bool sgPrepared_ = false;
  double sgGuideX_ = 0, sgGuideY_ = 0;
  double spTol_ = 6;
  std::vector<svgscene::Point> spCand_, spSelPts_;
  bool spPrepared_ = false;
  svgscene::Point spHit_{};
  bool snapEnabled_ = false;
  double snapStep_ = 0, snapOrigin_ = 0;

  // --- navigation ---
  bool scrubActive_ = false, scrubMoved_ = false;
  svgscene::Point scrubAnchorView_{}, scrubAnchorWorld_{};
  double scrubZoom0_ = 1;

  // --- temporary holds and cursors ---
  int tempOwner_ = 0;
  std::optional<std::string> tempPrevTool_;
  bool tempSwitching_ = false, tempRestorePending_ = false;
  std::optional<std::string> lastArrowTool_;
  CursorRef currentCursor_;

  // --- measured text boxes, kept while the document is unchanged ---
  struct TextBoxCacheKey {
    const void* scene = nullptr;
    std::uint64_t cursor = 0, steps = 0, epoch = 0;
    bool picture = false;
    friend bool operator==(const TextBoxCacheKey&, const TextBoxCacheKey&) = default;
  };
  TextBoxCacheKey textBoxCacheKey_;
  std::map<std::uint64_t, std::optional<svgscene::Rect>> textBoxCache_;

  // --- proto-mode write-back checks ---
  std::map<std::string, std::string> expectedSig_;
  std::vector<std::string> checkAttrs_;
};

// Registers the canvas's text-bounds provider with the scene engine (once
// per process): text elements are measured with one shared text engine
// under a process-wide lock.
void registerTextBBoxProvider();

// Process-wide one-time check of the paragraph engine, logged.
void norv_log_paragraph_engine_once();

}  // namespace canvas
