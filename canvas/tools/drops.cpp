// Drops onto the canvas: deciding whether a drag is a file or a swatch drag,
// answering its operation, highlighting a swatch's target object and handing
// the drop to the host.
#include "canvas/tools/drops.h"

#include <algorithm>
#include <array>
#include <set>

#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "scene/core/node.h"
#include "util/camera_raw_names.h"
#include "util/file_url.h"

namespace canvas {

namespace tools {

namespace {

// Decides what a drag over the canvas carries and hands the drop to the host through callbacks.
// swatchIdFromDrag goes first: a drag with an accepted file is never a swatch, and other text
// counts only if the host's probe agrees. While a swatch moves, drop_ holds the highlighted node,
// and the view is presented again only when that highlight changes. The drop itself finds its
// target afresh from the drop point and does not rely on the highlight.
bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The extension is what follows the last dot of the last path component: "a/Photo.JPG" gives
// "jpg", which is listed. A name with no dot, a trailing dot or an unlisted extension is left to
// the camera-raw test, with its case unchanged.
bool drop_file_name_accepted(std::string_view name) {
  // The entries must stay sorted and in lower case, because they are looked up by binary search.
  static constexpr std::array<std::string_view, 16> kExt{"ai",   "bmp", "eps", "gif", "heic", "heif", "jpeg", "jpg",
                                                         "pdf",  "png", "psb", "psd", "svg", "tif",  "tiff", "webp"};
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot + 1 < name.size()) {
    std::string ext(name.substr(dot + 1));
    // Only ASCII letters are lowered, whatever the locale; other bytes pass unchanged.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (std::binary_search(kExt.begin(), kExt.end(), std::string_view(ext))) return true;
  }
  return kb::is_camera_raw_filename(name);
}

// A path ending in a slash gives an empty name.
std::string file_url_name(std::string_view url) {
  const std::string path = kb_file_url_path(url);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> acceptable_drop_urls(const DragInfo& drag) {
  std::vector<std::string> out;
  for (const std::string& url : drag.fileUrls)
    if (drop_file_name_accepted(file_url_name(url))) out.push_back(url);
  return out;
}

// White space inside the text stays: the texts " " and " dark red\n" give "dark red".
std::string swatch_text_of(const DragInfo& drag) {
  for (const std::string& t : drag.texts) {
    std::string_view v = t;
    while (!v.empty() && is_blank_char(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_blank_char(v.back())) v.remove_suffix(1);
    if (!v.empty()) return std::string(v);
  }
  return {};
}

}  // namespace tools

using svgscene::Mat3;
using svgscene::Point;
using svgscene::Rect;

std::vector<std::string> NorvSkiaView::acceptableDropURLs(const DragInfo& drag) const {
  return tools::acceptable_drop_urls(drag);
}

std::optional<std::string> NorvSkiaView::swatchIdFromDrag(const DragInfo& drag) const {
  // Testing onDropSwatch here is what lets performDragOperation call it without a test of its own.
  if (!callbacks.onDropSwatch || !callbacks.onSwatchDragProbe) return std::nullopt;
  if (!acceptableDropURLs(drag).empty()) return std::nullopt;  // a file drag always wins
  std::string text = tools::swatch_text_of(drag);
  if (text.empty() || !callbacks.onSwatchDragProbe(text)) return std::nullopt;
  return text;
}

// Either output may be null, and both are written only on success. The picked leaf must be found
// in the scene and have an id text, since that text is what the host receives.
bool NorvSkiaView::swatchDropTargetAt(Point view, std::uint64_t* node, std::string* nid) const {
  if (!scene_ || !hit_ || !isSkiaMaster()) return false;
  std::uint64_t leaf = 0;
  std::int32_t kind = 0;
  if (pickAt(worldFromView(view), 0, true, false, &leaf, &kind) == 0 || leaf == 0) return false;
  if (!svgscene::find_node(scene_->root(), leaf)) return false;
  std::string text = nidTextOf(leaf);
  if (text.empty()) return false;
  if (node) *node = leaf;
  if (nid) *nid = std::move(text);
  return true;
}

DragOperation NorvSkiaView::swatchDragOperation(const DragInfo& drag, const std::string&) {
  std::uint64_t node = 0;
  if (swatchDropTargetAt(drag.location, &node, nullptr)) {
    // Drag updates keep coming over the same object, so only a first target or a different node is
    // presented.
    const bool changed = !drop_.swatchDropValid || drop_.swatchDropNode != node;
    drop_.swatchDropValid = true;
    drop_.swatchDropNode = node;
    if (changed) presentFromCache();
    return DragOperation::copy;
  }
  clearSwatchDropTarget();
  return DragOperation::none;
}

// Exit, end and drop may all call this for one drag; the calls after the first return at once.
void NorvSkiaView::clearSwatchDropTarget() {
  if (!drop_.swatchDropValid) return;
  drop_.swatchDropValid = false;
  drop_.swatchDropNode = 0;
  presentFromCache();
}

DragOperation NorvSkiaView::draggingEntered(const DragInfo& drag) {
  if (auto swatch = swatchIdFromDrag(drag)) return swatchDragOperation(drag, *swatch);
  if (callbacks.onDropFiles && !acceptableDropURLs(drag).empty()) return DragOperation::copy;
  return DragOperation::none;
}

DragOperation NorvSkiaView::draggingUpdated(const DragInfo& drag) { return draggingEntered(drag); }

void NorvSkiaView::draggingExited() { clearSwatchDropTarget(); }

void NorvSkiaView::draggingEnded() { clearSwatchDropTarget(); }

bool NorvSkiaView::performDragOperation(const DragInfo& drag) {
  if (auto swatch = swatchIdFromDrag(drag)) {
    std::string nid;
    const bool found = swatchDropTargetAt(drag.location, nullptr, &nid);
    // The highlight goes before the host is called, and also when the drop is refused.
    clearSwatchDropTarget();
    if (!found || nid.empty()) return false;
    callbacks.onDropSwatch(*swatch, nid);
    return true;
  }
  std::vector<std::string> urls = acceptableDropURLs(drag);
  if (urls.empty() || !callbacks.onDropFiles) return false;
  // The point is passed on in view coordinates, not mapped to the world as for a swatch.
  callbacks.onDropFiles(urls, drag.location.x, drag.location.y);
  return true;
}

void NorvSkiaView::drawSwatchDropTarget(gfx::Canvas* c) {
  if (!c || !drop_.swatchDropValid || !scene_) return;
  // The node is looked up by id at each draw, so one that has left the scene since is simply not
  // highlighted.
  const svgscene::Node* n = svgscene::find_node(scene_->root(), drop_.swatchDropNode);
  if (!n) return;
  Rect box;
  const std::set<std::uint64_t> one{drop_.swatchDropNode};
  norv_selection_shape_bounds(scene_->root(), Mat3{}, one, box);
  if (box.empty()) return;
  const double s = backingScale();
  const Mat3 M = cameraMatrix();
  // All four corners are mapped, so the upright frame still encloses the box under a turned
  // camera.
  std::array<gfx::Point, 4> pts{map_dev(M, box.xmin, box.ymin), map_dev(M, box.xmax, box.ymin),
                                map_dev(M, box.xmax, box.ymax), map_dev(M, box.xmin, box.ymax)};
  gfx::Rect dev = gfx::Rect::Bounds(pts);
  // The stroke is centred on the widened frame and leaves a gap: at scale 2 it covers 2 to 6
  // pixels outside the box.
  dev.outset(2 * s, 2 * s);
  gfx::Paint p(kAccentBlue);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(2 * s);
  p.setAntiAlias(true);
  c->drawRect(dev, p);
}

}  // namespace canvas
