#pragma once
// The fields of an in-place text editing session: the editor of the edited
// element, its resolved font, the measured carets of its lines, the index
// tables between graphemes, bytes and UTF-16 units, the input method's
// uncommitted text and the open style preview. The view keeps its switch
// (`textEdit_`) beside its other gesture flags; everything else is here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/geometry.h"
#include "scene/core/transaction.h"
#include "scene/text/area/area_measure.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_on_path.h"
#include "scene/text/text_font.h"

namespace canvas::textedit {

// One caret of text on a path, in the text's own coordinates: the top and
// bottom of the caret line across the text and its point on the path.
struct TPCaret {
  double topX = 0, topY = 0;
  double botX = 0, botY = 0;
  double baseX = 0, baseY = 0;
};

// A drag of one bracket of a text on a path (kind 0 start, 1 centre, 2
// end); ends are -1 when none.
struct TextPathDrag {
  int kind = 0;
  std::uint64_t text = 0;
  std::uint64_t textPath = 0;
  bool moved = false;
  double start = 0, end = -1;
  bool flip = false;
  double origStart = 0, origEnd = -1;
  bool origFlip = false;
};

// The text pencil's options (host properties) and its measured text.
struct TextPencilSettings {
  std::string text;
  std::string fontFamily;  // empty: "Helvetica"
  double fontSize = 24;
  bool perWord = false;
  bool naturalSpacing = false;
  std::int64_t start = 0;
  bool autoAdvance = true;
  bool sizeBySpeed = false;
  double speedMinScale = 0.6;
  double speedMaxScale = 2.5;
  double speedRef = 400;
  std::optional<std::string> fillHex;
  bool colorBySpeed = false;
  std::string slowColorHex = "#000000";
  std::string fastColorHex = "#FF3B30";
};

struct TextPencilState {
  std::uint64_t cursor = 0;
  std::string cacheKey;
  std::vector<double> advances;
  std::vector<std::size_t> boundaries;
};

// The edited element as the kept content raster shows it: its start tag
// (but for the editing records, which draw nothing) and each child as
// written, with what a line's ink reach needs.
struct DrawnText {
  struct Line {
    std::string svg;
    bool plain = false;  // a tspan placed at one x and y, sizes in plain numbers
    double y = 0;        // its baseline
    double size = 0;     // the largest font size it sets itself, 0 for none
  };
  std::uint64_t node = 0;
  std::uint64_t changes = 0;  // the scene's change count it was read at
  // The open typing session's changes then (not yet told to observers).
  std::size_t sessionChanges = 0;
  const void* sessionFirst = nullptr;
  std::string tag;
  std::vector<Line> lines;
};

struct TextEditState {
  bool area = false;
  bool textPath = false;
  std::uint64_t node = 0;
  std::uint64_t syncedCursor = 0;  // the history position last reported to the host
  std::optional<svgscene::TextEditor> editor;
  svgscene::TextFont font;
  int anchor = 0;
  double elemX = 0, elemY = 0;
  svgscene::TextMetrics metrics;
  svgscene::MultiLineMetrics ml;
  std::vector<double> mlBaseline;
  bool multi = false;
  std::vector<TPCaret> tpCaret;
  std::vector<std::size_t> graphemeBytes;
  svgscene::Mat3 abs;
  svgscene::Mat3 inv;
  std::uint64_t dragAnchor = 0;
  bool caretVisible = true;
  bool selSigHas = false;
  std::uint64_t selSigLen = 0, selSigStart = 0, selSigEnd = 0;
  std::optional<svgscene::Transaction> charPreviewTx;
  std::uint64_t createNode = 0;
  bool typed = false;
  // Area text: laid out again only when the metrics are rebuilt (the
  // overflow) or the caret moved (its box); every frame reads these.
  std::uint64_t metricsGeneration = 0;
  bool areaOverflow = false;
  std::optional<svgscene::CaretBox> areaCaretBox;
  // The layout the metrics were rebuilt with: the caret box is found in it.
  std::optional<svgscene::AreaReflow> areaLayout;
  std::string areaLayoutContent;  // the content it was made of
  std::uint64_t areaCaretGeneration = 0, areaCaretFocus = 0;
  // The input method's composition and its selection (UTF-16 units).
  bool hasMarked = false;
  std::string marked;
  std::uint64_t markedSelLoc = 0, markedSelLen = 0;
  std::optional<DrawnText> drawn;

  // Back to the state without a session (the editor and an open preview
  // go first: destroying the editor commits its open typing).
  void clear() {
    charPreviewTx.reset();
    editor.reset();
    area = textPath = multi = typed = hasMarked = selSigHas = false;
    node = createNode = dragAnchor = 0;
    font = svgscene::TextFont{};
    anchor = 0;
    elemX = elemY = 0;
    metrics = svgscene::TextMetrics{};
    ml = svgscene::MultiLineMetrics{};
    mlBaseline.clear();
    tpCaret.clear();
    graphemeBytes.clear();
    abs = inv = svgscene::Mat3{};
    caretVisible = true;
    areaOverflow = false;
    areaCaretBox.reset();
    areaLayout.reset();
    areaLayoutContent.clear();
    selSigLen = selSigStart = selSigEnd = 0;
    marked.clear();
    markedSelLoc = markedSelLen = 0;
    drawn.reset();
  }
};

}  // namespace canvas::textedit
