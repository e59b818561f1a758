// Drawing-tool results the canvas hands over: shapes, lines, paths, pencil,
// spray and eraser strokes, the eyedropper and ruler guides. Each is one
// master call (one undo step) followed by the commit sequence.
#include <algorithm>
#include <cmath>

#include "engine/norv_skia_engine.h"
#include "engine/norv_xml_scan.h"
#include "engine/payload.h"
#include "engine/spray_store.h"
#include "vectormodel/shape_ops.h"
#include "scene/core/vocabulary.h"
#include "util/defaults.h"

namespace engine {

namespace {

std::vector<svgscene::Point> to_points(const std::vector<std::pair<double, double>>& pts) {
  std::vector<svgscene::Point> out;
  out.reserve(pts.size());
  for (const auto& [x, y] : pts) out.push_back({x, y});
  return out;
}

}  // namespace

// Returns the stored size, or 0 when the defaults object or the key is missing or the value is not
// above zero, so callers get no negative or NaN width. The spray and eraser strokes read it afresh
// on every call, so a changed setting applies from the next stroke.
double stored_brush_width(const char* key) {
  auto d = kb::Defaults::standard();
  const double w = d ? d->doubleOr(key, 0) : 0;
  return w > 0 ? w : 0;  // NaN too
}

// Shared ending of the single-object creators. A missing key and an empty one both count as
// failure: nothing is committed and the answer is nullopt, so a callback never sees an empty
// string here. The commit runs before the answer, so the callback finds the document already
// synced.
void NorvSkiaEngine::commitIfCreated(const std::optional<std::string>& key, const KeyAnswer& done) {
  if (key && !key->empty()) commitAndSync("commit");
  if (done) done(key && !key->empty() ? key : std::nullopt);
}

void NorvSkiaEngine::js_create_shape_a(const std::string& kind, double x, double y, double w, double h,
                                       KeyAnswer done) {
  std::optional<std::string> key;
  // The key stays nullopt when no master can be had, and commitIfCreated then answers without
  // committing.
  if (haveMasterAfterRecovery()) key = native_model->masterCreateShape(kind, std::nullopt, x, y, w, h);
  commitIfCreated(key, done);
}

void NorvSkiaEngine::js_create_shape_nid_a(const std::string& kind, double x, double y, double w, double h,
                                           std::function<void(std::string)> done) {
  // The lambda holds done by reference. That works because js_create_shape_a answers through
  // commitIfCreated before it returns; if the answer were ever deferred, done would have to be
  // captured by value.
  js_create_shape_a(kind, x, y, w, h, [&](std::optional<std::string> key) {
    if (done) done(key.value_or(""));
  });
}

void NorvSkiaEngine::js_create_line_a(double x1, double y1, double x2, double y2,
                                      KeyAnswer done) {
  std::optional<std::string> key;
  if (haveMasterAfterRecovery()) key = native_model->masterCreateLine(std::nullopt, x1, y1, x2, y2);
  commitIfCreated(key, done);
}

// Takes the overloads without a vertex count; createParametricShape is the route that passes sides
// or points explicitly.
void NorvSkiaEngine::js_create_polygon_a(bool star, double cx, double cy, double r, double rot,
                                         KeyAnswer done) {
  std::optional<std::string> key;
  if (haveMasterAfterRecovery())
    key = star ? native_model->masterCreateStar(std::nullopt, cx, cy, r, rot)
               : native_model->masterCreatePolygon(std::nullopt, cx, cy, r, rot);
  commitIfCreated(key, done);
}

void NorvSkiaEngine::js_create_path_a(const std::string& d, bool select,
                                      KeyAnswer done) {
  std::optional<std::string> key;
  if (haveMasterAfterRecovery()) key = native_model->masterCreatePath(d, std::nullopt, select);
  commitIfCreated(key, done);
}

// Creates the shape and returns its key, but does not call commitAndSync as the js_ creators do,
// so that step is left to the caller. Options absent from the map get the fallback written at each
// call: 0 for sizes, 10 for rx, 6 sides, 5 points. The rotation is not used for a rounded
// rectangle.
std::optional<std::string> NorvSkiaEngine::createParametricShape(const std::string& kind,
                                                                 const std::map<std::string, double>& options,
                                                                 double x, double y, double rotation) {
  auto opt = [&](const char* key, double fallback) {
    auto it = options.find(key);
    return it == options.end() ? fallback : it->second;
  };
  // A count that is not finite takes the default; a huge one is held at the
  // model's cap before it becomes an integer (which it could overflow).
  auto count = [&](const char* key, double fallback) {
    double v = opt(key, fallback);
    if (!std::isfinite(v)) v = fallback;
    const double cap = static_cast<double>(vectormodel::kMaxShapeVertexCount);
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. Truncation goes toward zero: 5.9 gives 5 and -3.7 gives -3. Negative counts pass
    // through to the model.
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -cap, cap)));
  };
  // Unknown kinds are turned away before haveMasterAfterRecovery, so a bad name does not set off a
  // recovery.
  if (kind != "roundedrect" && kind != "polygon" && kind != "star") return std::nullopt;
  if (!haveMasterAfterRecovery()) return std::nullopt;
  std::optional<std::string> key;
  if (kind == "roundedrect")
    key = native_model->masterCreateRoundedRect(std::nullopt, x, y, opt("w", 0), opt("h", 0), opt("rx", 10));
  else if (kind == "polygon")
    key = native_model->masterCreatePolygon(std::nullopt, x, y, opt("r", 0), count("sides", 6), rotation);
  else if (kind == "star")
    key = native_model->masterCreateStar(std::nullopt, x, y, opt("r", 0), opt("r2", 0), count("points", 5), rotation);
  // An empty key becomes nullopt, so the caller has one failure value to test.
  if (key && key->empty()) key.reset();
  return key;
}

// The callback runs whether or not anything was pasted and carries no result. Empty text, no
// master or an empty key list all skip the commit.
void NorvSkiaEngine::js_import_svg_a(const std::string& text, Done done) {
  if (!text.empty() && haveMasterAfterRecovery()) {
    const Keys ids = native_model->masterPasteSVG(text, std::nullopt, std::string("top"), std::nullopt, std::nullopt,
                                                  std::string("Import SVG"));
    if (!ids.empty()) commitAndSync("commit");
  }
  if (done) done();
}

// Places an image by building a one-element SVG document around it and pasting that, so it takes
// the same model call as js_import_svg_a under its own undo label. The point cx, cy is the centre
// of the image, not its corner.
void NorvSkiaEngine::js_place_image_a(const std::string& ref, double width, double height,
                                      const std::optional<std::string>& linkPath,
                                      const std::optional<std::string>& linkName,
                                      const std::optional<std::string>& origRef, bool previewScaled, double cx,
                                      double cy, bool centerOnPage, Done done) {
  if (haveMasterAfterRecovery()) {
    // Zero, negative and NaN sizes all fail the comparison and become 100, each side on its own: 0
    // by 50 is placed as 100 by 50.
    const double w = width > 0 ? width : 100, h = height > 0 ? height : 100;
    // The page centre replaces whatever cx and cy the caller passed.
    if (centerOnPage) {
      const auto [pw, ph] = documentPageSize();
      cx = pw / 2;
      cy = ph / 2;
    }
    std::string svg = "<svg" + svgscene::namespace_declarations() + "><image";
    // Writes the value as it stands, without escaping. Any text that comes from outside must go
    // through escapeAttribute first, or a quote or ampersand in it would break the markup.
    const auto attr = [&](std::string_view name, const std::string& value) {
      svg += ' ';
      svg += name;
      svg += "=\"";
      svg += value;
      svg += '"';
    };
    // SVG positions an image by its top left corner, hence half the size is taken off: a centre of
    // 300 with a width of 200 gives x = 200.
    attr("x", formatSVGNumber(cx - w / 2));
    attr("y", formatSVGNumber(cy - h / 2));
    attr("width", formatSVGNumber(w));
    attr("height", formatSVGNumber(h));
    attr("id", "norv_place_tmp");
    // With none, the picture is stretched to fill exactly the given width and height instead of
    // being fitted inside them.
    attr("preserveAspectRatio", "none");
    attr("style", "pointer-events:inherit");
    attr("xlink:href", NorvXMLScan::escapeAttribute(ref));
    // The optional attributes are written only when they hold text, so an absent link leaves no
    // empty attribute behind.
    if (linkPath && !linkPath->empty()) attr(svgscene::vocab::se_link_href, NorvXMLScan::escapeAttribute(*linkPath));
    if (linkName && !linkName->empty()) attr(svgscene::vocab::se_link_name, NorvXMLScan::escapeAttribute(*linkName));
    if (origRef && !origRef->empty()) attr(svgscene::vocab::se_orig_href, NorvXMLScan::escapeAttribute(*origRef));
    if (previewScaled) attr(svgscene::vocab::se_preview_scaled, "1");
    svg += "/></svg>";
    const Keys ids = native_model->masterPasteSVG(svg, std::nullopt, std::string("top"), std::nullopt, std::nullopt,
                                                  std::string("Place Image"));
    if (!ids.empty()) commitAndSync("commit");
  }
  if (done) done();
}

void NorvSkiaEngine::js_pencil_stroke_a(const std::vector<std::pair<double, double>>& points,
                                        const std::vector<double>& times, double zoom, Done done) {
  if (haveMasterAfterRecovery()) {
    auto key = native_model->masterPencilStroke(to_points(points), times, std::nullopt, zoom);
    if (key && !key->empty()) commitAndSync("commit");
  }
  if (done) done();
}

void NorvSkiaEngine::js_create_line_nid_a(double x1, double y1, double x2, double y2,
                                          std::function<void(std::string)> done) {
  // Without a master there is no page to fall back on: the empty id.
  js_create_line_a(x1, y1, x2, y2, [&](std::optional<std::string> key) {
    if (done) done(key.value_or(""));
  });
}

Dict NorvSkiaEngine::sprayStrokeParams() {
  return NorvSprayStore::shared().strokeParams(std::max(stored_brush_width("NorvSpraySize"), 0.0));
}

void NorvSkiaEngine::js_spray_stroke_a(const std::vector<std::pair<double, double>>& points, Done done) {
  if (haveMasterAfterRecovery()) {
    auto key = native_model->masterSprayStroke(to_points(points), std::nullopt, sprayStrokeParams());
    if (key && !key->empty()) commitAndSync("commit");
  }
  if (done) done();
}

void NorvSkiaEngine::js_erase_stroke_a(const std::vector<std::pair<double, double>>& points, Done done) {
  if (haveMasterAfterRecovery() &&
      native_model->masterEraseStroke(to_points(points), std::max(stored_brush_width("NorvEraserSize"), 0.0)))
    commitAndSync("commit");
  if (done) done();
}

// Works on the selection rather than a passed id. The emptiness test comes first, so the model is
// not touched without a selection, and the commit follows only if the model reports a change.
void NorvSkiaEngine::js_eyedropper_apply_a(const std::string& source, Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterEyedropperApply(source, sel)) commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_eyedropper_apply_background_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterEyedropperApplyBackgroundFill(std::string("#ffffff"), sel))
    commitAndSync("commit");
  if (done) done();
}

// Acts on the one object named by nid, whatever is selected, and sets its fill. Without an id or a
// colour nothing is applied, yet done is still called.
void NorvSkiaEngine::js_swatch_apply_a(const std::string& nid, const std::string& swatchId, const std::string& color,
                                       Done done) {
  // An empty swatch id still applies the colour, unlinked.
  if (!nid.empty() && !color.empty() && haveMasterAfterRecovery() &&
      native_model->masterSwatchApply({nid}, std::string("fill"), swatchId, color))
    commitAndSync("commit");
  if (done) done();
}

// Guides use syncWebMirrorDocumentOnly in place of commitAndSync, and only when the model accepted
// the change; js_set_guide_position_a follows the same rule.
void NorvSkiaEngine::js_add_guide_a(const std::string& orientation, double coord, Done done) {
  if (haveMasterAfterRecovery() && native_model->masterCreateGuide(orientation, coord)) syncWebMirrorDocumentOnly();
  if (done) done();
}

void NorvSkiaEngine::js_set_guide_position_a(const std::string& guideId, double coord, Done done) {
  if (haveMasterAfterRecovery() && native_model->masterMoveGuideId(guideId, coord)) syncWebMirrorDocumentOnly();
  if (done) done();
}

}  // namespace engine
