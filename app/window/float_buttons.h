#pragma once
// The two round buttons over the lower-left corner of the work area: one
// opens and closes the Feedback palette and takes files, images and links
// dropped on it as attachments; the other opens and closes the AI console.
// Without a toolkit: the widget draws the look given here and passes hover,
// clicks and drops in.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docmanager/ui_host.h"

inline constexpr double kNorvFloatButtonSide = 44;
inline constexpr double kNorvFloatButtonGap = 10;

// Fill and ring of one button.
struct NorvFloatButtonLook {
  std::uint32_t fill = 0;
  std::uint32_t ring = 0;
  double ring_width = 0;
  friend bool operator==(const NorvFloatButtonLook&, const NorvFloatButtonLook&) = default;
};
NorvFloatButtonLook norv_float_button_look(bool hovering, bool highlighted, std::uint32_t accent = 0xFF007AFF);

// What a drag carries, kind by kind.
struct NorvDropItem {
  enum class Kind { svg, file, image, url, other } kind = Kind::other;
  std::string value;  // the path, link or data
};

class NorvFloatButtons {
 public:
  static constexpr const char* kFeedbackPalette = "Feedback";
  static constexpr const char* kAIConsole = "AI Console";

  explicit NorvFloatButtons(docmanager::PaletteRegistry& registry) : registry_(registry) {}

  // The document the buttons act for; none while its window is closing.
  std::function<docmanager::NorvDocManager*()> manager;
  // Sends a menu action along the window's responder chain.
  std::function<void(const std::string& action)> sendAction;
  // The feedback chat's intake of dropped items: starts loading the ones it
  // can use and answers whether it took any.
  std::function<bool(const std::vector<NorvDropItem>&)> acceptDroppedItems;

  // Shown once the palette or console they open exists.
  bool feedbackShown() const { return registry_.hasPalette(kFeedbackPalette); }
  bool aiShown() const { return registry_.hasPalette(kAIConsole); }

  bool feedbackHovering = false, feedbackDropTargeted = false, aiHovering = false;
  NorvFloatButtonLook feedbackLook() const { return norv_float_button_look(feedbackHovering, feedbackDropTargeted); }
  NorvFloatButtonLook aiLook() const { return norv_float_button_look(aiHovering, false); }

  // Whether a drag with these items would be taken (file, image or link).
  static bool acceptsDrag(const std::vector<NorvDropItem>& items);

  void toggle_feedback_palette();
  void show_feedback_palette();
  bool accept_drop(const std::vector<NorvDropItem>& items);
  void toggle_ai_console();

 private:
  docmanager::NorvDocManager* activate();
  docmanager::PaletteRegistry& registry_;
};
