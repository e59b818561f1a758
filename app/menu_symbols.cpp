// The symbol each menu row shows, by menu: ordered (key, symbol) pairs. A
// key is an action name, a lower-cased title or a title prefix.
#include "app/menu_builder.h"

// Edit rows found by action name. Action keys and title keys live in separate tables because they
// differ in kind: an action key is spelled as the action itself, while a title key is lower-cased
// text.
const NorvSymbolTable& NorvMenuBuilder::edit_by_action() {
  // A function-local static is built once, on the first call, and the language guards that
  // initialization between threads. Later calls return the same object.
  static const NorvSymbolTable t{{"undo", "arrow.uturn.backward"}, {"redo", "arrow.uturn.forward"},
                                 {"cut", "scissors"},              {"copy", "doc.on.doc"},
                                 {"paste", "clipboard"},           {"delete", "trash"}};
  // The reference stays valid until static objects are destroyed at program exit, so a caller may
  // hold it without copying the table.
  return t;
}

// Edit rows found by lower-cased title. A key carries the title's punctuation too: "define
// pattern…" ends in the single character …, and three dots in its place would make a different
// key.
const NorvSymbolTable& NorvMenuBuilder::edit_by_title() {
  // "select" stands before "select again", so a scan that took the first matching prefix would
  // give "select again" the filemenu.and.selection symbol; only comparison with the whole title
  // reaches arrow.counterclockwise. Both emoji spellings lead to one symbol, so either wording of
  // the title finds it.
  static const NorvSymbolTable t{
      {"paste in front", "arrow.up.doc.on.clipboard"},
      {"paste in back", "doc.on.clipboard"},
      {"clear", "trash"},
      {"select all", "checklist"},
      {"deselect all", "checklist.unchecked"},
      {"select", "filemenu.and.selection"},
      {"select again", "arrow.counterclockwise"},
      {"define pattern…", "circle.grid.3x3"},
      {"define brush from selection", "paintbrush"},
      {"edit original", "pencil"},
      {"color settings…", "paintpalette"},
      {"keyboard shortcuts…", "keyboard"},
      {"find", "magnifyingglass"},
      {"spelling and grammar", "textformat.abc.dottedunderline"},
      {"substitutions", "text.badge.checkmark"},
      {"transformations", "textformat"},
      {"speech", "speaker.wave.2"},
      {"start dictation…", "mic"},
      {"emoji & symbols", "face.smiling"},
      {"emojis & symbols", "face.smiling"},
  };
  return t;
}

// Undo and Redo keyed by how a title begins. A title such as "undo move" equals no key in
// edit_by_title, yet it starts with "undo" here. The symbols repeat those in edit_by_action, so a
// change to one table needs the same change in the other.
const NorvSymbolTable& NorvMenuBuilder::edit_prefixes() {
  static const NorvSymbolTable t{{"undo", "arrow.uturn.backward"}, {"redo", "arrow.uturn.forward"}};
  return t;
}

// "path" and "pathfinder", like "transform" and "transform again", share a beginning but carry
// different symbols, so these keys have to be compared with the whole title. Different titles may
// still share a symbol, as "transform" and "move…" do.
const NorvSymbolTable& NorvMenuBuilder::object_by_title() {
  // The four stacking rows form a set: three sheets for front and back, two for a single step,
  // with the filled sheet at the top or the bottom giving the direction. Change them together.
  static const NorvSymbolTable t{
      {"transform", "arrow.up.and.down.and.arrow.left.and.right"},
      {"transform again", "arrow.clockwise"},
      {"move…", "arrow.up.and.down.and.arrow.left.and.right"},
      {"scale…", "arrow.up.left.and.arrow.down.right"},
      {"rotate…", "rotate.right"},
      {"reflect…", "arrow.left.and.right.righttriangle.left.righttriangle.right"},
      {"shear…", "rhombus"},
      {"transform each…", "arrow.2.squarepath"},
      {"reset bounding box", "rectangle.dashed"},
      {"arrange", "square.3.layers.3d"},
      {"bring to front", "square.3.layers.3d.top.filled"},
      {"bring forward", "square.2.layers.3d.top.filled"},
      {"send backward", "square.2.layers.3d.bottom.filled"},
      {"send to back", "square.3.layers.3d.bottom.filled"},
      {"group", "square.on.square"},
      {"ungroup", "square.on.square.dashed"},
      {"lock", "lock"},
      {"unlock all", "lock.open"},
      {"hide selection", "eye.slash"},
      {"show all", "eye"},
      {"expand…", "arrow.triangle.branch"},
      {"rasterize…", "photo"},
      {"path", "point.topleft.down.curvedto.point.bottomright.up"},
      {"join", "arrow.triangle.merge"},
      {"outline stroke", "pencil.and.outline"},
      {"offset path…", "arrow.up.left.and.down.right.and.arrow.up.right.and.down.left"},
      {"smooth", "scribble"},
      {"add anchor points", "plus.circle"},
      {"reorient path", "arrow.triangle.swap"},
      {"blend", "circle.lefthalf.filled"},
      {"compound paths", "square.on.circle"},
      {"pathfinder", "square.on.square.intersection.dashed"},
      {"clipping mask", "circle.square"},
      {"crop marks", "viewfinder"},
      {"convert to path", "point.3.connected.trianglepath.dotted"},
      {"image trace… (convert to vector)", "wand.and.stars"},
      // The row's title here.
      {"image trace…", "wand.and.stars"},
  };
  return t;
}

// Keeping one table per menu lets short titles mean different things: "create" gives
// link.badge.plus here and plus.square.on.square in filter_by_title. Merging the two tables would
// lose one of them.
const NorvSymbolTable& NorvMenuBuilder::type_by_title() {
  static const NorvSymbolTable t{
      {"character…", "textformat"},
      {"paragraph…", "text.alignleft"},
      {"size", "textformat.size"},
      {"alignment", "text.aligncenter"},
      {"left", "text.alignleft"},
      {"center", "text.aligncenter"},
      {"right", "text.alignright"},
      {"justify", "text.justify.left"},
      {"justify all", "text.justify"},
      {"tracking…", "arrow.left.and.right"},
      {"leading…", "arrow.up.and.down.text.horizontal"},
      {"spacing…", "arrow.left.and.right.square"},
      {"change case", "textformat.abc"},
      {"area type options…", "square.text.square"},
      {"type on a path options…", "point.topleft.down.curvedto.point.bottomright.up"},
      {"threaded text", "link"},
      {"create", "link.badge.plus"},
      {"create outlines", "character"},
      {"fit headline", "textformat.size.larger"},
  };
  return t;
}

// An action key does not depend on the row's text, so the row can be found even when its title
// differs from "last filter", the key filter_by_title holds for the same symbol.
const NorvSymbolTable& NorvMenuBuilder::filter_by_action() {
  static const NorvSymbolTable t{{"x_last_filter", "clock.arrow.circlepath"}};
  return t;
}

// Entries that also occur in another menu's table are independent copies: the long image trace
// title stands in object_by_title too, and changing the symbol in one place leaves the other as it
// was.
const NorvSymbolTable& NorvMenuBuilder::filter_by_title() {
  static const NorvSymbolTable t{
      {"last filter", "clock.arrow.circlepath"},
      {"colors", "paintpalette"},
      {"adjust colors…", "slider.horizontal.3"},
      {"convert to grayscale", "circle.lefthalf.filled"},
      {"invert colors", "circle.righthalf.filled"},
      {"saturate…", "drop"},
      {"create", "plus.square.on.square"},
      {"image trace… (convert to vector)", "wand.and.stars"},
      {"distort", "scribble.variable"},
      {"stylize", "sparkles"},
      {"add arrowheads…", "arrow.up.right"},
      {"drop shadow…", "shadow"},
      {"round corners…", "rectangle.roundedtop"},
      {"image effects…", "camera.filters"},
  };
  return t;
}

// Rows worded as either Show or Hide have an entry for each wording, since a title missing from
// the table would find nothing. Edges and guides switch between eye and eye.slash with the
// wording, while rulers, the grid and the artboard keep one symbol for both.
const NorvSymbolTable& NorvMenuBuilder::view_by_title() {
  static const NorvSymbolTable t{
      {"outline", "square.dashed"},
      {"preview", "eye"},
      {"pixel preview", "squareshape.split.2x2"},
      {"zoom in", "plus.magnifyingglass"},
      {"zoom out", "minus.magnifyingglass"},
      {"fit in window", "arrow.up.left.and.down.right.magnifyingglass"},
      {"actual size", "1.magnifyingglass"},
      {"hide edges", "eye.slash"},
      {"show edges", "eye"},
      {"hide artboard", "rectangle"},
      {"show artboard", "rectangle"},
      {"hide page tiling", "rectangle.split.2x2"},
      {"show page tiling", "rectangle.split.2x2"},
      {"show rulers", "ruler"},
      {"hide rulers", "ruler"},
      {"hide bounding box", "rectangle.dashed"},
      {"show bounding box", "rectangle.dashed"},
      {"show transparency grid", "checkerboard.rectangle"},
      {"hide transparency grid", "checkerboard.rectangle"},
      {"guides", "lines.measurement.horizontal"},
      {"hide guides", "eye.slash"},
      {"show guides", "eye"},
      {"lock guides", "lock"},
      {"make guides", "plus"},
      {"clear guides", "trash"},
      {"smart guides", "wand.and.rays"},
      {"show grid", "grid"},
      {"hide grid", "grid"},
      {"snap to grid", "grid.circle"},
      {"pixel perfect", "square.grid.3x3"},
      {"display performance", "speedometer"},
      {"fast display (256 px)", "hare"},
      {"typical display (256 px)", "gauge"},
      {"high quality display (512 px)", "tortoise"},
  };
  return t;
}

// These keys keep their mixed case, so a lookup must use the action name as it is; lower-casing it
// first, as for titles, would miss all three.
const NorvSymbolTable& NorvMenuBuilder::window_by_action() {
  static const NorvSymbolTable t{{"performMiniaturize", "arrow.down.right.and.arrow.up.left"},
                                 {"performZoom", "arrow.up.left.and.arrow.down.right"},
                                 {"arrangeInFront", "square.3.layers.3d.top.filled"}};
  return t;
}

// "character" and "paragraph" have no ellipsis here, unlike the keys in type_by_title, so the two
// tables cannot stand in for each other even where their symbols agree.
const NorvSymbolTable& NorvMenuBuilder::window_by_title() {
  static const NorvSymbolTable t{
      {"toolbox", "wrench.and.screwdriver"},
      {"control palette", "slider.horizontal.3"},
      {"swatches", "swatchpalette"},
      {"gradient", "circle.lefthalf.filled"},
      {"pattern", "circle.grid.3x3"},
      {"pathfinder", "square.on.square.intersection.dashed"},
      {"spray", "paintbrush.pointed"},
      {"brushes", "paintbrush"},
      {"symbols", "square.on.square"},
      {"stroke", "lineweight"},
      {"transparency", "checkerboard.rectangle"},
      {"character", "textformat"},
      {"paragraph", "text.alignleft"},
      {"align", "align.horizontal.left"},
      {"info", "info.circle"},
      {"links", "link"},
      {"scripts", "curlybraces"},
      {"ai console", "brain"},
      {"ai script console", "curlybraces.square"},
      {"debug", "ant"},
      {"feedback", "text.bubble"},
      {"beta tools", "testtube.2"},
      {"navigator", "map"},
      {"layers", "square.stack.3d.up"},
      {"reset palettes", "arrow.counterclockwise"},
  };
  return t;
}
