#pragma once
// The live font preview: while the pointer rests on font families in a font
// menu, the selected text of the active document shows each family without
// an undo step; choosing a family commits it (one step), leaving without a
// choice restores the document's own fonts.
//
// One session at a time against one editor engine (held weakly, so a closed
// document ends it). The engine is called at most once every 0.06 s while
// the pointer moves; the last wish is sent 0.06 s after the hover that fell
// inside the interval. When the last open font menu closes the preview is
// reverted on the next turn of the main queue, unless a choice committed it
// first (the chosen item's action arrives after its menu has closed).
//
// Menus are identified by any pointer the toolkit layer likes; it reports
// openings, highlights (the family of the deepest highlighted row, or none)
// and closings. Everything runs on the main thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/font_preview_port.h"
#include "util/clock.h"
#include "util/main_queue.h"

namespace docmanager {

// The mixed-families placeholder and the recents header marker: never
// previewed, never committed.
bool norv_font_preview_ignores(std::string_view family);

// The bundled image that marks the rows of variable font families.
inline constexpr std::string_view kNorvVariableFontBadge = "textformat.variable";

// A font menu as the badge pass sees it: each row's represented family
// (none for rows without a text object) and its image (none without one).
class NorvFontMenuRows {
 public:
  virtual ~NorvFontMenuRows() = default;
  virtual std::size_t count() const = 0;
  virtual std::optional<std::string> family(std::size_t row) const = 0;
  virtual std::optional<std::string> image(std::size_t row) const = 0;
  virtual void set_image(std::size_t row, std::optional<std::string> image) = 0;
};

class NorvFontPreview : public std::enable_shared_from_this<NorvFontPreview> {
 public:
  using Engine = engine::NorvFontPreviewPort;
  static constexpr std::chrono::milliseconds kInterval{60};

  NorvFontPreview(std::shared_ptr<kb::MainQueue> queue, std::shared_ptr<kb::Clock> clock);
  // The process's instance, on the current main queue and the system clock.
  static const std::shared_ptr<NorvFontPreview>& shared();

  // The engine of the active document (none without one); set by the
  // application.
  std::function<std::shared_ptr<Engine>()> resolve_bridge;
  // An engine offered by a font control, used when none resolves.
  std::weak_ptr<Engine> hinted;

  // Starts a session on the engine (true when one is armed).
  bool arm(const std::shared_ptr<Engine>& engine);
  // Wants a family previewed; none wants the document's own fonts back.
  void hover(std::optional<std::string> family);
  void flush();
  // Ends the session applying the family; false when no session did (the
  // caller then applies the family itself).
  bool commit(const std::string& family);
  void cancel();

  void menu_will_open(const void* menu);
  void menu_closed(const void* menu);
  void finalize(std::int64_t token);

  // Rows of variable families get the badge when they show no image; the
  // badge leaves every other row. `is_variable` defaults to the shared
  // font collection cache.
  static void mark_variable_fonts(NorvFontMenuRows& menu,
                                  const std::function<bool(std::string_view)>& is_variable = {});

  bool session() const { return session_; }
  const std::optional<std::string>& previewing() const { return previewing_; }
  // How many arming failures were logged (diagnostics, tests).
  int arm_failures_logged() const { return arm_failures_logged_; }

 private:
  std::shared_ptr<Engine> resolved();
  void drop_debounce();

  std::shared_ptr<kb::MainQueue> queue_;
  std::shared_ptr<kb::Clock> clock_;
  std::weak_ptr<Engine> js_;
  std::set<const void*> open_menus_;
  bool session_ = false;
  std::optional<std::string> previewing_, pending_;
  kb::PostToken debounce_;
  std::int64_t finalize_token_ = 0;
  std::optional<kb::SteadyTime> last_flush_;  // none: the first hover goes at once
  bool arm_failure_logged_ = false;
  int arm_failures_logged_ = 0;
};

}  // namespace docmanager
