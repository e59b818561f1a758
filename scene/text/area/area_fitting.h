#pragma once
// The Area Type Options of an area-text frame (size, insets, vertical
// alignment, first baseline) and the two fitting commands: fit the frame's
// height to its text, and Fit Headline (the font size that makes a one-line
// text fill the frame's width). Edits go into the editor's session; the
// caller commits it as one undo step.
#include <optional>
#include <string>

#include "scene/text/text_editor.h"

namespace svgscene {

struct AreaTypeOptions {
  double width = 1;
  double height = 1;
  double insetTop = 0;
  double insetRight = 0;
  double insetBottom = 0;
  double insetLeft = 0;
  std::string vAlign = "top";
  std::string firstBaseline = "legacy";  // "fixed" for a fixed first baseline
  double firstBaselineMin = 0;
};

struct AreaTypeOptionChanges {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> inset;  // all sides
  std::optional<double> insetTop;
  std::optional<double> insetRight;
  std::optional<double> insetBottom;
  std::optional<double> insetLeft;
  std::optional<std::string> vAlign;
  std::optional<std::string> firstBaseline;
  std::optional<double> firstBaselineMin;
};

AreaTypeOptions areaTypeOptions(const TextEditor& editor);
// True when something changed (then the frame was laid out again).
bool setAreaTypeOptions(TextEditor& editor, const AreaTypeOptionChanges& changes);

// Threaded frames and frames with rows are never fitted.
bool area_can_fit(const TextEditor& editor);
// The frame height that holds all of the text; -1 when it cannot be told.
double areaContentHeight(const TextEditor& editor);
// Sets the frame's height to its content height; true when it changed.
bool fitAreaToContent(TextEditor& editor);

// One non-blank paragraph without per-character font sizes in a fittable
// frame.
bool canFitHeadline(const TextEditor& editor);
// The font size at which the text fills the available width; -1 when it
// cannot be told. Between 1 and 1296.
double headlineFontSize(const TextEditor& editor);
// Sets the element's font size to the headline size; true when it changed.
bool fitHeadline(TextEditor& editor);

}  // namespace svgscene
