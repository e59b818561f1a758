// Numeric position and size of the selection (the panels' X, Y, W and H),
// moves by an offset, and the scale-strokes switch. The reference point
// chosen in the panels stays where it is; a stroke's ink outside the
// geometry is kept out of the measured size unless strokes scale too.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/norv_skia_engine.h"

namespace engine {

namespace {

// A position and size measured by the model; page_box hands one out only after all four numbers
// were found.
struct PageBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and turns
// into nullopt. Valid JSON that is not an object, such as an array, is refused too, because the
// callers look up keys.
std::optional<nlohmann::json> parse_object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A finite number above 0, else 0.
double json_number(const char* key, const nlohmann::json& dict) {
  auto it = dict.find(key);
  if (it == dict.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) && v > 0 ? v : 0;
}

std::optional<PageBox> page_box(const vectormodel::NorvSkiaModel& model, const Keys& nids) {
  auto j = parse_object(model.masterSelectionPageBox(nids));
  if (!j) return std::nullopt;
  // The check has to come before the reads: operator[] on a mutable JSON object would insert a
  // null for a missing key, and get on that null would throw.
  for (const char* k : {"x", "y", "w", "h"})
    if (!j->contains(k) || !(*j)[k].is_number()) return std::nullopt;
  return PageBox{(*j)["x"].get<double>(), (*j)["y"].get<double>(), (*j)["w"].get<double>(), (*j)["h"].get<double>()};
}

// NaN fails the finite test, which is how the NaN from scaleForExtent is caught by the callers.
bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// Finds the factor that brings the measured extent to the target, where halo is the part of the
// extent that is stroke ink outside the geometry. An impossible request gives NaN instead of a
// factor.
double NorvSkiaEngine::scaleForExtent(bool scaleStrokes, double target, double extent, double halo) {
  // Written as !(x > 0) so that NaN is caught along with zero and negative values.
  if (!(extent > 0) || !(target > 0)) return std::nan("");
  const double d = extent - halo;
  // Both tolerances matter: without ink the plain ratio is enough, and with hardly any geometry
  // left the divisions by d would blow up.
  if (halo > 1e-9 && d > 1e-9) {
    // The ink keeps its size, so only the geometry is scaled. With extent 110, halo 10 and target
    // 210 the factor is 200 / 100 = 2. A target below the halo gives a negative factor, which the
    // caller rejects.
    if (!scaleStrokes) return (target - halo) / d;
    // The stroke grows with the square root of the area factor: d·r² + h·r = t.
    const double r = (std::sqrt(halo * halo + 4 * d * target) - halo) / (2 * d);
    // The factor is the square of the positive root. With d = 100, halo 10 and target 420, r is
    // (410 - 10) / 200 = 2, so the factor is 4: the geometry becomes 400 and the ink 20.
    return r * r;
  }
  return target / extent;
}

// An empty result means that the object has no usable text frame, and the callers then measure it
// like any other object.
std::optional<NorvSkiaEngine::AreaTextBox> NorvSkiaEngine::areaTextBox(const std::string& nid) const {
  auto j = parse_object(native_model->masterAreaTextBox(nid));
  if (!j) return std::nullopt;
  for (const char* k : {"x", "y", "w", "h"})
    if (!j->contains(k) || !(*j)[k].is_number()) return std::nullopt;
  AreaTextBox b{(*j)["x"].get<double>(), (*j)["y"].get<double>(), (*j)["w"].get<double>(), (*j)["h"].get<double>(),
                false};
  // The flag stays false unless the model reports a number other than 0. With false, width and
  // height go down the scaling path instead of resizing the frame.
  if (auto it = j->find("identity"); it != j->end() && it->is_number()) b.identity = it->get<double>() != 0;
  return b;
}

NorvSkiaEngine::InkHalo NorvSkiaEngine::selectionInkHalo(const Keys& nids) const {
  auto j = parse_object(native_model->masterSelectionInkHalo(nids));
  if (!j) return {};
  // Each side passes through json_number, so a missing, negative or non-finite side counts as 0.
  return {json_number("l", *j), json_number("t", *j), json_number("r", *j), json_number("b", *j)};
}

void NorvSkiaEngine::js_move_selected_a(double dx, double dy, Done done) {
  // Whether anything moved is not passed on; the callback only marks the end.
  moveSelectionRecording(false, "Move", dx, dy);
  if (done) done();
}

// Returns false only when there is no master or no selection. Every later exit returns true, even
// when the value is unusable or changes nothing, so true means the request was dealt with, not
// that the document changed.
bool NorvSkiaEngine::setSelectionGeometry(const std::string& name, double value) {
  if (!haveMasterAfterRecovery()) return false;
  const Keys sel = native_model->masterSelectionNids();
  if (sel.empty()) return false;
  if (!std::isfinite(value)) return true;
  const bool isWidth = name == "width", isHeight = name == "height";
  double dx = 0, dy = 0;
  // Captures dx and dy by reference, so they must be set before it is called. A zero offset
  // returns early and leaves no empty move behind, and the master and selection are checked again
  // right before the edit.
  auto move = [&]() {
    if (dx == 0 && dy == 0) return true;
    if (!haveMasterAfterRecovery()) return true;
    const Keys again = native_model->masterSelectionNids();
    if (again.empty()) return true;
    const Keys moved = native_model->masterMoveSelection(again, dx, dy, false, std::string("Move"));
    if (!moved.empty()) syncWebMirrorAfterCommit(moved);
    return true;
  };
  if (sel.size() == 1) {
    if (std::optional<AreaTextBox> box = areaTextBox(sel.front())) {
      if (name == "x") {
        // The typed value is a position and the model wants an offset: 50 typed for a frame at 20
        // gives dx = 30.
        dx = value - box->x;
        return move();
      }
      if (name == "y") {
        dy = value - box->y;
        return move();
      }
      // An unrotated text frame is resized and its text reflows; anything
      // else is scaled like any object.
      if ((isWidth || isHeight) && value > 0 && box->identity) {
        if (value == (isWidth ? box->w : box->h)) return true;
        // Only the edited side carries a value and the other is nullopt. The resize itself is done
        // by the hook, so without one nothing happens here.
        if (areaTextSetBoxSize)
          areaTextSetBoxSize(isWidth ? std::optional<double>(value) : std::nullopt,
                             isHeight ? std::optional<double>(value) : std::nullopt);
        return true;
      }
    }
  }
  std::optional<PageBox> page = page_box(*native_model, sel);
  // A selection that cannot be measured has no starting position or size to work from, so it is
  // left as it is.
  if (!page) return true;
  if (name == "x") {
    dx = value - page->x;
    return move();
  }
  if (name == "y") {
    dy = value - page->y;
    return move();
  }
  // Only width and height remain here. The measured side must be above 0 as well, since an object
  // with no height cannot be scaled to one.
  if (!(isWidth || isHeight) || !(value > 0) || !((isWidth ? page->w : page->h) > 0)) return true;

  const InkHalo halo = selectionInkHalo(sel);
  const bool strokes = native_model->masterGetScaleStrokes();
  // Only the named axis gets a factor and the other stays at 1, so this path can change the
  // proportions.
  const double sx = isWidth ? scaleForExtent(strokes, value, page->w, halo.left + halo.right) : 1;
  const double sy = isHeight ? scaleForExtent(strokes, value, page->h, halo.top + halo.bottom) : 1;
  // NaN, zero and negative factors stop here. The no-change test compares percentages because
  // those are what the commit below receives.
  if (!positive_finite(sx) || !positive_finite(sy) || (sx * 100 == 100 && sy * 100 == 100)) return true;
  // The reference points are numbered 0 to 8. Without a callback point 0 is used, and a value
  // outside the range is pulled to the nearest end.
  const std::int64_t anchor = std::clamp<std::int64_t>(referenceAnchorIndex ? referenceAnchorIndex() : 0, 0, 8);
  // The remainder gives the column and the quotient the row, each as 0, 0.5 or 1. Point 5 has
  // column 2 and row 1, so fx is 1 and fy is 0.5.
  const double fx = std::clamp((anchor % 3) * 0.5, 0.0, 1.0), fy = std::clamp((anchor / 3) * 0.5, 0.0, 1.0);
  const double hl = std::max(0.0, halo.left), hr = std::max(0.0, halo.right);
  const double ht = std::max(0.0, halo.top), hb = std::max(0.0, halo.bottom);
  // With strokes that keep their width, the fixed point lies on the geometry, which starts after
  // the left and top ink.
  double ox = hl, oy = ht;
  // When strokes scale, the ink grows by sqrt(sx) and the geometry by sx, so the centre is shifted
  // to keep the outer reference point still. With hl = hr = 5, fx = 0 and sx = 4, ox is 10 / 3.
  // Geometry that began at 5 then begins at 10, its ink is 10 wide, and the outer edge stays at 0.
  if (strokes && hl + hr > 1e-9) ox = (fx * (hl + hr) + hl * std::sqrt(sx)) / (std::sqrt(sx) + 1);
  if (strokes && ht + hb > 1e-9) oy = (fy * (ht + hb) + ht * std::sqrt(sy)) / (std::sqrt(sy) + 1);
  // The centre is the box origin plus the ink shift plus the chosen fraction of the geometry's
  // width, which is not allowed to fall below 0.
  const double px = page->x + ox + fx * std::max(0.0, page->w - hl - hr);
  const double py = page->y + oy + fy * std::max(0.0, page->h - ht - hb);
  if (!haveMasterAfterRecovery()) return true;
  const Keys again = native_model->masterSelectionNids();
  if (again.empty()) return true;
  // The factors are passed as percentages, so 2 becomes 200, and px and py are the centre that was
  // worked out above.
  const Keys done = native_model->masterTransformCommit(again, std::string("scale"), sx * 100, sy * 100, 0,
                                                        std::string(), -1, px, py, true, false, std::string("Resize"));
  if (!done.empty()) syncWebMirrorAfterCommit(done);
  return true;
}

// Scales both axes by one factor. False tells the caller to fall back to js_change_attribute_a, so
// it must be returned only when nothing was done here.
bool NorvSkiaEngine::resizeSelectionProportionally(const std::string& name, double value) {
  const bool isWidth = name == "width";
  if ((!isWidth && name != "height") || !positive_finite(value)) return false;
  if (!haveMasterAfterRecovery()) return false;
  const Keys sel = native_model->masterSelectionNids();
  if (sel.empty()) return false;
  // A single text frame is left to the fallback, because its frame may be resized rather than
  // scaled.
  if (sel.size() == 1 && areaTextBox(sel.front())) return false;
  std::optional<PageBox> page = page_box(*native_model, sel);
  if (!page || !(page->w > 0) || !(page->h > 0)) return false;
  const InkHalo halo = selectionInkHalo(sel);
  const bool strokes = native_model->masterGetScaleStrokes();
  const double extent = isWidth ? page->w : page->h;
  const double ink = isWidth ? halo.left + halo.right : halo.top + halo.bottom;
  double s = value / extent;
  // Ink that keeps its width is taken out of both sizes: extent 110, ink 10 and value 60 give 50 /
  // 100 = 0.5. When strokes scale, the plain ratio is right, since both axes share one factor and
  // the ink grows along with the geometry.
  if (ink > 1e-9 && extent - ink > 1e-9 && !strokes) s = (value - ink) / (extent - ink);
  // Already the right size counts as done. Returning false here would start the caller's fallback
  // for no change.
  if (s * 100 == 100) return true;
  if (!positive_finite(s)) return false;
  const std::int64_t anchor = std::clamp<std::int64_t>(referenceAnchorIndex ? referenceAnchorIndex() : 0, 0, 8);
  const double fx = std::clamp((anchor % 3) * 0.5, 0.0, 1.0), fy = std::clamp((anchor / 3) * 0.5, 0.0, 1.0);
  double px, py;
  // With scaling strokes the whole measured box grows evenly, so the reference point can be taken
  // on that box. Otherwise it is taken on the geometry inside the ink, as in setSelectionGeometry.
  if (strokes) {
    px = page->x + fx * page->w;
    py = page->y + fy * page->h;
  } else {
    const double hl = std::max(0.0, halo.left), hr = std::max(0.0, halo.right);
    const double ht = std::max(0.0, halo.top), hb = std::max(0.0, halo.bottom);
    px = page->x + hl + fx * std::max(0.0, page->w - hl - hr);
    py = page->y + ht + fy * std::max(0.0, page->h - ht - hb);
  }
  if (!haveMasterAfterRecovery()) return false;
  const Keys again = native_model->masterSelectionNids();
  if (again.empty()) return false;
  const Keys done = native_model->masterTransformCommit(again, std::string("scale"), s * 100, s * 100, 0,
                                                        std::string(), -1, px, py, true, false, std::string("Resize"));
  // An empty result means that the model changed nothing, so the fallback may still try.
  if (done.empty()) return false;
  syncWebMirrorAfterCommit(done);
  return true;
}

void NorvSkiaEngine::js_resize_selection_a(const std::string& name, double value, Done done) {
  // The proportional way is tried first, and the single attribute is changed only when it
  // declines, so one request does not run both edits.
  if (!resizeSelectionProportionally(name, value)) js_change_attribute_a(name, value, true);
  if (done) done();
}

void NorvSkiaEngine::js_set_selection_size_a(double width, double height, Done done) {
  // A successful proportional resize settles the height through the common factor, so the height
  // argument is used only in the fallback, which sets the two sides one after the other.
  if (!resizeSelectionProportionally("width", width)) {
    js_change_attribute_a("width", width, true);
    js_change_attribute_a("height", height, true);
  }
  if (done) done();
}

void NorvSkiaEngine::js_set_scale_strokes_a(bool on, Done done) {
  // Both resize methods read this switch back through masterGetScaleStrokes, so it affects how
  // later sizes are worked out and leaves the current geometry alone.
  native_model->masterSetScaleStrokes(on);
  if (done) done();
}

}  // namespace engine
