#pragma once
// SVGInfoPanelVMProtocol: the one small interface through which the vector
// palettes change the selection. The palettes reach it weakly through the
// shared panel view model; every operation is called on the main thread,
// returns at once and reports nothing.
//
// Five operations (begin_undo, end_undo, change_attribute, change_angle,
// change_blur) form the panel undo gesture: a drag on a panel control sends
// values that are held back, and only the last one is applied, once.
#include <cstdint>
#include <string>

namespace engine {

class SVGInfoPanelVMProtocol {
 public:
  virtual ~SVGInfoPanelVMProtocol() = default;

  virtual void begin_undo(const std::string& attr) = 0;
  virtual void end_undo() = 0;
  virtual void change_attribute(const std::string& name, double value, bool final) = 0;
  // Whole degrees.
  virtual void change_angle(std::int64_t angle) = 0;
  virtual void change_blur(double std_dev) = 0;
  virtual void align_element(const std::string& code) = 0;
  virtual void distribute(const std::string& type) = 0;
  virtual void change_stroke_style(const std::string& dasharray) = 0;
  virtual void set_text_anchor(const std::string& anchor) = 0;
  virtual void set_stroke_attr(const std::string& name, const std::string& value) = 0;
  virtual void set_stroke_align(const std::string& mode) = 0;
  virtual void set_marker(const std::string& position, const std::string& type) = 0;
  virtual void set_marker_scale(double percent) = 0;
  virtual void set_blend_mode(const std::string& mode) = 0;
  virtual void set_nonscaling_stroke(bool on) = 0;
  virtual void set_scale_strokes(bool on) = 0;
  virtual void show_color_picker(const std::string& color, bool is_stroke) = 0;
  virtual void switch_paint() = 0;
  virtual void set_paint(const std::string& target, const std::string& value) = 0;
  // true: the selected segments become cubic curves; false: straight lines.
  virtual void set_segtype(bool curve) = 0;
  virtual void set_font_family(const std::string& family) = 0;
  virtual void set_font_size(std::int64_t size) = 0;
  virtual void nudge_font_size(double delta) = 0;
  virtual void set_font_bold_italic(bool bold, bool italic) = 0;
  virtual void node_clone() = 0;
  virtual void node_delete() = 0;
  virtual void open_close_path() = 0;
  virtual void round_selected_corners() = 0;
};

}  // namespace engine
