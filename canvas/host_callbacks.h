/*
 * Gathers the canvas view's outgoing calls as std::function slots in one plain struct, with two
 * aliases for the lists they carry. Elements are named by string ids and geometry travels as
 * doubles, so the host needs no scene types to implement a slot. Five slots return an answer, four
 * a bool and one a string; the others are one-way. Arguments taken by const reference are borrowed
 * for the length of the call, so a host that defers its work must copy them.
 */
#pragma once
// The callbacks through which the canvas view reports to its host (the
// document manager) and asks it for things. The view never calls the host by
// name: each callback is empty until the host sets it, and every firing site
// does nothing when it is empty (a callback with a result then counts as
// having answered false or nothing).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace canvas {

using NidList = std::vector<std::string>;
using PointList = std::vector<std::pair<double, double>>;

// Calling an empty std::function throws std::bad_function_call, so a new firing site has to test
// its slot first. Copying the struct copies the callables with their captures; whatever they
// capture by pointer or reference must outlive each copy.
struct HostCallbacks {
  // One offset serves the whole id list, so a change to several elements arrives as a single call.
  std::function<void(const NidList& nids, double dx, double dy)> onNativeMove;
  std::function<void(const NidList& nids, const std::string& attr, const std::string& value)> onNativeSetAttr;
  std::function<void(const NidList& nids, double sx, double sy, double ax, double ay)> onNativeResize;
  std::function<void(const NidList& nids, double angle)> onNativeRotate;
  // segments and part arrive as text, so sender and host have to agree on their format; the types
  // here do not check it.
  std::function<void(const std::string& nid, const std::string& segments, const std::string& part,
                     std::int64_t control, double dx, double dy, bool linked, const std::string& label)>
      onNativePathEdit;
  std::function<void(const std::string& nid, const std::string& d, const std::string& op, double a, double b)>
      onNativePathOp;
  std::function<void(const std::string& nid, std::int64_t caret)> onNativeTextEditBegin;
  std::function<void(const std::string& nid, const std::string& text, std::int64_t caret)> onNativeTextEdit;
  std::function<void(const std::string& nid)> onNativeTextEditEnd;
  // Three integers of one type follow the flag: length comes before start and end, and a handler
  // that mixes them up still compiles.
  std::function<void(bool hasRange, std::int64_t length, std::int64_t start, std::int64_t end)>
      onNativeTextEditSelChanged;
  std::function<void()> onNativeRequestSelectTool;
  std::function<void(const NidList& nids)> onNativeSelectionChanged;
  std::function<void(double dx, double dy, bool large)> onNudge;
  std::function<void(const std::string& action)> onEditorAction;
  std::function<void(const std::string& tool)> onSelectTool;
  std::function<void(double dx, double dy)> onDuplicateMove;
  std::function<void(const std::string& metric, double delta)> onTextMetricNudge;
  std::function<void(double dx, double dy, bool copy)> onRecordGestureMove;
  std::function<void(const std::string& kind, double sxPercent, double syPercent, double angle,
                     const std::string& option, bool copy, double px, double py, double fx, double fy)>
      onRecordGestureTransform;
  std::function<void(double angle)> onRotate;
  std::function<void()> onDocumentUndo;
  std::function<void()> onDocumentRedo;
  // Runs synchronously: the caller waits for the bool, so the host has to decide before it
  // returns.
  std::function<bool(bool redo)> onPhotoHistoryValidate;
  // Returned by value, so the host can build the text on the spot without keeping it alive.
  std::function<std::string(bool redo)> onPhotoHistoryLabel;
  std::function<bool(const std::string& action)> onPhotoEditAction;
  // Has the same signature as the slot above, so a handler assigned to the wrong one of the two is
  // not caught by the compiler.
  std::function<bool(const std::string& action)> onPhotoEditValidate;
  std::function<void(bool inside, double x, double y)> onPhotoCursor;
  std::function<void(bool forward)> onCycleElement;
  std::function<void(const std::string& nid, const std::string& style)> onTextEditStyle;
  std::function<void(const std::string& nid, const std::string& metric, double value)> onTextEditMetric;
  std::function<void(const std::string& nid, const std::string& alignment)> onTextEditParaAlign;
  std::function<void(const std::string& nid)> onTextEditResetTracking;
  std::function<void()> onMasterCommit;
  std::function<void(const std::string& kind, double x, double y, double w, double h)> onNativeCreateShape;
  std::function<void(const std::string& kind, double x, double y)> onNativeShapeDialog;
  std::function<void(double x1, double y1, double x2, double y2)> onNativeCreateLine;
  std::function<void(const std::string& d, bool select)> onNativeCreatePath;
  std::function<void(double cx, double cy, double radius, double rotation)> onNativeCreatePolygon;
  std::function<void(double cx, double cy, double radius, double rotation)> onNativeCreateStar;
  // points and times are separate lists, and nothing in the types makes their lengths equal;
  // compare the sizes before pairing them by index.
  std::function<void(const PointList& points, const std::vector<double>& times, double zoom)> onNativePencilStroke;
  std::function<void(const PointList& points)> onNativeSprayStroke;
  std::function<void(const PointList& points)> onNativeEraseStroke;
  // The three run lists are likewise separate, to be checked for equal length before one index is
  // used for all.
  std::function<void(const std::string& d, const std::string& text, const std::vector<std::string>& runTexts,
                     const std::vector<double>& runScales, const std::vector<std::string>& runColours,
                     const std::string& family, double size, double letterSpacing, const std::string& fill)>
      onNativeTextPencilStroke;
  std::function<void(double x1, double y1, double x2, double y2, double dx, double dy, double distance,
                     double angle)>
      onNativeMeasure;
  // Live metrics of a transformed box; active false ends them.
  std::function<void(bool active, double x, double y, double w, double h, double angle, bool hasAngle)>
      onLiveMetrics;
  std::function<void(const std::string& nid)> onNativeEyedropper;
  std::function<void()> onNativeEyedropperBackground;
  // One position for the whole list of files.
  std::function<void(const std::vector<std::string>& fileUrls, double vx, double vy)> onDropFiles;
  std::function<bool(const std::string& text)> onSwatchDragProbe;
  std::function<void(const std::string& swatchId, const std::string& targetNid)> onDropSwatch;
  // Carries no values, so a host that needs the new camera has to ask for it.
  std::function<void()> onCameraChanged;
  // A single coordinate without an axis: the guide's direction has to be known from its id.
  std::function<void(const std::string& guideId, double coord)> onNativeGuideMove;
  std::function<void(const std::string& kind, const std::string& guideId, double coord)> onNativeGuideDialog;
};

}  // namespace canvas
