#pragma once
// The path-edit fields of the view: the primary path (or brush spine), its
// companions, the anchor selection and the gestures under way. The view
// keeps its switches (on, primary node, dragging, move-all, marquee,
// conversion) beside its other gesture flags; everything else is here.
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/pathedit/raw_segs.h"
#include "scene/core/geometry.h"
#include "scene/effects/brush_def.h"
#include "scene/effects/brush_stamp.h"

namespace canvas::pathedit {

struct PathEditState {
  // The brush stroke group whose spine is edited (0: a path is edited).
  std::uint64_t spineGroup = 0;
  svgscene::BrushDef spineBrush;
  svgscene::BrushBBox spineArt;
  std::string spineBrushId;
  std::string spineDefJson;

  std::vector<RawSeg> raw;       // committed segments of the primary object
  std::vector<RawSeg> draft;     // raw with the running drag applied
  std::vector<PEGrip> grips;     // of raw, or of draft during a preview
  std::vector<PELine> lines;
  svgscene::Mat3 abs;            // path-local to world
  svgscene::Mat3 inv;            // world to path-local
  std::vector<std::int32_t> selected;  // selected anchors, in selection order

  // The grip drag.
  std::int32_t dragSeg = -1;
  bool dragCtrl = false;
  std::int32_t dragCtrlNum = 0;
  bool symmetric = false;
  bool linked = false;
  svgscene::Point downLocal{};
  double dragDx = 0, dragDy = 0;

  // The anchor marquee (world corners) and the selections it started from.
  svgscene::Point marqStart{}, marqCur{};
  std::vector<std::int32_t> marqBase;
  std::vector<std::vector<std::int32_t>> marqCoBase;

  std::vector<PECompanion> co;

  // What the press found.
  bool downAlt = false;
  std::int32_t downAnchorSeg = -1;
  bool downPlainAnchor = false;

  // Moving the whole primary path.
  svgscene::Point moveAllStart{};
  svgscene::Point moveAllDelta{};

  // The anchor conversion drag.
  std::int32_t convertSeg = -1;
  bool convertMoved = false;
  svgscene::Point convertAnchor{};
  double convertHx = 0, convertHy = 0;

  // Point transforms: the bases the gesture started from.
  std::vector<RawSeg> xfPtsBase;
  std::vector<std::vector<RawSeg>> xfCoBase;

  // The primary path's data as last read or written, to notice an undo.
  std::string knownD;
};

}  // namespace canvas::pathedit
