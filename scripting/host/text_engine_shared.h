#pragma once
// The one text engine of the script host (font queries and text boxes),
// made on first use and kept for the process. Null when it lacks a font
// manager or a shaper. Script runs use it one at a time.
#include "scene/text/text_engine.h"

namespace svgscene {

TextEngine* shared_script_text_engine();

}  // namespace svgscene
