#pragma once
// The one port through which the document manager's capability cache asks
// the edit engine what the Object, Effect and Type commands can do with the
// current selection. The native engine answers through NativeEngineQueries;
// tests give a fake that counts and answers what they choose.
//
// Answers are JSON so a partial answer is possible, as the engine gives it:
//   outline_stroke, reset_bounding_box, expand_appearance,
//   flatten_transparency, area_text, text_on_path   true / false
//   pathfinder_operands   {"total": n, "boolable": n, "expanded": b}
//   clip_caps, crop_marks_caps   {"make": b, "release": b}
//   blend_caps            {"make": b, "release": b, "steps": n}
//   blend_colors_caps     {"frontback": b, "horizontal": b, "vertical": b}
//   mesh_seed_fill        "fill text" ("" when not available)
//   mosaic_target         {"width": w, "height": h} or null
// A missing key, a value of another type or a failed query (no answer)
// stores the field's default.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class NorvSkiaEngine;
}

namespace docmanager {

// The engine questions, in the order the refresh asks them.
enum class NorvCapQuery : int {
  outline_stroke,
  reset_bounding_box,
  pathfinder_operands,
  clip_caps,
  blend_caps,
  blend_colors_caps,
  crop_marks_caps,
  expand_appearance,
  flatten_transparency,
  mesh_seed_fill,
  mosaic_target,
  area_text,
  text_on_path,
};
inline constexpr int kNorvCapQueryCount = 13;

class NorvEngineQueries {
 public:
  // Called once, on the main thread, now or later; none when the query failed.
  using Answer = std::function<void(std::optional<nlohmann::json>)>;
  virtual ~NorvEngineQueries() = default;

  // Makes the engine read the selection again and report it to the manager
  // (update_selected_panel), then calls done.
  virtual void sync_selection_color(std::function<void()> done) = 0;
  virtual void ask(NorvCapQuery query, Answer done) = 0;
  // Which selection and undo step the answers would describe. Stored state,
  // not a question to the engine: the refresh runs once per change of it.
  virtual std::string selection_key() const = 0;
  // Whether the engine offers the commands of a feature code (menu
  // validation's engine gate). The native engine offers all of them.
  virtual bool supports_feature(int /*code*/) const { return true; }
};

// The native engine behind the port, held weakly: a query after the engine
// went answers as failed.
class NativeEngineQueries final : public NorvEngineQueries {
 public:
  explicit NativeEngineQueries(std::weak_ptr<engine::NorvSkiaEngine> engine) : engine_(std::move(engine)) {}
  void sync_selection_color(std::function<void()> done) override;
  void ask(NorvCapQuery query, Answer done) override;
  std::string selection_key() const override;
  // The engine's tool-support requirement asked with the code; offered
  // while the engine is gone (nothing to gate on).
  bool supports_feature(int code) const override;

 private:
  std::weak_ptr<engine::NorvSkiaEngine> engine_;
};

}  // namespace docmanager
