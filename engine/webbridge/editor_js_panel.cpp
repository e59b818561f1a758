// The bridge's side of the panel interface: every operation becomes one
// page call in a task of its own, in call order; errors go to the error
// delegate. The bridge keeps no panel undo gesture: the page keeps its own.
#include "engine/webbridge/norv_editor_js.h"

namespace engine {

// attr is captured by value because the task may run after this call has returned, when the
// caller's string may be gone. The other operations copy their arguments for the same reason.
void NorvEditorJS::begin_undo(const std::string& attr) {
  task([attr](NorvEditorJS& b, Answer<void> d) { b.js_begin_undo_a(attr, std::move(d)); });
}
// Operations without arguments hand eval_a a fixed script. Those with arguments go through a js_
// method of the bridge, so no caller's text is joined into a script here.
void NorvEditorJS::end_undo() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_end_undo()", std::move(d)); });
}
// The lambda works on the bridge passed in as b and uses no member of this, so [=] copies just the
// arguments and captures no pointer to the bridge.
void NorvEditorJS::change_attribute(const std::string& name, double value, bool final) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_change_attribute_a(name, value, final, std::move(d)); });
}
void NorvEditorJS::change_angle(std::int64_t angle) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_change_angle_a(angle, std::move(d)); });
}
void NorvEditorJS::change_blur(double std_dev) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_change_blur_a(std_dev, std::move(d)); });
}
void NorvEditorJS::align_element(const std::string& code) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_align_element_a(code, std::move(d)); });
}
void NorvEditorJS::distribute(const std::string& type) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_distribute_a(type, std::move(d)); });
}
void NorvEditorJS::change_stroke_style(const std::string& dasharray) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_change_stroke_style_a(dasharray, std::move(d)); });
}
void NorvEditorJS::set_text_anchor(const std::string& anchor) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_text_anchor_a(anchor, std::move(d)); });
}
void NorvEditorJS::set_stroke_attr(const std::string& name, const std::string& value) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_stroke_attr_a(name, value, std::move(d)); });
}
// Alignment has no page call of its own: it is written as the attribute data-norv-stroke-align,
// the same way set_stroke_attr writes the others.
void NorvEditorJS::set_stroke_align(const std::string& mode) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_stroke_attr_a("data-norv-stroke-align", mode, std::move(d)); });
}
void NorvEditorJS::set_marker(const std::string& position, const std::string& type) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_marker_a(position, type, std::move(d)); });
}
void NorvEditorJS::set_marker_scale(double percent) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_marker_scale_a(percent, std::move(d)); });
}
void NorvEditorJS::set_blend_mode(const std::string& mode) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_blend_mode_a(mode, std::move(d)); });
}
void NorvEditorJS::set_nonscaling_stroke(bool on) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_nonscaling_stroke_a(on, std::move(d)); });
}
void NorvEditorJS::set_scale_strokes(bool on) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_scale_strokes_a(on, std::move(d)); });
}
// Opens the picker through the delegate and sends each colour it answers with to the page. Without
// a delegate nothing happens. The target, "stroke" or "fill", is fixed when the picker opens and
// travels with the callback.
void NorvEditorJS::show_color_picker(const std::string& color, bool is_stroke) {
  auto gui = gui_delegatex.lock();
  if (!gui) return;
  const std::string target = is_stroke ? "stroke" : "fill";
  std::weak_ptr<NorvEditorJS> weak = weak_from_this();
  gui->showColorPicker(color, is_stroke ? "Stroke Color" : "Fill Color", target,
                       [weak, target](std::optional<std::string> colour) {
                         // The answer may come long after the picker was opened, so the callback
                         // does not keep the bridge alive and drops the colour if it has gone. A
                         // colour of none is passed on to the page call as it is.
                         auto self = weak.lock();
                         if (!self) return;
                         self->task([target, colour](NorvEditorJS& b, Answer<void> d) {
                           b.js_set_colorx_a(target, colour, std::move(d));
                         });
                       });
}
void NorvEditorJS::switch_paint() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_switch_paint()", std::move(d)); });
}
void NorvEditorJS::set_paint(const std::string& target, const std::string& value) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_paint_a(target, value, std::move(d)); });
}
void NorvEditorJS::set_segtype(bool curve) {
  // The page call takes a number instead of the flag: true is sent as 6 and false as 4.
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_segtype_a(curve ? 6 : 4, std::move(d)); });
}
void NorvEditorJS::set_font_family(const std::string& family) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_font_family_a(family, std::move(d)); });
}
void NorvEditorJS::set_font_size(std::int64_t size) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_font_size_a(size, std::move(d)); });
}
void NorvEditorJS::nudge_font_size(double delta) {
  task([=](NorvEditorJS& b, Answer<void> d) {
    // This call answers with the result of a text edit, while the task's own answer carries just
    // success or an error. The lambda converts between them: the value is dropped and an error is
    // handed on unchanged.
    b.js_nudge_font_size_a(delta, [d = std::move(d)](kb::Result<NorvPageTextEditResult> r) {
      // The answer may be empty, so it is tested before it is called.
      if (!d) return;
      if (r.ok())
        d(kb::ok_status());
      else
        d(r.error());
    });
  });
}
void NorvEditorJS::set_font_bold_italic(bool bold, bool italic) {
  task([=](NorvEditorJS& b, Answer<void> d) { b.js_set_font_bold_italic_a(bold, italic, std::move(d)); });
}
void NorvEditorJS::node_clone() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_node_clone()", std::move(d)); });
}
void NorvEditorJS::node_delete() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_node_delete()", std::move(d)); });
}
void NorvEditorJS::open_close_path() {
  task([](NorvEditorJS& b, Answer<void> d) { b.eval_a("main.js_open_close_path()", std::move(d)); });
}
// Unlike the other operations, this one makes no page call of its own. It goes straight to the
// delegate, at once, and so does not wait for tasks started earlier; without a delegate it does
// nothing.
void NorvEditorJS::round_selected_corners() {
  if (auto gui = gui_delegatex.lock()) gui->x_round_selected_corners();
}

}  // namespace engine
