#include "scripting/host/text_engine_shared.h"

namespace svgscene {

TextEngine* shared_script_text_engine() {
  // Never destroyed: font queries may come while the process exits.
  static TextEngine* engine = new TextEngine();
  return engine->font_manager() && engine->has_shaper() ? engine : nullptr;
}

}  // namespace svgscene
