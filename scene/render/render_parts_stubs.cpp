// Stand-ins for drawing routines that have not landed yet. Each section goes
// away when the file implementing its routines is added.
#include "scene/render/render_parts.h"

namespace svgscene {

}  // namespace svgscene
