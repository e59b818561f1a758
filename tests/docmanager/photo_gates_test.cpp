// Enable conditions of the photo commands, the mode conversion rule, and the
// photo menu tables with their lookups.
#include <set>

#include <gtest/gtest.h>

#include "docmanager/gates.h"
#include "docmanager/photo_menus.h"

namespace docmanager {
namespace {

using G = NorvMenuGate;
using C = NorvMenuGate::Case;
using L = NorvLayerGate;
using M = NorvPhotoMode;
using K = NorvPhotoLayerKind;

// A photo document's state: an RGB document with one pixel layer.
NorvDocState photo_state(M mode = M::rgbColor) {
  NorvDocState s;
  s.isPhoto = true;
  s.mode = mode;
  s.rows = 600;
  s.cols = 800;
  s.layerKind = K::pixel;
  s.layerCount = 1;
  s.visibleLayerCount = 1;
  // RGB and Lab get three channels, CMYK four and the other modes one. Multichannel also gets one,
  // so tests that need more channels there must set the count themselves.
  s.channelCount = mode == M::rgbColor || mode == M::labColor ? 3 : mode == M::cmykColor ? 4 : 1;
  s.activeLayerId = 1;
  return s;
}

// The mode loops below run over this list; a mode left out of it is not tested by them.
const M kAllModes[] = {M::bitmap,   M::grayscale, M::indexedColor, M::rgbColor,
                       M::cmykColor, M::labColor,  M::multichannel};

// The empty snapshot is what a vector window reports. Gates about photos must fail on it even
// where its default values, such as RGB mode and 8 bits, would satisfy them.
TEST(PhotoGates, EmptySnapshotOpensOnlyTheDocumentGates) {
  const NorvDocState& empty = NorvDocState::empty();
  EXPECT_FALSE(empty.isPhoto);
  EXPECT_EQ(empty.mode, M::rgbColor);
  EXPECT_EQ(empty.dpi, 72.0);
  EXPECT_EQ(empty.bitDepth, 8);
  EXPECT_TRUE(empty.vectorMaskEnabled);

  for (C c : {C::always, C::document, C::vectorDocument}) EXPECT_TRUE(G(c).evaluate(empty)) << static_cast<int>(c);
  for (C c : {C::photoDocument, C::selection, C::selectionNotWhole, C::rectSelection, C::growable, C::adjustable,
              C::channelsBelowLimit, C::alphaChannel, C::activeAlphaChannel, C::mergeChannels, C::trap, C::lastFilter,
              C::canUndo, C::canRedo, C::clipboard, C::dirty, C::revertable, C::paths, C::workPath, C::textSession,
              C::notBitmap, C::channelTarget, C::never})
    EXPECT_FALSE(G(c).evaluate(empty)) << static_cast<int>(c);
  for (M m : kAllModes) {
    // The snapshot's mode is RGB, so for RGB this can only be false because the gate also asks for
    // a photo document.
    EXPECT_FALSE(G::mode(m).evaluate(empty));
    EXPECT_FALSE(G::modeIn({m}).evaluate(empty));
    EXPECT_FALSE(G::modeTarget(m).evaluate(empty));
  }
  // An empty exclusion list rules out no mode and a minimum of 0 suits any count. Both are still
  // false here, which shows that the photo condition is tested as well.
  EXPECT_FALSE(G::modeNotIn({}).evaluate(empty));
  EXPECT_FALSE(G::channelsMin(0).evaluate(empty));
  // The loop walks the layer gates by number and ends at clippable. A gate added after clippable
  // would not be reached unless the bound moves with it. The free function and the wrapped gate
  // must agree.
  for (int l = 0; l <= static_cast<int>(L::clippable); ++l) {
    EXPECT_FALSE(evaluate(static_cast<L>(l), empty)) << l;
    EXPECT_FALSE(G::layer(static_cast<L>(l)).evaluate(empty)) << l;
  }
}

TEST(PhotoGates, ListsAndCombinators) {
  for (M m : kAllModes) {
    const NorvDocState s = photo_state(m);
    // On a photo the empty lists have their plain meaning: nothing is excluded, so modeNotIn
    // holds, and nothing is listed, so modeIn fails.
    EXPECT_TRUE(G::modeNotIn({}).evaluate(s));
    EXPECT_FALSE(G::modeIn({}).evaluate(s));
    EXPECT_TRUE(G::channelsMin(1).evaluate(s));
  }
  const NorvDocState s = photo_state();
  // With no members, all holds and any fails. A table row built from an empty list is therefore
  // always on or always off, depending on the combinator.
  EXPECT_TRUE(G::all({}).evaluate(s));
  EXPECT_FALSE(G::any({}).evaluate(s));
  EXPECT_TRUE(G::not_(C::never).evaluate(s));
  EXPECT_TRUE(G::modeIn({M::cmykColor, M::rgbColor}).evaluate(s));
  EXPECT_FALSE(G::modeNotIn({M::cmykColor, M::rgbColor}).evaluate(s));
  EXPECT_FALSE(G::all({C::always, C::never}).evaluate(s));
  EXPECT_TRUE(G::any({C::never, C::photoDocument}).evaluate(s));
  // Gates compare by case and value, lists element by element.
  EXPECT_EQ(G::all({G::mode(M::rgbColor), C::selection}), G::all({G::mode(M::rgbColor), C::selection}));
  EXPECT_NE(G::all({G::mode(M::rgbColor)}), G::all({G::mode(M::cmykColor)}));
  // Both gates have empty lists, so only the case tells them apart.
  EXPECT_NE(G(C::all), G(C::any));
  // A gate built from the bare case equals one built with an empty list, so a list case made this
  // way matches no mode.
  EXPECT_EQ(G(C::modeIn), G::modeIn({}));
}

// The limit is on the sum. With three colour channels, 12 alpha channels make 15 and one more
// fits; with 13 the sum is 16 and the gate closes. channelsMin uses the same sum, so 16 passes and
// 17 does not.
TEST(PhotoGates, ChannelLimitCountsColourAndAlphaChannels) {
  NorvDocState s = photo_state(M::rgbColor);
  s.alphaChannelCount = 12;
  EXPECT_TRUE(G(C::channelsBelowLimit).evaluate(s));
  EXPECT_TRUE(G(C::alphaChannel).evaluate(s));
  s.alphaChannelCount = 13;
  EXPECT_FALSE(G(C::channelsBelowLimit).evaluate(s));
  EXPECT_TRUE(G::channelsMin(16).evaluate(s));
  EXPECT_FALSE(G::channelsMin(17).evaluate(s));
}

// Multichannel converts only with the exact channel count: 3 for RGB, 4 for CMYK. Bitmap is
// reached from grayscale but not from RGB, and converting to the current mode is refused. The last
// two rows use numbers outside the named modes: as a target such a value is refused, as the
// current mode it does not stop a conversion to grayscale.
TEST(PhotoGates, ModeConversionRule) {
  struct Case {
    M current;
    std::int64_t channels;
    M target;
    bool allowed;
  };
  const Case cases[] = {
      {M::multichannel, 3, M::rgbColor, true},   {M::multichannel, 2, M::rgbColor, false},
      {M::multichannel, 4, M::rgbColor, false},  {M::multichannel, 4, M::cmykColor, true},
      {M::multichannel, 3, M::cmykColor, false}, {M::bitmap, 1, M::rgbColor, false},
      {M::rgbColor, 3, M::rgbColor, false},      {M::grayscale, 1, M::bitmap, true},
      {M::rgbColor, 3, M::bitmap, false},        {M::grayscale, 1, M::grayscale, false},
      {M::bitmap, 1, M::grayscale, true},        {M::rgbColor, 3, M::indexedColor, true},
      {M::cmykColor, 4, M::indexedColor, false}, {M::cmykColor, 4, M::labColor, true},
      {M::labColor, 3, M::multichannel, true},   {M::indexedColor, 1, M::multichannel, false},
      {M::rgbColor, 3, static_cast<M>(7), false}, {static_cast<M>(-1), 3, M::grayscale, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canConvert(c.current, c.target, c.channels), c.allowed)
        << static_cast<int>(c.current) << "->" << static_cast<int>(c.target) << " with " << c.channels;
    // The gate must give the same answer as the rule. The channel count is overwritten because
    // photo_state would give a multichannel document one channel, and its RGB and CMYK rows would
    // then test something else.
    NorvDocState s = photo_state(c.current);
    s.channelCount = c.channels;
    EXPECT_EQ(G::modeTarget(c.target).evaluate(s), c.allowed);
  }
}

TEST(PhotoGates, LayerAndPixelTests) {
  // Pixel adjustments need a pixel layer outside Bitmap and Indexed Color.
  for (M m : kAllModes)
    EXPECT_EQ(G(C::adjustable).evaluate(photo_state(m)), m != M::bitmap && m != M::indexedColor);
  // The mode is RGB here, which passes, so the layer kind alone closes the gate.
  for (K k : {K::none, K::group, K::smartObject, K::adjustment}) {
    NorvDocState s = photo_state();
    s.layerKind = k;
    EXPECT_FALSE(G(C::adjustable).evaluate(s));
  }

  // The background layer is the only layer at first. It cannot be deleted, but once a second layer
  // exists it can, so deletable looks at the layer count and not just at the background flag.
  NorvDocState bg = photo_state();
  bg.isBackgroundLayer = true;
  EXPECT_FALSE(evaluate(L::deletable, bg));
  EXPECT_FALSE(evaluate(L::maskable, bg));
  EXPECT_FALSE(evaluate(L::notBackground, bg));
  bg.layerCount = 2;
  EXPECT_TRUE(evaluate(L::deletable, bg));

  // Clipping needs a layer below. An already clipped layer passes without one, since the same
  // command then releases it. With no active layer the gate is shut, even with the clipped flag
  // still set.
  NorvDocState s = photo_state();
  s.hasLayerBelow = true;
  EXPECT_TRUE(evaluate(L::clippable, s));
  s.hasLayerBelow = false;
  EXPECT_FALSE(evaluate(L::clippable, s));
  s.activeLayerClipped = true;
  EXPECT_TRUE(evaluate(L::clippable, s));
  s.layerKind = K::none;
  EXPECT_FALSE(evaluate(L::clippable, s));

  // Merging down depends on both layers: the one below must hold pixels, and the active one must
  // not be a group.
  NorvDocState below = photo_state();
  below.layerBelowIsPixel = true;
  EXPECT_TRUE(evaluate(L::mergeDown, below));
  below.layerKind = K::group;
  EXPECT_FALSE(evaluate(L::mergeDown, below));

  for (M m : kAllModes)
    EXPECT_EQ(evaluate(L::layeredMode, photo_state(m)),
              m != M::bitmap && m != M::indexedColor && m != M::multichannel);
  // A smart object is not taken for a linked one: the plain gate opens and the linked gate stays
  // shut until the state says more than the layer kind.
  NorvDocState linked = photo_state();
  linked.layerKind = K::smartObject;
  EXPECT_FALSE(evaluate(L::smartObjectLinked, linked));
  EXPECT_TRUE(evaluate(L::smartObject, linked));
}

TEST(PhotoGates, MergeChannelsReadsOnlyTheSameSizeGrayCount) {
  NorvDocState s = photo_state(M::grayscale);
  s.sameSizeGrayDocumentCount = 1;  // the document itself
  EXPECT_FALSE(G(C::mergeChannels).evaluate(s));
  s.sameSizeGrayDocumentCount = 2;
  EXPECT_TRUE(G(C::mergeChannels).evaluate(s));
  // The active document is RGB and so is not one of the gray ones, yet the gate opens: two gray
  // documents of the same size are enough, whatever mode is in front.
  NorvDocState rgb = photo_state(M::rgbColor);
  rgb.sameSizeGrayDocumentCount = 2;
  EXPECT_TRUE(G(C::mergeChannels).evaluate(rgb));
}

// ---------------------------------------------------------------------------
// Entries and tables
// ---------------------------------------------------------------------------

std::size_t flattened_count(const std::vector<NorvMenuEntry>& rows) {
  // Submenus nest, so a table's size is the sum over its flattened rows and not the number of its
  // top rows.
  std::size_t n = 0;
  for (const NorvMenuEntry& e : rows) n += e.flattened().size();
  return n;
}

TEST(PhotoMenus, NineTablesInOrderWithTheirRows) {
  // These counts include nested rows. They add up to 213, which allEntries must return as well;
  // adding or removing a row in a table means changing the count here.
  const std::pair<const char*, std::size_t> expected[] = {{"File", 4},   {"Edit", 14},  {"Mode", 23},
                                                          {"Image", 50}, {"Layer", 64}, {"Select", 17},
                                                          {"Filter", 30}, {"View", 1},  {"Window", 10}};
  const NorvPhotoMenuList& all = NorvPhotoMenus::all();
  ASSERT_EQ(all.size(), 9u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].first, expected[i].first);
    EXPECT_EQ(flattened_count(all[i].second), expected[i].second) << all[i].first;
    total += expected[i].second;
  }
  EXPECT_EQ(NorvPhotoMenus::allEntries().size(), total);
  ASSERT_EQ(NorvPhotoMenus::filterGroups().size(), 6u);
  EXPECT_EQ(NorvPhotoMenus::filterGroups()[0][0].id, "filter-blur");
  EXPECT_EQ(NorvPhotoMenus::filterGroups()[5][0].id, "openfx-plugin");
}

TEST(PhotoMenus, IdentifiersAreUnique) {
  std::set<std::string> seen;
  // insert reports false for an identifier already in the set. A duplicate would make the lookup
  // by identifier ambiguous.
  for (const NorvMenuEntry& e : NorvPhotoMenus::allEntries()) EXPECT_TRUE(seen.insert(e.id).second) << e.id;
  // Close names stand for different rows. "blur" is a command, while "filter-blur" has no
  // selector. "levels" and "palette-levels" likewise have different actions, so shortening an
  // identifier can reach another row.
  EXPECT_EQ(NorvPhotoMenus::entry("blur")->title, "Blur");
  EXPECT_TRUE(NorvPhotoMenus::entry("filter-blur")->selector == std::nullopt);
  EXPECT_EQ(NorvPhotoMenus::entry("palette-levels")->selector, "x_toggle_levels_palette");
  EXPECT_EQ(NorvPhotoMenus::entry("levels")->selector, "x_image_adjust:");
}

TEST(PhotoMenus, LookupByItemNeedsTheRowsOwnAction) {
  // The action as the chain names it (no colon) or as the selector.
  const NorvMenuEntry* levels = NorvPhotoMenus::lookup(NorvCommand("x_image_adjust", std::string("levels")));
  ASSERT_NE(levels, nullptr);
  EXPECT_EQ(levels->title, "Levels\xE2\x80\xA6");
  EXPECT_NE(NorvPhotoMenus::lookup(NorvCommand("x_image_adjust:", std::string("levels"))), nullptr);
  // A foreign action, no represented object, an unknown identifier.
  EXPECT_EQ(NorvPhotoMenus::lookup(NorvCommand("x_toggle_levels_palette", std::string("levels"))), nullptr);
  EXPECT_EQ(NorvPhotoMenus::lookup(NorvCommand("x_image_adjust")), nullptr);
  EXPECT_EQ(NorvPhotoMenus::lookup(NorvCommand("x_image_adjust", std::string("nope"))), nullptr);
  // A submenu row is found by identifier only.
  EXPECT_EQ(NorvPhotoMenus::lookup(NorvCommand("", std::string("adjust"))), nullptr);
  ASSERT_NE(NorvPhotoMenus::entry("adjust"), nullptr);
  EXPECT_EQ(NorvPhotoMenus::entry("adjust")->children.size(), 8u);
  // Dividers are found by identifier, never through the dictionary.
  ASSERT_NE(NorvPhotoMenus::entry("edit-after-crop"), nullptr);
  EXPECT_TRUE(NorvPhotoMenus::entry("edit-after-crop")->isDivider);
  // Code that reads the dictionary directly misses dividers, while entry() finds them. Use entry()
  // where a divider may be asked for.
  EXPECT_EQ(NorvPhotoMenus::entryById().count("edit-after-crop"), 0u);
  // An unknown identifier gives null. The tests that use the result at once rely on their
  // identifiers being in the tables.
  EXPECT_EQ(NorvPhotoMenus::entry("no-such-row"), nullptr);
}

TEST(PhotoMenus, EnabledStateOfEntries) {
  NorvMenuEntry bare;
  bare.id = "bare";
  EXPECT_FALSE(bare.isEnabled(photo_state()));  // neither action nor children
  // A divider is enabled even without a photo, so any code that collects enabled rows has to
  // filter dividers out itself.
  EXPECT_TRUE(NorvMenuEntry::divider("d").isEnabled(NorvDocState::empty()));
  const NorvMenuEntry* flip = NorvPhotoMenus::entry("flip");
  EXPECT_TRUE(flip->isEnabled(photo_state()));
  EXPECT_FALSE(flip->isEnabled(NorvDocState::empty()));
}

// What a window enables from the tables alone: wired rows whose gate holds.
std::set<std::string> enabled_rows(const NorvDocState& s) {
  // isEnabled alone is not enough here: dividers pass it, and a row whose gate holds may still not
  // be wired. The tag is therefore checked as well, and rows with children are skipped.
  std::set<std::string> out;
  for (const NorvMenuEntry& e : NorvPhotoMenus::allEntries())
    if (!e.isDivider && e.children.empty() && e.tag == NorvMenuTag::wired && e.isEnabled(s)) out.insert(e.id);
  return out;
}

TEST(PhotoMenus, VectorWindowEnablesPlaceAllAndThePaletteRows) {
  const std::set<std::string> expected = {"place",          "all",           "palette-channels", "palette-paths",
                                          "palette-histogram", "palette-history", "palette-levels",  "palette-scopes",
                                          "palette-hsl-curves", "palette-sample"};
  // The sets are compared whole, so an extra row fails the test as much as a missing one.
  EXPECT_EQ(enabled_rows(NorvDocState::empty()), expected);
  // "Open As…" has the gate always, and stays off by its tag.
  EXPECT_TRUE(NorvPhotoMenus::entry("open-as")->gate.evaluate(NorvDocState::empty()));
  EXPECT_EQ(NorvPhotoMenus::entry("open-as")->tag, NorvMenuTag::dialog);
}

TEST(PhotoMenus, StubAndDialogRowsAreNeverEnabled) {
  // The selection flags are set so that rows which need a selection are not kept off for that
  // reason.
  NorvDocState rich = photo_state();
  rich.hasSelection = rich.isRectSelection = true;
  rich.layerCount = 1;
  const std::set<std::string> on = enabled_rows(rich);
  for (const char* id : {"revert", "open-as", "export-historical", "zoom-factor", "new-window", "rotate-free",
                         "layer-via-copy", "layer-via-cut"}) {
    const NorvMenuEntry* e = NorvPhotoMenus::entry(id);
    ASSERT_NE(e, nullptr) << id;
    // The tag is checked before the result, so the test also shows why the row is off: even a gate
    // that holds would not enable it.
    EXPECT_NE(e->tag, NorvMenuTag::wired) << id;
    EXPECT_EQ(on.count(id), 0u) << id;
  }
}

TEST(PhotoMenus, ModeRowsFollowTheConversionRule) {
  // From RGB, the bitmap row is off because that conversion starts from grayscale, and the RGB row
  // is off because it is the current mode. The remaining modes can be reached.
  const std::set<std::string> on = enabled_rows(photo_state(M::rgbColor));
  EXPECT_EQ(on.count("bitmap"), 0u);
  EXPECT_EQ(on.count("rgb-color"), 0u);
  for (const char* id : {"gray-scale", "indexed-color", "cmyk-color", "lab-color", "multichannel"})
    EXPECT_EQ(on.count(id), 1u) << id;
}

TEST(PhotoMenus, RowsCarryKeysNumbersAndTexts) {
  const NorvMenuEntry* clear = NorvPhotoMenus::entry("clear");
  // The key is the single backspace character, stored as a one-character string, and it works
  // without modifiers.
  EXPECT_EQ(clear->key, std::string(1, '\x08'));
  EXPECT_EQ(clear->modifiers, 0u);
  EXPECT_EQ(NorvPhotoMenus::entry("fill")->modifiers, norv_modifier::shift);
  const NorvMenuEntry* paste_behind = NorvPhotoMenus::entry("paste-behind");
  EXPECT_EQ(paste_behind->key, "v");
  // Modifiers are bit flags joined with |, so the comparison also fails on an extra modifier.
  EXPECT_EQ(paste_behind->modifiers, norv_modifier::shift | norv_modifier::option | norv_modifier::command);
  const NorvMenuEntry* stroke = NorvPhotoMenus::entry("stroke");
  // A missing key is an empty optional, not an empty string. Test the key first: the modifiers
  // hold a value even when there is no shortcut.
  EXPECT_FALSE(stroke->key.has_value());
  EXPECT_EQ(stroke->modifiers, norv_modifier::command);  // the default, without effect
  EXPECT_EQ(NorvPhotoMenus::entry("all")->commandNumber, 1001);
  EXPECT_EQ(NorvPhotoMenus::entry("distort")->commandNumber, 1305);
  EXPECT_EQ(NorvPhotoMenus::entry("palette-channels")->key, "4");
  EXPECT_TRUE(NorvPhotoMenus::entry("palette-channels")->isToggle);
  EXPECT_EQ(NorvPhotoMenus::entry("openfx-plugin")->task, "OpenFX");
  EXPECT_EQ(NorvPhotoMenus::entry("gaussian_blur")->task, "M3.4");
  EXPECT_EQ(NorvPhotoMenus::entry("adj-invert")->dialog, std::nullopt);
  EXPECT_EQ(NorvPhotoMenus::entry("adj-color-lookup")->dialog, "Color Lookup");
  EXPECT_EQ(NorvPhotoMenus::entry("layer-content-options")->selector, "x_layer_content_options:");
}

TEST(PhotoMenus, CalculateRowsComeFromTheHistoricalList) {
  const auto& commands = NorvPhotoMenus::calculateCommands();
  ASSERT_EQ(commands.size(), 11u);
  const NorvMenuEntry* calc = NorvPhotoMenus::entry("calculate");
  ASSERT_EQ(calc->children.size(), 11u);
  const NorvMenuEntry& add = calc->children.front();
  EXPECT_EQ(add.id, "add");
  EXPECT_EQ(add.title, "Add\xE2\x80\xA6");
  // The row title ends in the single ellipsis character, while the dialog text has a triangle
  // separator and three plain dots. The two texts cannot stand in for each other.
  EXPECT_EQ(add.dialog, "Calculate \xE2\x96\xB8 Add...");
  EXPECT_EQ(add.commandNumber, 1501);
  EXPECT_EQ(add.selector, "x_image_calculate:");
  EXPECT_EQ(add.task, "M5.2");
  EXPECT_EQ(calc->children.back().id, "subtract");
  // The numbers run on from the first row: 1501 plus 10 further rows gives 1511, so inserting a
  // command in the list shifts the rows after it.
  EXPECT_EQ(calc->children.back().commandNumber, 1511);
  // The gate is compared as a value, including its nested list and the order in it. The two checks
  // below then show its effect: a second layer breaks the single-layer condition.
  EXPECT_EQ(add.gate, G::all({G::layer(L::single), G::channelsMin(1)}));
  NorvDocState two_layers = photo_state();
  two_layers.layerCount = 2;
  EXPECT_FALSE(add.isEnabled(two_layers));
  EXPECT_TRUE(add.isEnabled(photo_state()));
}

}  // namespace
}  // namespace docmanager
