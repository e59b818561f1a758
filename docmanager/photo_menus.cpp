// The nine photo menu tables and their lookups.
#include "docmanager/photo_menus.h"

namespace docmanager {

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

NorvMenuEntry NorvMenuEntry::divider(std::string id) {
  // The modifiers are cleared by hand, so a divider carries none whatever the struct's default is.
  // The id still matters: a divider sits in the flattened list, where entry() can find it, while
  // entryById() leaves it out.
  NorvMenuEntry e;
  e.id = std::move(id);
  e.modifiers = 0;
  e.isDivider = true;
  return e;
}

NorvMenuEntry NorvMenuEntry::submenu(std::string id, std::string title, std::vector<NorvMenuEntry> children,
                                     NorvMenuGate gate) {
  // No selector is set, so action() gives an empty string and lookup() refuses this entry; it
  // exists to hold its children. The gate belongs to the submenu alone. isEnabled() of a child
  // does not look at it, so a child that needs the same condition has to repeat it.
  NorvMenuEntry e;
  e.id = std::move(id);
  e.title = std::move(title);
  e.gate = std::move(gate);
  e.children = std::move(children);
  return e;
}

bool NorvMenuEntry::isEnabled(const NorvDocStateProviding& state) const {
  // A divider made by divider() has neither selector nor children, so it must be answered before
  // the next test, which would call it disabled.
  if (isDivider) return true;
  // An entry that can neither act nor open is disabled before its gate is asked. The tag is not
  // consulted, so a stub row is enabled as soon as its gate passes.
  if (!selector && children.empty()) return false;
  return gate.evaluate(state);
}

namespace {
// Appends a parent before its children, depth first, so the result reads in menu order. Each item
// is a full copy that still holds its own children: flattening Color Table gives the submenu with
// its five children inside, followed by those five again as separate items.
void flatten_into(const NorvMenuEntry& e, std::vector<NorvMenuEntry>& out) {
  out.push_back(e);
  for (const NorvMenuEntry& c : e.children) flatten_into(c, out);
}
}  // namespace

// The entry itself comes first, so a plain row or a divider gives a list of one and the result is
// never empty.
std::vector<NorvMenuEntry> NorvMenuEntry::flattened() const {
  std::vector<NorvMenuEntry> out;
  flatten_into(*this, out);
  return out;
}

// Drops one trailing colon, so "x_mode_set:" gives "x_mode_set" while "x_revert" stays as it is.
// An entry without a selector gives an empty string, which is why lookup() tests the selector
// itself before it compares actions.
std::string NorvMenuEntry::action() const {
  if (!selector) return {};
  std::string a = *selector;
  if (!a.empty() && a.back() == ':') a.pop_back();
  return a;
}

// ---------------------------------------------------------------------------
// Table notation
// ---------------------------------------------------------------------------

namespace {

using G = NorvMenuGate;
using C = NorvMenuGate::Case;
using L = NorvLayerGate;
using M = NorvPhotoMode;
using E = NorvMenuEntry;
constexpr std::uint64_t kShift = norv_modifier::shift;
constexpr std::uint64_t kControl = norv_modifier::control;
constexpr std::uint64_t kOption = norv_modifier::option;
constexpr std::uint64_t kCommand = norv_modifier::command;

// One row: identifier, title, action and task code, then what the table
// adds.
struct Row {
  // The entry is held by value and each setter returns the same Row by reference, so calls can be
  // chained on a temporary. That reference must not outlive the full expression. The table helpers
  // that end in such a chain still return a Row by value, because a lambda's deduced return type
  // drops the reference.
  E e;
  Row(std::string id, std::string title, std::string selector, std::string task) {
    // Having a selector is what lets a row without children pass the first test in isEnabled() and
    // be found by lookup(). Fields not set here keep the entry's defaults until a setter changes
    // them.
    e.id = std::move(id);
    e.title = std::move(title);
    e.selector = std::move(selector);
    e.task = std::move(task);
  }
  // Key and modifiers are set together, so a key meant to work without modifiers needs an explicit
  // 0, as Clear does. A row that never calls this keeps the entry's defaults for both.
  Row& key(std::string k, std::uint64_t mods) {
    e.key = std::move(k);
    e.modifiers = mods;
    return *this;
  }
  // Takes a plain number. Helpers whose number may be absent write e.commandNumber directly
  // instead.
  Row& no(std::int64_t n) {
    e.commandNumber = n;
    return *this;
  }
  // Replaces the gate instead of adding to it, so the last call in a chain wins. Arbitrary
  // rotation relies on this: geometry() first sets C::photoDocument and the row then puts
  // layer(L::pixel) in its place. Conditions that must hold together have to go into one
  // all({...}).
  Row& gate(G g) {
    e.gate = std::move(g);
    return *this;
  }
  // Writes the same tag field as needsDialog(), so a row carries one tag and the later call wins.
  Row& stub() {
    e.tag = NorvMenuTag::stub;
    return *this;
  }
  Row& needsDialog() {
    e.tag = NorvMenuTag::dialog;
    return *this;
  }
  // Records a text about the dialog and leaves the tag alone. The two are independent: Fill has a
  // dialog text but no dialog tag, while Open As sets both.
  Row& dialog(std::string d) {
    e.dialog = std::move(d);
    return *this;
  }
  Row& toggle() {
    e.isToggle = true;
    return *this;
  }
  // The implicit conversion lets one braced list mix Row chains with E::divider() and
  // E::submenu(). It copies the entry out, so nothing in the table refers to the temporary Row
  // afterwards.
  operator E() const { return e; }  // NOLINT: table rows convert
};

// These short forms keep the rows readable. A bare C:: case converts to a gate by itself, which is
// why cases and calls such as layer() can stand side by side in one all() or any() list.
G layer(L l) { return G::layer(l); }
G all(std::vector<G> g) { return G::all(std::move(g)); }
G any(std::vector<G> g) { return G::any(std::move(g)); }
// The underscore is needed because the plain word is an operator token in C++.
G not_(G g) { return G::not_(std::move(g)); }
G modeIn(std::vector<M> m) { return G::modeIn(std::move(m)); }
G modeNotIn(std::vector<M> m) { return G::modeNotIn(std::move(m)); }

// Pixel commands that also run on a mask or channel target.
G filter_gate() { return any({C::adjustable, all({modeNotIn({M::bitmap, M::indexedColor}), C::channelTarget})}); }

// ---------------------------------------------------------------------------
// File, Edit
// ---------------------------------------------------------------------------

std::vector<E> make_file() {
  // Place serves two kinds of document: a vector document passes at once, while a photo document
  // must also be in a mode other than bitmap and indexed color. Open As never calls gate(), so it
  // keeps the entry's default gate.
  return {
      Row("open-as", "Open As\xE2\x80\xA6", "x_open_as", "M5.6")
          .key("o", kOption | kCommand)
          .needsDialog()
          .dialog("Open As / Raw options"),
      Row("revert", "Revert", "x_revert", "M1.7").gate(C::revertable).stub(),
      Row("place", "Place\xE2\x80\xA6", "x_place", "M4.3")
          .key("k", kCommand)
          .gate(any({C::vectorDocument, all({C::photoDocument, modeNotIn({M::bitmap, M::indexedColor})})}))
          .dialog("NSOpenPanel"),
      Row("export-historical", "Historical Format\xE2\x80\xA6", "x_export_historical", "M5.6")
          .gate(layer(L::single))
          .needsDialog()
          .dialog("Export \xE2\x96\xB8 Historical Format"),
  };
}

std::vector<E> make_edit() {
  // The shortcut key is the control character 8 itself, held in a string of length one. Clear uses
  // it without modifiers and Fill uses it with Shift, so the modifiers alone keep the two apart.
  const std::string backspace(1, '\x08');
  // Paste Into and Paste Behind share the key v and differ by Option, and their gates differ too:
  // the first needs a selection, the second a photo document, and both need the clipboard. Fill
  // accepts either a selection or a pixel layer, whereas Stroke and Clear insist on a selection.
  // Free Transform adds not_(C::channelTarget), so it is off while a channel is the target
  // whatever C::adjustable says.
  return {
      Row("copy-merged", "Copy Merged", "x_copy_merged", "M2.3")
          .key("c", kShift | kCommand)
          .gate(all({C::selection, layer(L::multiple)})),
      Row("paste-into", "Paste Into", "x_paste_into", "M2.3")
          .key("v", kShift | kCommand)
          .gate(all({C::clipboard, C::selection})),
      Row("paste-behind", "Paste Behind", "x_paste_behind", "M2.3")
          .key("v", kShift | kOption | kCommand)
          .gate(all({C::photoDocument, C::clipboard})),
      Row("paste-controls", "Paste Controls\xE2\x80\xA6", "x_paste_controls", "M5.2")
          .gate(layer(L::pixel))
          .dialog("Paste Controls"),
      Row("clear", "Clear", "x_clear", "M2.3").key(backspace, 0).gate(C::selection),
      Row("fill", "Fill\xE2\x80\xA6", "x_fill", "M2.3")
          .key(backspace, kShift)
          .gate(any({C::selection, layer(L::pixel)}))
          .dialog("Fill"),
      Row("stroke", "Stroke\xE2\x80\xA6", "x_stroke", "M2.3").gate(C::selection).dialog("Stroke"),
      Row("crop", "Crop", "x_photo_crop", "M3.5").gate(C::rectSelection),
      Row("free-transform", "Free Transform", "x_free_transform", "ZR-FT")
          .key("t", kCommand)
          .gate(all({C::adjustable, not_(C::channelTarget)})),
      E::divider("edit-after-crop"),
      Row("define-brush", "Define Brush\xE2\x80\xA6", "x_define_brush_named", "M3.1")
          .gate(all({C::rectSelection, modeNotIn({M::bitmap, M::indexedColor})}))
          .dialog("Brush Name"),
      Row("define-pattern", "Define Pattern", "x_define_pattern", "M2.3").gate(C::rectSelection),
      Row("assign-profile", "Assign Profile\xE2\x80\xA6", "x_assign_profile", "ZR-1701")
          .gate(G::mode(M::rgbColor))
          .dialog("Assign Profile"),
      Row("convert-profile", "Convert to Profile\xE2\x80\xA6", "x_convert_to_profile", "ZR-1702")
          .gate(G::mode(M::rgbColor))
          .dialog("Convert to Profile"),
  };
}

// ---------------------------------------------------------------------------
// Mode
// ---------------------------------------------------------------------------

std::vector<E> make_mode() {
  // The mode rows share one selector, so the id is what tells them apart once a command has been
  // sent. The gate is made from the target mode, which keeps the two from drifting apart: the row
  // for M::bitmap asks G::modeTarget(M::bitmap). The helper returns a Row so that a caller can
  // still add a dialog text.
  auto conversion = [](std::string id, std::string title, std::optional<std::int64_t> no, M target, std::string task) {
    Row r(std::move(id), std::move(title), "x_mode_set:", std::move(task));
    r.gate(G::modeTarget(target)).toggle();
    // Written directly because the number is optional here: Lab Color passes std::nullopt and ends
    // up without one, which no() has no way to express.
    r.e.commandNumber = no;
    return r;
  };
  // The presets use the same selector as Edit Table and differ from each other in id and title.
  // They are marked as toggles; Edit Table is not.
  auto color_table = [](std::string id, std::string title) {
    return Row(std::move(id), std::move(title), "x_color_table:", "M3.6").gate(G::mode(M::indexedColor)).toggle();
  };
  // The Color Table submenu and its command rows all carry the indexed color gate. The repetition
  // is needed because an entry is judged by its own gate: without it, a preset could report itself
  // enabled in an RGB document although its submenu is disabled. The two depth rows again share a
  // selector and are told apart by id. Split Channels needs both a single layer and at least two
  // channels.
  return {
      conversion("bitmap", "Bitmap\xE2\x80\xA6", 1013, M::bitmap, "M3.6").dialog("Bitmap conversion"),
      conversion("gray-scale", "Grayscale", 1014, M::grayscale, "M3.6")
          .dialog("Grayscale ratio / Discard colours prompt"),
      conversion("indexed-color", "Indexed Color\xE2\x80\xA6", 1015, M::indexedColor, "M3.6").dialog("Indexed Color"),
      conversion("rgb-color", "RGB Color", 1016, M::rgbColor, "M3.6"),
      conversion("cmyk-color", "CMYK Color", 1017, M::cmykColor, "M3.6"),
      conversion("lab-color", "Lab Color", std::nullopt, M::labColor, "M3.7"),
      conversion("multichannel", "Multichannel", 1020, M::multichannel, "M3.6"),
      E::divider("mode-after-modes"),
      Row("depth-8", "8 Bits/Channel", "x_mode_depth:", "16bit").gate(C::adjustable).toggle(),
      Row("depth-16", "16 Bits/Channel", "x_mode_depth:", "16bit").gate(C::adjustable).toggle(),
      E::divider("mode-after-conversions"),
      E::submenu("color-table", "Color Table",
                 {
                     Row("color-table-edit", "Edit Table\xE2\x80\xA6", "x_color_table:", "M3.6")
                         .no(1150)
                         .gate(G::mode(M::indexedColor))
                         .dialog("Color Table"),
                     E::divider("color-table-after-edit"),
                     color_table("color-table-blackbody", "Blackbody"),
                     color_table("color-table-gray-scale", "Gray Scale"),
                     color_table("color-table-spectrum", "Spectrum"),
                 },
                 G::mode(M::indexedColor)),
      E::divider("mode-after-color-table"),
      Row("new-channel", "New Channel", "x_channel_new", "M3.8").no(1038).gate(C::channelsBelowLimit),
      Row("delete-channel", "Delete Channel", "x_channel_delete", "M3.8").no(1021).gate(C::activeAlphaChannel),
      E::divider("mode-after-edit-channel"),
      Row("split-channels", "Split Channels", "x_channel_split", "M3.8")
          .no(1022)
          .gate(all({layer(L::single), G::channelsMin(2)})),
      Row("merge-channels", "Merge Channels\xE2\x80\xA6", "x_channel_merge", "M3.8")
          .no(1023)
          .gate(C::mergeChannels)
          .dialog("Merge Channels"),
  };
}

// ---------------------------------------------------------------------------
// Image
// ---------------------------------------------------------------------------

// A colour command on the pixels of a pixel layer in one of these modes.
G colour_gate(std::vector<M> modes) { return all({modeIn(std::move(modes)), layer(L::pixel), not_(C::channelTarget)}); }

std::vector<E> make_image() {
  // Sets no gate, so each row built with it has to add its own; a row that forgets to would be
  // left with the entry's default.
  auto adjust = [](std::string id, std::string title, std::string task) {
    return Row(std::move(id), std::move(title), "x_image_adjust:", std::move(task));
  };
  // Presets the photo document gate for the flip, rotate and size rows. A later gate() call on the
  // result discards that preset, so a row that still needs it must name it again.
  auto geometry = [](std::string id, std::string title, std::string selector) {
    return Row(std::move(id), std::move(title), std::move(selector), "M3.5").gate(C::photoDocument);
  };
  // The effects need a selection on a pixel layer, and they share one selector, so the id picks
  // the effect. The number is a required argument here, unlike in the mode helper.
  auto effect = [](std::string id, std::string title, std::int64_t no) {
    return Row(std::move(id), std::move(title), "x_image_effect:", "M3.5")
        .no(no)
        .gate(all({C::selection, layer(L::pixel)}))
        .toggle()
        .dialog("Effects (numeric corners)");
  };
  // Filled before the table because these rows are derived from the command list instead of being
  // written out. Nothing called while this table is built may call image(): its static would be
  // entered again during its own initialization, which is undefined behavior.
  std::vector<E> calculate;
  for (const NorvHistoricalMenuEntry& h : NorvPhotoMenus::calculateCommands())
    calculate.push_back(NorvPhotoMenus::calculateEntry(h));
  // Gates vary with what a command can work on. Invert takes a pixel layer or a channel target,
  // and Levels and Threshold take C::adjustable. colour_gate() demands three things at once: a
  // listed mode, a pixel layer and no channel target. So Hue/Saturation is on for a pixel layer in
  // RGB or indexed color and goes off when a channel becomes the target. Free rotation sits under
  // Rotate but sends the selector of the effects, so it is written out instead of using
  // geometry().
  return {
      Row("invert", "Invert", "x_image_map:", "M1.6").key("i", kCommand).no(1401).gate(any({layer(L::pixel), C::channelTarget})),
      Row("auto-white-balance", "Auto White Balance", "x_image_map:", "ZR-1744")
          .key("b", kControl | kCommand)
          .gate(colour_gate({M::rgbColor})),
      Row("equalize", "Equalize", "x_image_map:", "M3.3")
          .no(1402)
          .gate(C::adjustable)
          .dialog("Equalize (only with a selection)"),
      Row("threshold", "Threshold\xE2\x80\xA6", "x_image_map:", "M3.3").no(1403).gate(C::adjustable).dialog("Threshold"),
      Row("posterize", "Posterize\xE2\x80\xA6", "x_image_map:", "M3.3")
          .key("j", kCommand)
          .no(1404)
          .gate(C::adjustable)
          .dialog("Posterize"),
      E::divider("image-after-map"),
      E::submenu("adjust", "Adjust",
                 {
                     adjust("levels", "Levels\xE2\x80\xA6", "M1.6").key("l", kCommand).no(1451).gate(C::adjustable).dialog("Levels"),
                     adjust("curves", "Curves\xE2\x80\xA6", "M3.3").key("m", kCommand).gate(C::adjustable).dialog("Curves"),
                     adjust("brightness-contrast", "Brightness/Contrast\xE2\x80\xA6", "M3.3")
                         .key("b", kCommand)
                         .no(1452)
                         .gate(C::adjustable)
                         .dialog("Brightness/Contrast"),
                     adjust("color-balance", "Color Balance\xE2\x80\xA6", "M3.3")
                         .key("y", kCommand)
                         .no(1453)
                         .gate(colour_gate({M::rgbColor, M::cmykColor}))
                         .dialog("Color Balance"),
                     adjust("hue-saturation", "Hue/Saturation\xE2\x80\xA6", "M3.3")
                         .key("u", kCommand)
                         .no(1454)
                         .gate(colour_gate({M::rgbColor, M::indexedColor}))
                         .dialog("Hue/Saturation"),
                     adjust("selective-color", "Selective Color\xE2\x80\xA6", "ZR-1753")
                         .gate(colour_gate({M::rgbColor}))
                         .dialog("Selective Color"),
                     adjust("hsl-curves", "HSL Curves\xE2\x80\xA6", "ZR-1747")
                         .gate(colour_gate({M::rgbColor}))
                         .dialog("HSL Curves palette"),
                     adjust("color-wheels", "Color Wheels\xE2\x80\xA6", "ZR-1824")
                         .gate(colour_gate({M::rgbColor, M::grayscale, M::multichannel}))
                         .dialog("Color Wheels palette"),
                 }),
      E::divider("image-after-adjust"),
      E::submenu("calculate", "Calculate", std::move(calculate)),
      Row("apply-image", "Apply Image\xE2\x80\xA6", "x_apply_image", "ZR-2041").gate(filter_gate()).dialog("Apply Image"),
      E::divider("image-after-calculate"),
      E::submenu("flip", "Flip",
                 {
                     geometry("flip-horizontal", "Horizontal", "x_image_flip:"),
                     geometry("flip-vertical", "Vertical", "x_image_flip:"),
                 }),
      E::submenu("rotate", "Rotate",
                 {
                     geometry("rotate-180", "180\xC2\xB0", "x_image_rotate:"),
                     geometry("rotate-90-cw", "90\xC2\xB0 CW", "x_image_rotate:").key("r", kCommand),
                     geometry("rotate-90-ccw", "90\xC2\xB0 CCW", "x_image_rotate:").key("r", kShift | kCommand),
                     geometry("rotate-arbitrary", "Arbitrary\xE2\x80\xA6", "x_image_rotate:")
                         .gate(layer(L::pixel))
                         .dialog("Rotate Arbitrary"),
                     Row("rotate-free", "Free", "x_image_effect:", "M3.5")
                         .gate(all({C::selection, layer(L::pixel)}))
                         .stub()
                         .toggle(),
                 }),
      E::submenu("effects", "Effects",
                 {
                     effect("stretch-shrink", "Stretch/Shrink", 1301),
                     effect("skew", "Skew", 1303),
                     effect("perspective", "Perspective", 1304),
                     effect("distort", "Distort", 1305),
                 }),
      E::divider("image-after-effects"),
      geometry("resample", "Image Size\xE2\x80\xA6", "x_image_size").key("i", kOption | kCommand).no(1030).dialog("Image Size"),
      geometry("resize", "Canvas Size\xE2\x80\xA6", "x_canvas_size").key("c", kOption | kCommand).no(1024).dialog("Canvas Size"),
      E::divider("image-after-size"),
      Row("histogram", "Histogram\xE2\x80\xA6", "x_histogram", "M3.3")
          .no(1037)
          .gate(all({C::notBitmap, layer(L::pixel)}))
          .dialog("Histogram"),
      Row("trap", "Trap\xE2\x80\xA6", "x_trap", "M5.2").no(1035).gate(C::trap).dialog("Trap"),
  };
}

// ---------------------------------------------------------------------------
// Layer
// ---------------------------------------------------------------------------

std::vector<E> make_layer() {
  // The dialog text is optional, as Invert has none, so it is assigned to the entry directly
  // instead of through dialog(). All rows made here share one selector and one gate; the id says
  // which adjustment is wanted.
  auto adjustment_layer = [](std::string id, std::string title, std::optional<std::string> dialog, std::string task) {
    Row r(std::move(id), std::move(title), "x_layer_new_adjustment:", std::move(task));
    r.gate(layer(L::layeredMode));
    r.e.dialog = std::move(dialog);
    return r;
  };
  // The gate is a required argument because the mask rows need different states: the creating rows
  // want a layer that can take a mask, the others a layer that has one.
  auto mask = [](std::string id, std::string title, G gate) {
    return Row(std::move(id), std::move(title), "x_layer_mask:", "M2.1").gate(std::move(gate));
  };
  // Follows the same pattern as the helper above with its own selector, so a vector mask command
  // cannot pass lookup() with the action of a layer mask command.
  auto vmask = [](std::string id, std::string title, G gate) {
    return Row(std::move(id), std::move(title), "x_layer_vmask:", "M4.2").gate(std::move(gate));
  };
  // Unlike the mask helpers this one takes a selector per row, since the four moves are separate
  // actions. They share a gate that keeps the background out, and pair up on the bracket keys,
  // with Shift turning a single step into a move to the end.
  auto arrange = [](std::string id, std::string title, std::string selector, std::string key, std::uint64_t mods) {
    return Row(std::move(id), std::move(title), std::move(selector), "M2.1")
        .key(std::move(key), mods)
        .gate(layer(L::notBackground));
  };
  // Several rows narrow a general layer condition with a second one. Reveal Selection needs a
  // maskable layer and a selection, Apply needs a pixel layer that has a mask, and Current Path
  // needs a vector maskable layer and a work path. The two Rasterize rows have the same selector
  // and the same gate, so their ids are the only thing a handler can tell them apart by, besides
  // the title. Group, ungroup and arrange rows leave the decision to a single layer gate each.
  return {
      E::submenu("layer-new-menu", "New",
                 {
                     Row("layer-new", "Layer\xE2\x80\xA6", "x_layer_new", "M2.1")
                         .key("n", kShift | kCommand)
                         .gate(layer(L::layeredMode))
                         .dialog("New Layer"),
                     Row("layer-background-toggle", "Layer From Background\xE2\x80\xA6", "x_layer_background_toggle", "M2.1")
                         .gate(layer(L::pixel)),
                     Row("layer-group-new", "Group\xE2\x80\xA6", "x_layer_group_new", "M2.1").gate(layer(L::layeredMode)),
                     Row("layer-via-copy", "Layer Via Copy", "x_layer_via_copy", "M2.3")
                         .gate(all({C::selection, layer(L::pixel)}))
                         .stub(),
                     Row("layer-via-cut", "Layer Via Cut", "x_layer_via_cut", "M2.3")
                         .gate(all({C::selection, layer(L::pixel)}))
                         .stub(),
                 }),
      E::submenu("layer-new-adjustment-menu", "New Adjustment Layer",
                 {
                     adjustment_layer("adj-levels", "Levels\xE2\x80\xA6", "Levels", "M5.4"),
                     adjustment_layer("adj-curves", "Curves\xE2\x80\xA6", "Curves", "M5.4"),
                     adjustment_layer("adj-hue-saturation", "Hue/Saturation\xE2\x80\xA6", "Hue/Saturation", "M5.4"),
                     adjustment_layer("adj-hsl-curves", "HSL Curves\xE2\x80\xA6", "HSL Curves", "M5.4"),
                     adjustment_layer("adj-color-wheels", "Color Wheels\xE2\x80\xA6", "Color Wheels", "ZR-1824"),
                     adjustment_layer("adj-invert", "Invert", std::nullopt, "ZR-1825"),
                     adjustment_layer("adj-brightness-contrast", "Brightness/Contrast\xE2\x80\xA6", "Brightness/Contrast",
                                      "ZR-1826"),
                     adjustment_layer("adj-color-balance", "Color Balance\xE2\x80\xA6", "Color Balance", "ZR-1826"),
                     adjustment_layer("adj-selective-color", "Selective Color\xE2\x80\xA6", "Selective Color", "ZR-1826"),
                     adjustment_layer("adj-color-lookup", "Color Lookup\xE2\x80\xA6", "Color Lookup", "ZR-1905"),
                 }),
      Row("layer-content-options", "Layer Content Options\xE2\x80\xA6", "x_layer_content_options:", "M5.4")
          .gate(layer(L::adjustment)),
      E::divider("layer-after-new"),
      Row("layer-duplicate", "Duplicate Layer", "x_layer_duplicate", "M2.1")
          .key("d", kShift | kCommand)
          .gate(layer(L::active)),
      Row("layer-delete", "Delete Layer", "x_layer_delete", "M2.1").gate(layer(L::deletable)),
      Row("layer-properties", "Layer Properties\xE2\x80\xA6", "x_layer_properties", "M2.1")
          .gate(layer(L::active))
          .dialog("Layer Properties"),
      Row("layer-style", "Layer Style\xE2\x80\xA6", "x_layer_style", "ZR-1929").gate(layer(L::active)).dialog("Layer Style"),
      E::divider("layer-after-properties"),
      E::submenu("layer-mask-menu", "Layer Mask",
                 {
                     mask("mask-reveal-all", "Reveal All", layer(L::maskable)),
                     mask("mask-hide-all", "Hide All", layer(L::maskable)),
                     mask("mask-reveal-selection", "Reveal Selection", all({layer(L::maskable), C::selection})),
                     mask("mask-hide-selection", "Hide Selection", all({layer(L::maskable), C::selection})),
                     E::divider("mask-after-create"),
                     mask("mask-delete", "Delete", layer(L::hasMask)),
                     mask("mask-apply", "Apply", all({layer(L::pixel), layer(L::hasMask)})),
                     mask("mask-toggle", "Disable", layer(L::hasMask)).toggle(),
                 }),
      E::submenu("vector-mask-menu", "Vector Mask",
                 {
                     vmask("vmask-reveal-all", "Reveal All", layer(L::vectorMaskable)),
                     vmask("vmask-hide-all", "Hide All", layer(L::vectorMaskable)),
                     vmask("vmask-current-path", "Current Path", all({layer(L::vectorMaskable), C::workPath})),
                     E::divider("vmask-after-create"),
                     vmask("vmask-delete", "Delete", layer(L::hasVectorMask)),
                     vmask("vmask-toggle", "Disable", layer(L::hasVectorMask)).toggle(),
                 }),
      E::divider("layer-after-masks"),
      E::submenu("smart-objects-menu", "Smart Objects",
                 {
                     Row("smart-object-edit-contents", "Edit Contents", "x_smart_object_edit_contents", "M4.4")
                         .gate(layer(L::smartObject)),
                     Row("smart-object-replace", "Replace Contents\xE2\x80\xA6", "x_smart_object_replace", "M4.3")
                         .gate(layer(L::smartObject))
                         .dialog("NSOpenPanel"),
                     Row("smart-object-export", "Export Contents\xE2\x80\xA6", "x_smart_object_export", "M4.3")
                         .gate(layer(L::smartObject))
                         .dialog("NSSavePanel"),
                     Row("smart-object-reveal", "Reveal in Finder", "x_smart_object_reveal", "M4.4")
                         .gate(layer(L::smartObjectLinked)),
                 }),
      E::submenu("rasterize-menu", "Rasterize",
                 {
                     Row("rasterize-smart-object", "Smart Object", "x_layer_rasterize", "M4.3").gate(layer(L::smartObject)),
                     Row("rasterize-layer", "Layer", "x_layer_rasterize", "M4.3").gate(layer(L::smartObject)),
                 }),
      E::divider("layer-after-smart-objects"),
      Row("layer-group", "Group Layers", "x_layer_group", "M2.1").gate(layer(L::groupable)),
      Row("layer-ungroup", "Ungroup Layers", "x_layer_ungroup", "M2.1").key("g", kShift | kCommand).gate(layer(L::group)),
      E::divider("layer-after-ungroup"),
      Row("layer-clipping-mask", "Create Clipping Mask", "x_layer_clipping_mask", "ZR-2042")
          .key("g", kOption | kCommand)
          .gate(layer(L::clippable)),
      E::divider("layer-after-group"),
      E::submenu("layer-arrange-menu", "Arrange",
                 {
                     arrange("arrange-bring-to-front", "Bring to Front", "x_bring_to_front", "]", kShift | kCommand),
                     arrange("arrange-bring-forward", "Bring Forward", "x_bring_forward", "]", kCommand),
                     arrange("arrange-send-backward", "Send Backward", "x_send_backward", "[", kCommand),
                     arrange("arrange-send-to-back", "Send to Back", "x_send_to_back", "[", kShift | kCommand),
                 }),
      E::divider("layer-after-arrange"),
      Row("layer-merge-down", "Merge Down", "x_layer_merge_down", "M2.1").key("e", kCommand).gate(layer(L::mergeDown)),
      Row("layer-merge-visible", "Merge Visible", "x_layer_merge_visible", "M2.1")
          .key("e", kShift | kCommand)
          .gate(layer(L::mergeVisible)),
      Row("layer-flatten", "Flatten Image", "x_layer_flatten", "M2.1").gate(layer(L::flatten)),
  };
}

// ---------------------------------------------------------------------------
// Select
// ---------------------------------------------------------------------------

std::vector<E> make_select() {
  // Ids are looked up across all nine menus, not per menu, so a short one such as "all" or "none"
  // is taken for the whole set. Shortcuts overlap in the same way: i is Invert with Command,
  // Inverse with Shift and Command, and Image Size with Option and Command. A new key has to be
  // checked against the other tables as well. Defringe has the strictest gate here: four
  // conditions must hold, among them transparency and an RGB, CMYK or Lab mode.
  return {
      Row("all", "All", "x_select_all", "M2.2").key("a", kCommand).no(1001).gate(C::document),
      Row("none", "None", "x_select_none", "M2.2").key("d", kCommand).no(1029).gate(C::selection),
      Row("inverse", "Inverse", "x_select_inverse", "M2.3").key("i", kShift | kCommand).no(1008).gate(C::selection),
      E::divider("select-after-inverse"),
      Row("all-layers", "All Layers", "x_select_all_layers", "ZR-1945")
          .key("a", kOption | kCommand)
          .gate(any({layer(L::multiple), layer(L::notBackground)})),
      E::divider("select-after-all-layers"),
      Row("grow", "Grow", "x_select_grow", "M2.3").key("g", kCommand).no(1027).gate(C::growable),
      Row("similar", "Similar", "x_select_similar", "M2.3").no(1010).gate(C::growable),
      E::divider("select-after-similar"),
      Row("fringe", "Fringe\xE2\x80\xA6", "x_select_fringe", "M2.3").no(1009).gate(C::selection).dialog("Fringe"),
      Row("feather", "Feather\xE2\x80\xA6", "x_select_feather", "M2.3").no(1007).gate(C::growable).dialog("Feather"),
      E::divider("select-after-feather"),
      Row("defringe", "Defringe\xE2\x80\xA6", "x_select_defringe", "M2.3")
          .no(1041)
          .gate(all({layer(L::pixel), layer(L::notBackground), layer(L::transparent),
                     modeIn({M::rgbColor, M::cmykColor, M::labColor})}))
          .dialog("Defringe"),
      E::divider("select-after-defringe"),
      Row("hide-edges", "Hide Edges", "x_toggle_hide_edges", "M2.2").key("h", kCommand).no(1034).gate(C::selection).toggle(),
      E::divider("select-after-hide-edges"),
      Row("quick-mask", "Edit in Quick Mask Mode", "x_select_quick_mask", "ZR-1703")
          .gate(modeNotIn({M::bitmap, M::indexedColor}))
          .toggle(),
  };
}

// ---------------------------------------------------------------------------
// Filter
// ---------------------------------------------------------------------------

E filter_row(std::string id, std::string title, std::optional<std::string> dialog = std::nullopt) {
  // The filters share one selector, so the id carries the choice of filter. The result is already
  // an E, not a Row, so a caller cannot chain further setters and everything a filter row needs
  // must be passed in.
  Row r(std::move(id), std::move(title), "x_filter_run:", "M3.4");
  r.gate(filter_gate());
  // Filters that run without asking pass no text, and the field then stays empty. That is how Blur
  // differs from Gaussian Blur.
  r.e.dialog = std::move(dialog);
  return r;
}

// Returns one inner list per group so that make_filter() can append them in order. Five groups
// hold a single submenu, and the last holds a plain row, so code that walks the groups must not
// assume that each entry has children.
std::vector<std::vector<E>> make_filter_groups() {
  // Uses the same gate as filter_row() but its own selector, so it is built by hand and converted
  // to an E here.
  E openfx = Row("openfx-plugin", "OpenFX Plug-in\xE2\x80\xA6", "x_ofx_plugins", "OpenFX")
                 .gate(filter_gate())
                 .dialog("installed .ofx plug-ins + generated parameter form");
  // The literal is split after the escape on purpose: a hex escape takes in all hex digits that
  // follow, so the 2 of 250 would otherwise become part of it. The same split recurs in the texts
  // below wherever a digit follows an escape. Being a std::string, the text can also be joined
  // into the one for Unsharp Mask.
  const std::string radius = "radius 0.1\xE2\x80\x93" "250 px";
  return {
      {E::submenu("filter-blur", "Blur",
                  {
                      filter_row("blur", "Blur"),
                      filter_row("blur_more", "Blur More"),
                      filter_row("gaussian_blur", "Gaussian Blur\xE2\x80\xA6", radius),
                      filter_row("motion_blur", "Motion Blur\xE2\x80\xA6",
                                 "angle \xE2\x88\x92" "90\xE2\x80\xA6" "90\xC2\xB0, distance 1\xE2\x80\x93" "999 px"),
                  })},
      {E::submenu("filter-sharpen", "Sharpen",
                  {
                      filter_row("sharpen", "Sharpen"),
                      filter_row("sharpen_more", "Sharpen More"),
                      filter_row("sharpen_edges", "Sharpen Edges"),
                      filter_row("unsharp_mask", "Unsharp Mask\xE2\x80\xA6",
                                 "amount 1\xE2\x80\x93" "500 %, " + radius + ", threshold 0\xE2\x80\x93" "255"),
                  })},
      {E::submenu("filter-noise", "Noise",
                  {
                      filter_row("add_noise", "Add Noise\xE2\x80\xA6",
                                 "amount 1\xE2\x80\x93" "999, \xE2\x97\x8B Uniform \xE2\x97\x8B Gaussian"),
                      filter_row("despeckle", "Despeckle"),
                      filter_row("median", "Median\xE2\x80\xA6", "radius 1\xE2\x80\x93" "16 px"),
                  })},
      {E::submenu("filter-stylize", "Stylize",
                  {
                      filter_row("diffuse", "Diffuse\xE2\x80\xA6",
                                 "\xE2\x97\x8B Normal \xE2\x97\x8B Darken Only \xE2\x97\x8B Lighten Only"),
                      filter_row("facet", "Facet"),
                      filter_row("find_edges", "Find Edges"),
                      filter_row("mosaic", "Mosaic\xE2\x80\xA6", "cell size 2\xE2\x80\x93" "64 px"),
                      filter_row("trace_contour", "Trace Contour\xE2\x80\xA6",
                                 "level 0\xE2\x80\x93" "255, \xE2\x97\x8B Lower \xE2\x97\x8B Upper"),
                  })},
      {E::submenu("filter-other", "Other",
                  {
                      filter_row("custom", "Custom\xE2\x80\xA6", "5\xC3\x97" "5 kernel, scale, offset, Load/Save"),
                      filter_row("high_pass", "High Pass\xE2\x80\xA6", radius),
                      filter_row("maximum", "Maximum\xE2\x80\xA6", "radius 1\xE2\x80\x93" "10 px"),
                      filter_row("minimum", "Minimum\xE2\x80\xA6", "radius 1\xE2\x80\x93" "10 px"),
                      filter_row("offset", "Offset\xE2\x80\xA6",
                                 "horizontal / vertical px, \xE2\x97\x8B Set to Background \xE2\x97\x8B Repeat Edge "
                                 "Pixels \xE2\x97\x8B Wrap Around"),
                  })},
      {openfx},
  };
}

std::vector<E> make_filter() {
  // Starts with the repeat row and its divider. With the six groups holding one entry each and the
  // closing divider, the finished menu has nine top-level entries.
  std::vector<E> rows = {
      Row("last-filter", "Last Filter", "x_last_filter", "M3.4").key("f", kCommand).gate(C::lastFilter),
      E::divider("filter-after-last"),
  };
  // Reads the cached groups instead of calling the maker again, so the Filter menu and
  // filterGroups() come from the same data. The entries are copied, and the group borders are lost
  // in the flat menu.
  for (const std::vector<E>& group : NorvPhotoMenus::filterGroups()) rows.insert(rows.end(), group.begin(), group.end());
  // The menu ends in a divider, so something placed below these rows is set off from them.
  rows.push_back(E::divider("filter-after-raster"));
  return rows;
}

// ---------------------------------------------------------------------------
// View, Window
// ---------------------------------------------------------------------------

std::vector<E> make_view() {
  // The gate asks for a photo document, and the row carries both the dialog tag and the text.
  return {Row("zoom-factor", "Zoom Factor\xE2\x80\xA6", "x_zoom_factor", "M1.3")
              .no(1006)
              .gate(C::photoDocument)
              .needsDialog()
              .dialog("Zoom Factor")};
}

std::vector<E> make_window() {
  // The palette rows are toggles without a gate of their own. Each has its own selector, so unlike
  // the filters they do not depend on the id to tell the action.
  auto palette = [](std::string id, std::string title, std::string selector, std::string task) {
    return Row(std::move(id), std::move(title), std::move(selector), std::move(task)).toggle();
  };
  // Scopes, HSL Curves and Sample have no shortcut, so they never call key(). The Levels palette
  // uses l with Option and Command, while the Levels command in the Image menu uses l with Command
  // alone. New Window is the one row here with a gate and a stub tag.
  return {
      Row("new-window", "New Window", "x_new_window", "M1.3").no(1003).gate(C::photoDocument).stub(),
      E::divider("window-after-new"),
      palette("palette-channels", "Channels", "x_toggle_channels_palette", "M3.8").key("4", kOption | kCommand),
      palette("palette-paths", "Paths", "x_toggle_paths_palette", "M4.1").key("7", kOption | kCommand),
      palette("palette-histogram", "Histogram", "x_toggle_histogram_palette", "M5.1").key("8", kOption | kCommand),
      palette("palette-history", "History", "x_toggle_history_palette", "M5.1").key("9", kOption | kCommand),
      palette("palette-levels", "Levels", "x_toggle_levels_palette", "ZR-1696").key("l", kOption | kCommand),
      palette("palette-scopes", "Scopes", "x_toggle_scopes_palette", "ZR-1746"),
      palette("palette-hsl-curves", "HSL Curves", "x_toggle_hsl_curves_palette", "ZR-1747"),
      palette("palette-sample", "Sample", "x_toggle_sample_palette", "ZR-1773"),
  };
}

// Built once; the lists and the map live as long as the process.
const std::vector<E>& flattened_all() {
  // Initialization of a local static runs once, even when several threads arrive together. The
  // list is never changed or freed afterwards, so pointers into it, such as those entry() returns,
  // stay valid. The table makers must not call a lookup that ends up here, because this static
  // would then be entered during its own initialization.
  static const auto* list = [] {
    auto* out = new std::vector<E>;
    // Going through all() builds the nine tables first if nobody has asked for them yet. The list
    // then runs from File to Window, with each submenu directly before its children.
    for (const auto& [title, entries] : NorvPhotoMenus::all())
      for (const E& e : entries) flatten_into(e, *out);
    return out;
  }();
  return *list;
}

}  // namespace

// ---------------------------------------------------------------------------
// The tables and lookups
// ---------------------------------------------------------------------------

#define NORV_PHOTO_TABLE(name, maker)                      \
  const std::vector<E>& NorvPhotoMenus::name() {           \
    static const auto* table = new std::vector<E>(maker()); \
    return *table;                                          \
  }
// Each of these lines defines one accessor with its own static table: the first call runs the
// maker and later calls return the same vector. The image and filter makers call
// calculateCommands() and filterGroups() in turn, which works because those keep separate statics
// and do not call back. The table is held through a pointer that is never deleted, so no
// destructor runs at exit while a reference may still be in use.
NORV_PHOTO_TABLE(file, make_file)
NORV_PHOTO_TABLE(edit, make_edit)
NORV_PHOTO_TABLE(mode, make_mode)
NORV_PHOTO_TABLE(image, make_image)
NORV_PHOTO_TABLE(layer, make_layer)
NORV_PHOTO_TABLE(select, make_select)
NORV_PHOTO_TABLE(filter, make_filter)
NORV_PHOTO_TABLE(view, make_view)
NORV_PHOTO_TABLE(window, make_window)
#undef NORV_PHOTO_TABLE

const std::vector<std::vector<E>>& NorvPhotoMenus::filterGroups() {
  // Kept apart from the Filter table because the groups are exposed by themselves as well as being
  // joined into that menu.
  static const auto* groups = new std::vector<std::vector<E>>(make_filter_groups());
  return *groups;
}

const std::vector<NorvHistoricalMenuEntry>& NorvPhotoMenus::calculateCommands() {
  // Holds the raw command data, with three plain dots in the titles. calculateEntry() turns each
  // item into a menu row, and make_image() does so for the whole list.
  static const auto* list = [] {
    auto* out = new std::vector<NorvHistoricalMenuEntry>;
    const std::pair<const char*, const char*> rows[] = {
        {"add", "Add..."},           {"blend", "Blend..."},   {"composite", "Composite..."}, {"constant", "Constant..."},
        {"darker", "Darker..."},     {"difference", "Difference..."}, {"duplicate", "Duplicate..."},
        {"lighter", "Lighter..."},   {"multiply", "Multiply..."}, {"screen", "Screen..."},
        {"subtract", "Subtract..."},
    };
    // Numbers follow from position, not from the id: add gets 1501, blend 1502 and subtract, the
    // eleventh, 1511. Inserting or moving a row shifts the number of each one after it, so a
    // command that must not disturb the others belongs at the end.
    std::int64_t number = 1501;
    for (const auto& [id, title] : rows) out->push_back({id, std::string(title), number++, std::nullopt});
    return out;
  }();
  return *list;
}

NorvMenuEntry NorvPhotoMenus::calculateEntry(const NorvHistoricalMenuEntry& command) {
  // A command without a title is treated as having an empty one, so the row comes out with an
  // empty title instead of failing.
  const std::string historical = command.title.value_or(std::string());
  std::string title;
  for (std::size_t i = 0; i < historical.size();) {
    // Near the end compare() looks at fewer than three characters and so finds no match, which
    // keeps the test within the string. For "Add..." the letters are copied one by one, then the
    // three dots are replaced by a single ellipsis character and the loop ends. A lone dot would
    // be copied unchanged.
    if (historical.compare(i, 3, "...") == 0) {
      title += "\xE2\x80\xA6";
      i += 3;
    } else {
      title += historical[i++];
    }
  }
  // The row gets the converted title, whereas the dialog text below is joined from the historical
  // one and keeps its three dots. The two strings therefore differ for each command in the list.
  Row r(command.id, title, "x_image_calculate:", "M5.2");
  // This gate needs a single layer and at least one channel. It is the same for every command
  // passed in, as are the selector and the task code.
  r.gate(G::all({G::layer(L::single), G::channelsMin(1)})).dialog("Calculate \xE2\x96\xB8 " + historical);
  // Copied from the command rather than counted here, so the numbering stays in
  // calculateCommands().
  r.e.commandNumber = command.commandNumber;
  return r;
}

const NorvPhotoMenuList& NorvPhotoMenus::all() {
  // The order of this list fixes the order of the flattened entries, and the strings are the menu
  // titles. Listing the accessors here also means that the first call builds whichever tables do
  // not exist yet.
  static const auto* menus = new NorvPhotoMenuList{
      {"File", file()},     {"Edit", edit()},     {"Mode", mode()},     {"Image", image()},   {"Layer", layer()},
      {"Select", select()}, {"Filter", filter()}, {"View", view()},     {"Window", window()},
  };
  return *menus;
}

// Returns a copy of the whole list, submenus and dividers included. For a single item entry()
// avoids that copy.
std::vector<NorvMenuEntry> NorvPhotoMenus::allEntries() { return flattened_all(); }

const NorvMenuEntry* NorvPhotoMenus::entry(std::string_view id) {
  // A linear search that takes the first match, so if an id were used twice the earlier menu would
  // win. Dividers and submenus can be found too. The pointer leads into the shared list and needs
  // no release; an unknown id gives null.
  for (const E& e : flattened_all())
    if (e.id == id) return &e;
  return nullptr;
}

const std::unordered_map<std::string, NorvMenuEntry>& NorvPhotoMenus::entryById() {
  static const auto* map = [] {
    auto* out = new std::unordered_map<std::string, NorvMenuEntry>;
    // Dividers are left out because they are no commands, but submenus go in under their ids.
    // emplace() does not overwrite, so a repeated id keeps its first entry, which matches what
    // entry() finds.
    for (const E& e : flattened_all())
      if (!e.isDivider) out->emplace(e.id, e);
    return out;
  }();
  return *map;
}

const NorvMenuEntry* NorvPhotoMenus::lookup(const NorvCommand& item) {
  // The represented id is the only way to tell rows with a shared selector apart, so a command
  // without one cannot be matched to a row.
  if (!item.represented) return nullptr;
  const auto& map = entryById();
  auto it = map.find(*item.represented);
  // Besides unknown ids this turns away submenus, which are in the map but have no selector. It
  // also guards the dereference below.
  if (it == map.end() || !it->second.selector) return nullptr;
  const std::string& selector = *it->second.selector;
  // The id alone is not enough: the action must belong to that row as well. It may be written with
  // or without the colon, so "flip-vertical" matches both "x_image_flip:" and "x_image_flip",
  // while the same id sent with "x_image_rotate:" gives null. This keeps an id from being paired
  // with another command's action.
  if (selector != item.action && it->second.action() != item.action) return nullptr;
  // Points into the static map, so the caller may keep it but does not own it.
  return &it->second;
}

}  // namespace docmanager
