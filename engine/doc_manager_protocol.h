#pragma once
// What the edit engine asks of its document manager, and of the window that
// presents errors. The engine holds both weakly: it never keeps its document
// manager alive, and every step that needs one is skipped when it is gone.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/library_ports.h"
#include "engine/link_items.h"
#include "engine/selected_panel.h"
#include "util/random_color.h"

class NorvDocManagerProtocol {
 public:
  virtual ~NorvDocManagerProtocol() = default;
  virtual void refresh_workarea_scroll() = 0;
  virtual void set_canvas_size(double width, double height) = 0;
  // The master's undo cursor after a commit, undo or redo.
  virtual void undo_stack_changed(std::int64_t cursor) = 0;
  virtual void update_selected_panel(const std::optional<engine::SVGSelectedPanel>& panel) = 0;
  virtual void refreshPaintPanels(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) = 0;
  // The Links and Layers palettes, when shown for this document.
  virtual void refresh_links_and_layers() = 0;
  virtual bool editor_is_ready() const = 0;
  // Marks the document edited (it ignores this while its start-up window is
  // open); nothing when the document is gone.
  virtual void mark_document_edited() = 0;
  // The document's images for the Links palette, which then shows this
  // document's engine.
  virtual void wire_links_vm(const std::vector<engine::NorvLinkItem>& /*items*/) {}
  // Path editing on the document's canvas (nothing without one, or outside
  // path-edit mode): the selected segments to an SVG path-segment type (4
  // line, 6 cubic curve); clone or delete the selected nodes; open or close
  // the subpath.
  virtual void pathEditSetSegType(int /*type*/) {}
  virtual void pathEditCloneSelectedNodes() {}
  virtual void pathEditDeleteSelectedNodes() {}
  virtual void pathEditOpenCloseSubpath() {}
  // The document's floating colour window: `onApply` gets every live change
  // and the confirmed colour, `onFinish` hears once whether it was
  // committed. Nothing opens without a window.
  virtual void showColorPicker(const std::optional<std::string>& /*seedHex*/, const std::string& /*title*/,
                               const std::optional<std::string>& /*pinTarget*/,
                               std::function<void(bool)> /*onFinish*/,
                               std::function<void(const KBColorRGBA&)> /*onApply*/) {}
  // The photo document this window shows, when it shows one.
  virtual std::shared_ptr<engine::NorvPhotoPathsPort> photo_paths_model() { return nullptr; }
};

class VostErrorProtocol {
 public:
  virtual ~VostErrorProtocol() = default;
  virtual void present_error(const std::exception* error) = 0;
};
