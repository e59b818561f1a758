#pragma once
// The model behind in-place text editing: one text element's flattened
// content, its character index, line structure, per-character styles, caret
// and the open undo session. The canvas creates one editor per edited
// element, feeds it measured grapheme boundaries and destroys it when editing
// ends; every change of one editing session becomes one undo step "Text".
//
// Only a fixed set of text shapes is editable (simple, styled and multi-line
// point text, area text, text on a path); anything else is shown but left
// alone, so editing never destroys structure it cannot write back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/text/para_styles.h"
#include "scene/core/text_codecs.h"

namespace svgscene {

// One grapheme's character style: short keys ("fill", "ff", "fs", "fw", "fi",
// "td", "bs", "tt", "fv", "ts", "vf", "fsw") to value texts.
using CharStyle = std::map<std::string, std::string>;

// The font an area-text measurement is asked for.
struct AreaFont {
  std::string family = "sans-serif";
  double size = 16;
  std::string weight;
  std::string style;
  std::string letter_spacing;
  std::string word_spacing;
  std::string variation_settings;
  std::string stretch;
  double hscale = 1;
  bool kerning = true;
};

// An exclusion shape that area text flows around (frame coordinates).
struct AreaWrapShape {
  std::string path_data;
  double offset = 0;
};

// The settings of one area-text frame.
struct AreaAttrs {
  std::string font_family = "sans-serif";
  double font_size = 16;
  std::string font_weight;
  std::string font_style;
  std::string letter_spacing;
  std::string word_spacing;
  std::string font_variation_settings;
  std::string font_stretch;
  double hscale = 1;
  bool kerning = true;
  double leading = 19.2;
  std::string align = "l";
  std::string valign = "top";
  double indent_left = 0;
  double indent_right = 0;
  double indent_first = 0;
  double space_before = 0;
  double space_after = 0;
  double baseline = 0;
  bool hyphenate = false;
  double inset_top = 0;
  double inset_right = 0;
  double inset_bottom = 0;
  double inset_left = 0;
  bool leading_auto = false;
  std::vector<ParaStyle> para_styles;
  bool para_engine_skia = false;
  std::vector<AreaWrapShape> wrap_shapes;
};

// The effective values of one paragraph: the frame's, replaced field by field
// by the paragraph's own overrides.
struct EffectiveParaStyle {
  std::string align;
  double indent_left = 0;
  double indent_right = 0;
  double indent_first = 0;
  double space_before = 0;
  double space_after = 0;
  bool hyphenate = false;
  double leading = 0;
  bool leading_auto = false;
};

struct AreaInset {
  double top = 0, right = 0, bottom = 0, left = 0;
};

struct AreaRect {
  double x = 0, y = 0, width = 1, height = 1;
};

class TextEditor;
struct CaretBox;      // area/area_measure.h

// The caret positions of every line of multi-line text, in line order.
struct MultiLineMetrics {
  std::vector<TextMetrics> lines;
};

// One selection highlight rectangle in the element's local coordinates.
struct SelectionBox {
  double x = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// How word moves group characters.
enum class CharClass { Word = 0, Blank = 1, Punctuation = 2 };

// One frame of a laid-out area-text thread, as the area layout hands it to
// the write-back: the thread's text from this frame's first character on
// (not escaped) and one detached node per line placed in the frame.
struct AreaFrameLines {
  std::string text;
  std::vector<Node> lines;
};

// Lays the editor's content across the frames of a thread (rectangles and
// settings in thread order, parallel lists) and builds the line nodes. The
// lines of the first frame are built with the editor's character styles when
// `styled_first_frame` is set (per-character measuring applies to that frame
// only); every other line is built plain. The result may hold fewer frames
// than were given.
using AreaThreadLayouter = std::function<std::vector<AreaFrameLines>(
    const TextEditor& editor, const std::vector<AreaRect>& frames, const std::vector<AreaAttrs>& attrs,
    bool styled_first_frame)>;

// The process-wide area layout used by editors that have none of their own.
// The area-text engine installs itself here; an empty function uninstalls.
void set_area_thread_layouter(AreaThreadLayouter layouter);
const AreaThreadLayouter& area_thread_layouter();

// Short number text of style reports and style attributes: rounded to two
// decimals, trailing zeros and point removed ("16", "12.5", "12.35").
std::string format_style_number(double x);
// The attribute read as a number; 0 when absent, empty or not a number.
double number_attr(const Node& node, std::string_view name);
// The element's font-size attribute; 16 when absent, not a number or not positive.
double element_font_size(const Node& text);
// The four insets of a "t,r,b,l" inset text, scaled down to fit the frame.
AreaInset area_inset(std::string_view text, double width, double height);
// The frame rectangle of an area text: x, y and the "width,height" of
// data-norv-area (each at least 1).
AreaRect area_frame_rect(const TextEditor& editor, std::uint64_t element_id);
EffectiveParaStyle paragraph_style_at(const AreaAttrs& attrs, std::size_t paragraph);

// The value of a property's inline style declaration, else the presentation
// attribute, else empty.
std::string style_decl_or_attr(const Node& node, std::string_view property);
std::string normalize_baseline_shift(std::string_view text);
std::string font_size_text(std::string_view text);
std::string tracking_from_letter_spacing(std::string_view letter_spacing, double font_size);
// The character style of one styling element for a base font size.
CharStyle node_char_style(const Node& node, double base_font_size);

// Whether a tspan only styles its text (no position, id or structure).
bool is_plain_style_span(const Node& tspan);
// Appends one copy of `style` per character of `text` to `styles`, then the
// text to the editor's content.
void append_styled_text(std::vector<CharStyle>& styles, TextEditor& editor, std::string_view text,
                        const CharStyle& style);

class TextEditor {
 public:
  struct Caret {
    std::uint64_t anchor = 0;
    std::uint64_t focus = 0;
  };
  using AreaMeasure = std::function<double(const std::string&, const AreaFont&)>;

  // `scene` must outlive the editor.
  TextEditor(Scene& scene, std::uint64_t element_id);
  TextEditor(const TextEditor&) = delete;
  TextEditor& operator=(const TextEditor&) = delete;
  // Commits an open session: destroying an editor never loses typed text.
  ~TextEditor();

  // Re-reads mode, content and styles from the scene; leaves the scene,
  // element, measurer, goal x and an open session alone. Caret becomes 0.
  void reloadFromModel();
  // Without an open session: reloads and puts the caret back (clamped);
  // true when the content changed. With a session: nothing, false.
  bool resyncFromModel();
  // Turns the open session into one undo step.
  void commitSession();
  // Opens the session "Text" when none is open.
  Transaction& ensureSession();

  // Character index: UTF-8 sequences (stray bytes count one each).
  void rebuildGraphemeOffsets();
  // Accepts measured grapheme boundaries; ignores invalid ones.
  void setGraphemeOffsets(std::vector<std::size_t> offsets);
  void rebuildLineStarts();
  std::size_t graphemeCount() const { return graphemeOffsets_.empty() ? 0 : graphemeOffsets_.size() - 1; }
  std::size_t lineOfGrapheme(std::size_t index) const;
  std::size_t columnOfGrapheme(std::size_t index) const;
  // First grapheme of a line and its length without the ending line feed.
  std::pair<std::size_t, std::size_t> lineRange(std::size_t line) const;
  std::size_t byteOffset(std::size_t index) const;
  std::size_t graphemeAtByte(std::size_t byte) const;
  // The paragraph number of a grapheme: line feeds before it.
  std::size_t newlinesBefore(std::size_t index) const;

  // Area text: frame settings and paragraph styles.
  AreaAttrs areaAttrs(std::uint64_t element_id) const;
  std::map<std::string, std::string> paraStyleReport(std::uint64_t anchor, std::uint64_t focus) const;
  bool applyParaStyle(std::uint64_t anchor, std::uint64_t focus, const std::map<std::string, std::string>& style);

  // Character styles (one per grapheme; see char_styles.h for the runs).
  // Reloads the character styles of area text from data-norv-charstyles,
  // falling back to the styled spans of its lines.
  void loadCharStyles();
  // Area text saved without data-norv-charstyles: styles from the tspans of
  // its lines when they spell out the content. True when styles were found.
  bool seedCharStylesFromSpans();
  // The value for data-norv-charstyles (Base64), empty when nothing is styled.
  std::string charStylesAttr() const;
  // Keeps charStyles_ in step after `removed` graphemes at `start` were
  // replaced by `inserted` ones: new text takes the style of the grapheme
  // before it, else of the first one after the removed range.
  void spliceCharStyles(std::size_t start, std::size_t removed, std::size_t inserted);
  bool hasCharStyles() const;
  // A copy; empty past the end of charStyles_.
  CharStyle charStyleAt(std::size_t index) const;
  // UTF-16 code units before grapheme `index` (the whole text past the end).
  std::uint64_t utf16Offset(std::size_t index) const;
  // The UTF-16 offset of every entry of graphemeOffsets_, in one pass.
  std::vector<std::uint64_t> utf16Boundaries() const;
  // Clears charStyles_ when no style has an entry.
  void normalizeCharStyles();

  // Write-back into the scene (through the open session).
  // Rewrites the element from content_ and charStyles_; needs session_ open.
  void writeBack();
  // Lays the area thread out again and rewrites every frame; does nothing
  // without a measurer or an area layout.
  void reflowArea();
  // Line spacing of multi-line point text in user units.
  double leading() const;
  // The node whose id attribute equals `id` (one leading "#" dropped); 0 for
  // an empty text or no such element.
  std::uint64_t findByAttrId(std::string_view id) const;

  // Character style report, apply and preview (maps of the CharStyle keys).
  // The report of graphemes [min, max) of the two indices; a caret reports
  // the grapheme after it (the last one at the end of the text). Values that
  // differ are " mixed".
  std::map<std::string, std::string> charStyleReport(std::uint64_t anchor, std::uint64_t focus) const;
  // Sets (non-empty value) or removes (empty value) keys on graphemes
  // [start, end) inside the editing session. Ends a showing preview first.
  // True when something was written.
  bool applyCharStyle(std::uint64_t start, std::uint64_t end, const std::map<std::string, std::string>& style);
  // Shows the map on graphemes [start, end) with its scene changes collected
  // in the caller's `preview` transaction, leaving the editing session
  // alone. Refused (false) while a session is open.
  bool previewCharStyle(std::uint64_t start, std::uint64_t end, const std::map<std::string, std::string>& style,
                        Transaction& preview);
  // Takes a showing preview back (the caller rolls its transaction back).
  void clearCharStylePreview();

  // Caret, selection and editing. Every caret operation first commits an
  // open session, so a caret move ends the undo step of the typing before
  // it. Indices count characters and are clamped to the text.
  void setCaret(std::uint64_t index);
  void setSelection(std::uint64_t anchor, std::uint64_t focus);
  void selectAll();
  // Nearest caret position to x on one measured line.
  std::uint64_t hitCaret(const TextMetrics& metrics, double x) const;
  std::uint64_t hitCaretMultiLine(const MultiLineMetrics& ml, double x, double y) const;
  CaretBox caretBox(const TextMetrics& metrics) const;
  CaretBox caretBoxMultiLine(const MultiLineMetrics& ml) const;
  std::optional<SelectionBox> selectionBox(const TextMetrics& metrics) const;
  std::vector<SelectionBox> selectionBoxesMultiLine(const MultiLineMetrics& ml) const;
  // direction: 0 left, 1 right, 2 line start, 3 line end; flags: bit 0
  // extends the selection, bit 1 moves by word.
  void moveCaret(int direction, unsigned flags);
  // Area text: laid out on each call with the editor's measurer.
  std::uint64_t hitCaretArea(double x, double y) const;
  std::vector<SelectionBox> selectionBoxesArea() const;
  void moveCaretVerticalArea(bool down, unsigned flags);
  // Up or down one line keeping the remembered column; flags bit 0 extends.
  void moveCaretVertical(bool down, unsigned flags, const MultiLineMetrics& ml);
  // Typing and deleting join the open session "Text" (opened when needed);
  // they do nothing on an element that cannot be edited.
  void insertText(std::string_view text);
  void deleteSelection();
  void deleteBackward();
  void deleteForward();
  // Write under the caller's transaction; refused (false) while a session is
  // open. writeBackWith rewrites multi-line and area text only.
  bool writeBackWith(Transaction& tx);
  // Re-lays area text out in its own frame under the caller's transaction.
  bool reflowAreaWith(Transaction& tx);
  // Removes the keys from every character's style; false when none had them.
  bool clearCharStyleKeys(const std::vector<std::string>& keys, Transaction& tx);
  CharClass charClassAt(std::size_t byte) const;

  Scene* scene_ = nullptr;
  std::uint64_t elementId_ = 0;
  bool editable_ = false;
  bool multiline_ = false;
  bool area_ = false;
  bool textPath_ = false;
  std::uint64_t textPathId_ = 0;
  AreaMeasure areaMeasure_;
  // This editor's area layout; empty: the process-wide one.
  AreaThreadLayouter areaLayouter_;
  std::string content_;
  std::vector<std::size_t> graphemeOffsets_;
  std::vector<std::size_t> lineStarts_;
  std::vector<CharStyle> charStyles_;
  std::vector<CharStyle> charStylesPreSave_;
  bool charStylePreview_ = false;
  Caret caret_;
  double goalX_ = 0;
  bool goalXValid_ = false;
  std::uint64_t childId_ = 0;
  std::uint64_t childIndex_ = 0;
  std::optional<Transaction> session_;
};

}  // namespace svgscene
