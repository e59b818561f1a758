// Solid paint, live colour previews, fill/stroke swap, gradients (with their
// slider previews), patterns and mesh gradients. The model holds one preview
// at a time: a colour preview and a gradient preview replace each other, and
// either ends as exactly one undo step or is rolled back.
#include <algorithm>
#include <cctype>

#include "engine/norv_skia_engine.h"
#include "engine/payload.h"

namespace engine {

namespace {

std::string lower_ascii(std::string s) {
  // The parameter is an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A number key of a payload: a number, else the default.
double number_or(const Payload& p, const char* key, double fallback) {
  // A value of another type counts as missing: a size given as the text "20" yields the fallback,
  // not 20.
  auto it = p.find(key);
  return it != p.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string text_or(const Payload& p, const char* key, const char* fallback) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// An integer key, also from a number with a fraction (cut towards zero).
std::int64_t integer_or(const Payload& p, const char* key, std::int64_t fallback) {
  auto it = p.find(key);
  if (it == p.end() || !it->is_number()) return fallback;
  // Whole numbers are read directly, since a detour through double would lose digits beyond 2^53.
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double v = it->get<double>();
  // Keeps the cast defined: the bound lies just inside the 64-bit range of about 9.22e18. The test
  // is written so that NaN fails it as well and gives the fallback. A value of -2.7 passes and
  // becomes -2.
  if (!(v > -9.0e18 && v < 9.0e18)) return fallback;
  return static_cast<std::int64_t>(v);
}

// The child shapes of a pattern tile: a non-empty array of arrays of texts.
bool is_child_shape_list(const Payload& v) {
  // An empty outer list is refused, so js_set_pattern_fill_a uses a named tile instead. An empty
  // inner list passes.
  if (!v.is_array() || v.empty()) return false;
  return std::all_of(v.begin(), v.end(), [](const Payload& entry) {
    return entry.is_array() && std::all_of(entry.begin(), entry.end(), [](const Payload& t) { return t.is_string(); });
  });
}

Dict stops_of(const NorvGradientRequest& r) {
  // Starts as an array so that a request without stops sends an empty list rather than null.
  Dict stops = Dict::array();
  for (const Payload& s : r.stops) stops.push_back(s);
  return stops;
}

// A read-back dictionary: the model's object, or none.
std::optional<Dict> dictionary_or_none(const std::optional<Dict>& d) {
  if (!d || !d->is_object()) return std::nullopt;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Solid paint
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_set_colorx_a(const std::string& target, const std::optional<KBColorRGBA>& colour, Done done) {
  const std::optional<std::string> digits =
      colour ? colorHexDigits(colour->red, colour->green, colour->blue) : std::nullopt;
  // No colour, or one that gives no digits, changes nothing; the callback still runs.
  if (!digits) {
    if (done) done();
    return;
  }
  // While a preview is active, fill and stroke are only shown, with no commit. Any other target
  // goes to routePaint even then.
  if (paintPreviewActive && (target == "fill" || target == "stroke")) {
    applyColorPreview(target, *digits);
    if (done) done();
    return;
  }
  // The model takes bare digits and the remembered paint has the hash: "ff0000" and "#ff0000".
  routePaint(target, *digits, "#" + *digits);
  if (done) done();
}

void NorvSkiaEngine::openColorPicker(const std::string& color, bool is_stroke) {
  const std::shared_ptr<NorvDocManagerProtocol> dm = gui_delegatex();
  if (!dm) return;
  const std::string target = is_stroke ? "stroke" : "fill";
  // The picker's callback can come after the engine is gone, so it must not keep the engine alive
  // or use a bare this.
  std::weak_ptr<NorvSkiaEngine> weak = weak_from_this();
  dm->showColorPicker(color, is_stroke ? "Stroke Color" : "Fill Color", target, {},
                      [weak, target](const KBColorRGBA& c) {
                        // Previews while the window's live changes flow (the flag is
                        // set), commits once the flag is clear.
                        if (std::shared_ptr<NorvSkiaEngine> e = weak.lock()) e->js_set_colorx_a(target, c);
                      });
}

void NorvSkiaEngine::js_set_paint_a(const std::string& target, const std::string& value, Done done) {
  // "none" in any case; a colour keeps the digits as the caller wrote them.
  if (lower_ascii(value) == "none") {
    routePaint(target, "none", "none");
  } else if (isHexColor(value)) {
    // Both spellings end up alike: "#FFaa00" and "FFaa00" give the digits "FFaa00" and the paint
    // "#FFaa00". A value that is neither a colour nor "none" is ignored.
    const std::string digits = value.front() == '#' ? value.substr(1) : value;
    routePaint(target, digits, "#" + digits);
  }
  if (done) done();
}

// Offers the paint to one taker after another: gradient stop, edited text, then the selection. The
// first two end the method when they accept; a false answer lets the next one try. "none" skips
// the gradient stop.
void NorvSkiaEngine::routePaint(const std::string& target, const std::string& digits, const std::string& paint) {
  // The current gradient stop, while the gradient tool works on it.
  if (paint != "none" && setSelectedGradientStopColor(target, digits, false)) {
    rememberCurrentPaint(target, paint, false);
    return;
  }
  // The characters of the text being edited on the canvas.
  if (target == "fill" && !paintTargetsAreaTextFrame() && textEditCharStyle &&
      textEditCharStyle(StringMap{{"fill", paint}, {"fsw", ""}})) {
    rememberCurrentPaint(target, paint, false);
    return;
  }
  bool committed = false;
  if (haveMasterAfterRecovery()) {
    const Keys sel = native_model->masterSelectionNids();
    if (!sel.empty()) {
      // The nodes painted are worked out from the selection and may differ from it, while the
      // mirror below is synced with the selection itself.
      const Keys targets = native_model->masterPaintTargetNids(sel, gpu_paint_family);
      if (native_model->masterSetColor(targets, target, digits)) {
        syncWebMirrorAfterCommit(sel);
        committed = true;
      }
    }
  }
  // The last argument is true only when nothing took the paint. In that case the digits also go to
  // applyColorToEditedText.
  rememberCurrentPaint(target, paint, !committed);
  if (!committed) applyColorToEditedText(target, digits);
}

void NorvSkiaEngine::applyColorPreview(const std::string& target, const std::string& digits) {
  // Tries the gradient stop first, as routePaint does, but with the preview flag set. Otherwise it
  // asks for paint targets with the same selection and family, so preview and commit address the
  // same nodes.
  if (!setSelectedGradientStopColor(target, digits, true)) {
    const Keys targets = native_model->masterPaintTargetNids(native_model->masterSelectionNids(), gpu_paint_family);
    native_model->masterSetColorPreview(targets, target, digits);
  }
  if (onTransformPreviewRepaint) onTransformPreviewRepaint();
}

void NorvSkiaEngine::js_panel_switch_paint_a(Done done) {
  const Keys sel = selectionForEdit();
  if (!sel.empty() && native_model->masterSwitchPaint(sel)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

// ---------------------------------------------------------------------------
// Gradients
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_set_gradient_fill_a(const Payload& payload, Done done) {
  const NorvGradientRequest r = parseGradientPayload(payload);
  const Keys sel = selectionForEdit();
  if (!sel.empty() &&
      native_model->masterSetGradient(sel, r.target, r.kind, r.angle, r.spread, stops_of(r), r.params.value_or(Dict())))
    syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::previewGradient(const Payload& payload) {
  // No rebuild of a lost master here: a preview is only ever shown on the
  // document the drag started on.
  if (!native_model->hasMaster()) return;
  // Takes the master's selection directly; selectionForEdit is what the committing methods use.
  const Keys sel = native_model->masterSelectionNids();
  if (sel.empty()) return;
  const NorvGradientRequest r = parseGradientPayload(payload);
  native_model->masterSetGradientPreview(sel, r.target, r.kind, r.angle, r.spread, stops_of(r),
                                         r.params.value_or(Dict()));
  repaint_preview();
}

bool NorvSkiaEngine::finishGradientPreview(const std::optional<Payload>& payload) {
  if (!native_model->hasMaster()) return false;
  if (payload) {
    // The final values are shown as a preview first, because the commit below takes no values of
    // its own and works on the preview the model holds.
    previewGradient(*payload);
    std::string target = "fill";
    if (auto it = payload->find("target"); it != payload->end() && it->is_string()) target = it->get<std::string>();
    // 1 means the commit work must follow. 2 also counts as finished, but without that work. Any
    // other answer falls through to the rollback below and returns false.
    const std::int64_t answer = native_model->masterCommitGradientPreview(target);
    if (answer == 1) afterCommit("commit");
    if (answer == 1 || answer == 2) {
      repaint_preview();
      return true;
    }
  }
  // Reached without a payload, which is how a drag is cancelled, or when the commit was not
  // accepted.
  native_model->masterClearGradientPreview();
  repaint_preview();
  return false;
}

void NorvSkiaEngine::js_get_gradient_fill_a(const std::string& target, std::function<void(std::optional<Dict>)> done) {
  const Keys sel = selectionForEdit();
  std::optional<Dict> answer;
  if (!sel.empty()) answer = dictionary_or_none(native_model->masterGetGradient(sel, target));
  if (done) done(std::move(answer));
}

// ---------------------------------------------------------------------------
// Patterns and mesh gradients
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_set_pattern_fill_a(const Payload& payload, Done done) {
  // A payload that is not an object is treated as an empty one, so the defaults apply: a "dots"
  // tile of size 12 in #000000 on the fill.
  const Payload p = payload.is_object() ? payload : Payload::object();
  const std::string target = text_or(p, "target", "fill");
  const auto children = p.find("children");
  // Decides between two model calls: a valid child list is used with the cell size and transform,
  // and the tile keys are then ignored. The iterator points into p, so p must outlive both calls.
  const bool childMode = children != p.end() && is_child_shape_list(*children);
  const Keys sel = selectionForEdit();
  bool ok = false;
  if (!sel.empty()) {
    if (childMode)
      ok = native_model->masterSetPatternChildren(*children, sel, target, number_or(p, "cellW", 0),
                                                  number_or(p, "cellH", 0), text_or(p, "patternTransform", ""));
    else
      ok = native_model->masterSetPattern(sel, target, text_or(p, "tile", "dots"), text_or(p, "color", "#000000"),
                                          text_or(p, "background", ""), number_or(p, "size", 12),
                                          text_or(p, "href", ""), number_or(p, "width", 0), number_or(p, "height", 0));
  }
  if (ok) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

void NorvSkiaEngine::js_apply_mesh_gradient_a(const Payload& payload, std::function<void(std::string)> done) {
  const Payload p = payload.is_object() ? payload : Payload::object();
  const std::string target = text_or(p, "target", "fill");
  // Both default to 2, and fractions are cut, so 3.8 rows become 3. The range is not limited here.
  const std::int64_t rows = integer_or(p, "rows", 2), cols = integer_or(p, "cols", 2);
  Dict colors = Dict::array();
  // The colours are taken whole or not at all: one entry that is not an object, in any row, leaves
  // the empty array, and the mesh is still applied with that.
  if (auto it = p.find("colors");
      it != p.end() && it->is_array() && std::all_of(it->begin(), it->end(), [](const Payload& row) {
        return row.is_array() && std::all_of(row.begin(), row.end(), [](const Payload& c) { return c.is_object(); });
      }))
    colors = *it;
  const Keys sel = selectionForEdit();
  std::string answer;
  if (!sel.empty() && native_model->masterApplyMesh(sel, target, rows, cols, colors)) {
    syncWebMirrorAfterCommit(sel);
    // The answer stays empty when nothing is selected or the model refuses, which is how the
    // caller learns that no mesh was made.
    answer = "mesh";
  }
  if (done) done(answer);
}

void NorvSkiaEngine::js_get_mesh_gradient_a(const std::string& target, std::function<void(std::optional<Dict>)> done) {
  const Keys sel = selectionForEdit();
  std::optional<Dict> answer;
  if (!sel.empty()) answer = dictionary_or_none(native_model->masterGetMesh(sel, target));
  if (done) done(std::move(answer));
}

void NorvSkiaEngine::js_set_mesh_corner_color_a(std::int64_t row, std::int64_t col, const std::string& colour,
                                                const std::string& target, Done done) {
  const Keys sel = selectionForEdit();
  // Row, column and colour are passed on as given; when the model answers false, the mirror is not
  // synced.
  if (!sel.empty() && native_model->masterSetMeshCorner(sel, target, row, col, colour)) syncWebMirrorAfterCommit(sel);
  if (done) done();
}

}  // namespace engine
