// Area-text frame commands on the scene's selection: fitting the frame,
// Fit Headline, the frame options, text wrap and text threads. Each runs
// one engine operation through an editor on the target text.
#include <nlohmann/json.hpp>

#include "canvas/debug_logs.h"
#include "canvas/norv_skia_view.h"
#include "canvas/text/text_fonts.h"
#include "scene/text/area/area_fitting.h"
#include "scene/text/area/text_wrap.h"
#include "scene/text/area/thread_ops.h"
#include "util/klogger.h"

namespace canvas {

using svgscene::Node;

// The shared course of the commands that change area text: check the target, open an editor, run
// op, commit the session and redraw. Only a successful op is logged and reported as a master
// commit.
template <class Op>
bool NorvSkiaView::teAreaOperation(std::uint64_t target, const char* log, Op op) {
  // Target 0 is refused here, so callers may pass on the 0 from soleFittableAreaText without
  // testing it.
  if (!scene_ || target == 0) return false;
  svgscene::TextEditor editor(*scene_, target);
  if (!editor.editable_ || !editor.area_) return false;
  // The measuring function has to be in place before op runs, since op may lay out the text.
  editor.areaMeasure_ = areaMeasureFn();
  const bool ok = op(editor);
  // The session is closed whether or not op succeeded.
  editor.commitSession();
  if (ok) {
    // The cached document picture must go before renderNow, or the old text could be drawn again.
    releaseDocPicture();
    ALog().log_info(log);
    NorvSkiaProtoLog("%s", log);
    if (isSkiaMaster()) fireMasterCommit();
  }
  renderNow();
  return ok;
}

// Reads the scene's own selection, not the view's. It gives 0 unless exactly one object is
// selected, that object is area text and the view is in master mode.
std::uint64_t NorvSkiaView::soleFittableAreaText() const {
  if (!isSkiaMaster() || !scene_ || scene_->selection_.size() != 1) return 0;
  const std::uint64_t id = scene_->selection_[0];
  return norv_is_area_text_element(svgscene::find_node(scene_->root(), id)) ? id : 0;
}

// Opens an editor only to ask the question; no session is committed and nothing is redrawn.
bool NorvSkiaView::canFitAreaTextToContent() const {
  const std::uint64_t t = soleFittableAreaText();
  if (!t) return false;
  svgscene::TextEditor editor(*scene_, t);
  if (!editor.editable_ || !editor.area_) return false;
  // areaMeasureFn is not a const member, so this const query has to cast to reach it.
  editor.areaMeasure_ = const_cast<NorvSkiaView*>(this)->areaMeasureFn();
  return svgscene::area_can_fit(editor);
}

bool NorvSkiaView::fitAreaTextToContent() {
  const std::uint64_t t = soleFittableAreaText();
  const std::string log = "[SkiaProto] fit area-text frame to content nid=" + std::to_string(t);
  return teAreaOperation(t, log.c_str(), [](svgscene::TextEditor& e) { return svgscene::fitAreaToContent(e); });
}

// Follows the same steps as canFitAreaTextToContent, with the headline test at the end.
bool NorvSkiaView::canFitHeadline() const {
  const std::uint64_t t = soleFittableAreaText();
  if (!t) return false;
  svgscene::TextEditor editor(*scene_, t);
  if (!editor.editable_ || !editor.area_) return false;
  editor.areaMeasure_ = const_cast<NorvSkiaView*>(this)->areaMeasureFn();
  return svgscene::canFitHeadline(editor);
}

bool NorvSkiaView::fitHeadline() {
  const std::uint64_t t = soleFittableAreaText();
  const std::string log = "[SkiaProto] fit headline nid=" + std::to_string(t);
  return teAreaOperation(t, log.c_str(), [](svgscene::TextEditor& e) { return svgscene::fitHeadline(e); });
}

// Returns no value, rather than an empty object, when the selection is not a single editable area
// text.
std::optional<nlohmann::ordered_json> NorvSkiaView::areaTypeOptions() const {
  const std::uint64_t t = soleFittableAreaText();
  if (!t) return std::nullopt;
  svgscene::TextEditor editor(*scene_, t);
  if (!editor.editable_ || !editor.area_) return std::nullopt;
  editor.areaMeasure_ = const_cast<NorvSkiaView*>(this)->areaMeasureFn();
  const svgscene::AreaTypeOptions o = svgscene::areaTypeOptions(editor);
  nlohmann::ordered_json j;
  j["isArea"] = 1;
  j["width"] = o.width;
  j["height"] = o.height;
  // The single inset reports the top side only. With sides of 4, 8, 4 and 8 it reads 4, and the
  // separate keys carry the rest.
  j["inset"] = o.insetTop;
  j["insetTop"] = o.insetTop;
  j["insetRight"] = o.insetRight;
  j["insetBottom"] = o.insetBottom;
  j["insetLeft"] = o.insetLeft;
  j["vAlign"] = o.vAlign;
  j["firstBaseline"] = o.firstBaseline;
  j["firstBaselineMin"] = o.firstBaselineMin;
  return j;
}

// Changes only the options that are given. Returns false for input that is not an object, and also
// when no single area text is selected.
bool NorvSkiaView::setAreaTypeOptions(const std::optional<nlohmann::ordered_json>& options) {
  if (!options || !options->is_object()) return false;
  const std::uint64_t t = soleFittableAreaText();
  svgscene::AreaTypeOptionChanges ch;
  // A key that is missing or has the wrong type leaves its change unset. Given a width of 200 and
  // a numeric vAlign, only the width is passed on.
  auto num = [&](const char* key, std::optional<double>& out) {
    if (auto it = options->find(key); it != options->end() && it->is_number()) out = it->get<double>();
  };
  auto str = [&](const char* key, std::optional<std::string>& out) {
    if (auto it = options->find(key); it != options->end() && it->is_string()) out = it->get<std::string>();
  };
  num("width", ch.width);
  num("height", ch.height);
  num("inset", ch.inset);
  num("insetTop", ch.insetTop);
  num("insetRight", ch.insetRight);
  num("insetBottom", ch.insetBottom);
  num("insetLeft", ch.insetLeft);
  num("firstBaselineMin", ch.firstBaselineMin);
  str("vAlign", ch.vAlign);
  str("firstBaseline", ch.firstBaseline);
  const std::string log = "[SkiaProto] set area type options nid=" + std::to_string(t);
  return teAreaOperation(t, log.c_str(), [&](svgscene::TextEditor& e) { return svgscene::setAreaTypeOptions(e, ch); });
}

// Both flags stay 0 outside master mode or without a scene, so callers can read the keys in every
// case.
nlohmann::ordered_json NorvSkiaView::textWrapCaps() const {
  nlohmann::ordered_json j{{"make", 0}, {"release", 0}};
  if (!isSkiaMaster() || !scene_) return j;
  const svgscene::WrapCaps c = svgscene::wrap_caps(*scene_, scene_->selection_);
  j["make"] = c.make ? 1 : 0;
  j["release"] = c.release ? 1 : 0;
  return j;
}

// Unlike soleFittableAreaText, this accepts other objects in the selection, which are the ones to
// wrap around. Two area texts are ambiguous and give 0.
std::uint64_t NorvSkiaView::soleWrappableAreaText() const {
  if (!scene_) return 0;
  std::uint64_t found = 0;
  for (std::uint64_t id : scene_->selection_)
    if (norv_is_area_text_element(svgscene::find_node(scene_->root(), id))) {
      if (found) return 0;
      found = id;
    }
  return found;
}

bool NorvSkiaView::textWrapMake() {
  if (!isSkiaMaster() || !scene_) return false;
  const std::vector<std::uint64_t> sel = scene_->selection_;
  const std::uint64_t t = soleWrappableAreaText();
  if (!t || sel.empty()) return false;
  std::vector<std::uint64_t> objects;
  for (std::uint64_t id : sel)
    if (id != t) objects.push_back(id);
  // Wrapping needs at least one object besides the text.
  if (objects.empty()) return false;
  const std::string log =
      "[SkiaProto] text wrap make nid=" + std::to_string(t) + " (" + std::to_string(objects.size()) + " objects)";
  return teAreaOperation(t, log.c_str(), [&](svgscene::TextEditor& e) { return svgscene::wrapMake(e, objects); });
}

// The selection may hold the wrapped text itself or objects tied to it; wrapped_area_text resolves
// either to the text that is edited.
bool NorvSkiaView::textWrapRelease() {
  if (!isSkiaMaster() || !scene_) return false;
  const std::vector<std::uint64_t> sel = scene_->selection_;
  const std::uint64_t a = svgscene::wrapped_area_text(*scene_, sel);
  if (!a) return false;
  std::vector<std::uint64_t> objects;
  // When the text itself is selected the object list stays empty. Otherwise the selected objects
  // are passed, to say which ones the release concerns.
  if (std::find(sel.begin(), sel.end(), a) == sel.end()) objects = sel;
  const std::string log = "[SkiaProto] text wrap release nid=" + std::to_string(a);
  return teAreaOperation(a, log.c_str(), [&](svgscene::TextEditor& e) { return svgscene::wrapRelease(e, objects); });
}

nlohmann::ordered_json NorvSkiaView::textThreadCaps() const {
  nlohmann::ordered_json j{{"create", 0}, {"release", 0}, {"remove", 0}};
  if (!isSkiaMaster() || !scene_) return j;
  const svgscene::ThreadCaps c = svgscene::thread_caps(*scene_, scene_->selection_);
  j["create"] = c.create ? 1 : 0;
  j["release"] = c.release ? 1 : 0;
  j["remove"] = c.remove ? 1 : 0;
  return j;
}

// Needs two or more selected boxes. The first is the editor's target, and the full list goes to
// threadCreate in selection order.
bool NorvSkiaView::textThreadCreate() {
  if (!isSkiaMaster() || !scene_ || scene_->selection_.size() < 2) return false;
  const std::vector<std::uint64_t> sel = scene_->selection_;
  const std::string log = "[SkiaProto] thread create (" + std::to_string(sel.size()) + " boxes)";
  const bool ok =
      teAreaOperation(sel.front(), log.c_str(), [&](svgscene::TextEditor& e) { return svgscene::threadCreate(e, sel); });
  // Threading changes which text fits in which frame, so the stored overflow result must be worked
  // out again. Release and remove clear it for the same reason.
  if (ok) areaOverflowValid_ = false;
  return ok;
}

bool NorvSkiaView::textThreadRelease() {
  // Works from exactly one selected box, and threadRelease decides whether it belongs to a thread.
  if (!isSkiaMaster() || !scene_ || scene_->selection_.size() != 1) return false;
  const bool ok = teAreaOperation(scene_->selection_[0], "[SkiaProto] thread release",
                                  [](svgscene::TextEditor& e) { return svgscene::threadRelease(e); });
  if (ok) areaOverflowValid_ = false;
  return ok;
}

// Takes the same path as textThreadRelease but runs threadRemove on the selected box.
bool NorvSkiaView::textThreadRemove() {
  if (!isSkiaMaster() || !scene_ || scene_->selection_.size() != 1) return false;
  const bool ok = teAreaOperation(scene_->selection_[0], "[SkiaProto] thread remove",
                                  [](svgscene::TextEditor& e) { return svgscene::threadRemove(e); });
  if (ok) areaOverflowValid_ = false;
  return ok;
}

}  // namespace canvas
