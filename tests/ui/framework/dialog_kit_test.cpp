// The dialog control kit: slider, number field, presets, footer, dialog
// sliders and pop-up item lists, driven without a toolkit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/framework/control_presets.h"
#include "ui/framework/dialog_footer.h"
#include "ui/framework/norv_slider.h"
#include "ui/framework/popup_items.h"
#include "ui/framework/std_number_field.h"
#include "ui/framework/std_slider.h"
#include "util/defaults.h"
#include "util/manual_queue.h"

namespace ui {
namespace {

// ---------------------------------------------------------------------------
// Slider
// ---------------------------------------------------------------------------

struct SliderRig {
  // Starting at 20 keeps the value apart from those the drags give (50 and 75), so an early write
  // would show.
  double value = 20;
  int previews = 0, commits = 0;
  std::vector<bool> editing;
  NorvSliderModel s;
  // The callbacks capture this, so a rig has to stay where it was built: a copy would go on
  // reading and counting in the original.
  SliderRig() {
    s.get = [this] { return value; };
    s.set = [this](double v) { value = v; };
    s.lower = 0;
    s.upper = 100;
    s.step = 1;
    s.onPreview = [this](double) { ++previews; };
    s.onCommit = [this](double) { ++commits; };
    s.onEditingChanged = [this](bool b) { editing.push_back(b); };
  }
};

// The thumb's travel is inset by 5 at each end, so a width of 210 leaves 200 for the range. x =
// 106 gives (106 - 5) / 200 * 100 = 50.5, which snaps to 51. Positions off the track take the
// nearer bound.
TEST(DialogKitSliderTest, PointerPositionsSnapHalvesAwayFromZero) {
  SliderRig r;
  const struct {
    double x, want;
  } cases[] = {{5, 0}, {105, 50}, {106, 51}, {300, 100}, {-20, 0}};
  for (const auto& c : cases) EXPECT_EQ(r.s.valueAt(c.x, 210), c.want) << c.x;
  // With no step the same position gives the raw 50.5.
  r.s.step = 0;  // continuous
  EXPECT_EQ(r.s.valueAt(106, 210), 50.5);
  // An empty range must not divide by its zero span: the value is the single bound and the thumb
  // rests at the left inset.
  NorvSliderModel flat;
  flat.lower = flat.upper = 7;
  EXPECT_EQ(flat.valueAt(150, 210), 7);
  EXPECT_EQ(flat.thumbX(210), 5);
}

// A drag keeps its value inside the model. displayed() shows that value while get still returns
// the old one, and set and onCommit run on release.
TEST(DialogKitSliderTest, OneCommitPerDragAndTheBindingWrittenOnlyAtTheEnd) {
  SliderRig r;
  r.s.dragChanged(105, 210);
  // 105.2 comes to 50.1 and snaps to 50 again. Previews follow changes of the snapped value, not
  // pointer events, so three moves make two previews.
  r.s.dragChanged(105.2, 210);  // same snapped value: no second preview
  r.s.dragChanged(155, 210);
  EXPECT_EQ(r.value, 20) << "not written during the drag";
  EXPECT_EQ(r.s.displayed(), 75);
  EXPECT_EQ(r.previews, 2);
  r.s.dragEnded();
  // A second release finds no drag under way and must neither commit nor report the end of editing
  // again.
  r.s.dragEnded();
  EXPECT_EQ(r.value, 75);
  EXPECT_EQ(r.commits, 1);
  EXPECT_EQ(r.editing, (std::vector<bool>{true, false}));
  // A bound value outside the range is shown clamped and left alone.
  r.value = 400;
  // Clamping is for display alone. Showing the slider must not change a value the user hasn't
  // touched.
  EXPECT_EQ(r.s.displayed(), 100);
  EXPECT_EQ(r.value, 400);
  // Disabled: no reaction.
  r.s.enabled = false;
  r.s.dragChanged(5, 210);
  // The release is sent too, because a disabled slider must not commit the 400 it holds or its
  // clamped form.
  r.s.dragEnded();
  EXPECT_EQ(r.value, 400);
  EXPECT_EQ(r.s.opacity(), 0.45);
}

// ---------------------------------------------------------------------------
// Number field
// ---------------------------------------------------------------------------

TEST(DialogKitFieldTest, LenientEntryParses) {
  // The first literal is split because a hex escape takes in all the hex digits after it, so the 1
  // and 2 would become part of the last byte. Its leading bytes count as a minus. Separators
  // inside a number make the entry invalid, while numbers out of range are clamped: "1e999" gives
  // 100.
  const struct {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"\xE2\x88\x92" "12", -12}, {"+3", 3},           {"45\xC2\xB0", 45}, {"12 %", 12},    {" 7\xC2\xA0", 7},
      {"1,5", std::nullopt},      {"1 000", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
      {"nan", std::nullopt},      {"2e1", 20},         {"150", 100},        {"-150", -100}, {"1e999", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(parseNumberEntry(c.text, -100, 100), c.want) << c.text;
}

// The sign comes from the value before rounding: 0.3 without decimals reads "+0", while an exact 0
// has no sign. A negative count of decimals works like zero.
TEST(DialogKitFieldTest, FormatsWithFixedDecimalsAndAnOptionalSign) {
  EXPECT_EQ(formatNumber(0.3, 0, true), "+0");
  EXPECT_EQ(formatNumber(0, 0, true), "0");
  EXPECT_EQ(formatNumber(-0.3, 0, true), "-0");
  EXPECT_EQ(formatNumber(7, 0, true), "+7");
  EXPECT_EQ(formatNumber(2.25, 2, false), "2.25");
  EXPECT_EQ(formatNumber(3, -2, false), "3");
}

struct FieldRig {
  double value = 10;
  int commits = 0;
  // Stands for what is in the on-screen editor but hasn't reached the model through textEdited.
  // Empty means that there is no such text.
  std::optional<std::string> live;
  bool key = true;
  NorvStdNumberFieldModel f;
  // The callbacks point into this rig, so it must not be copied or moved. The defaults give a
  // whole-number field from 0 to 100 that starts at 10.
  explicit FieldRig(std::int64_t decimals = 0, double lower = 0, double upper = 100) {
    f.get = [this] { return value; };
    f.set = [this](double v) { value = v; };
    f.lower = lower;
    f.upper = upper;
    f.decimals = decimals;
    f.onCommit = [this] { ++commits; };
    f.liveFieldEditorText = [this] { return live; };
    f.inKeyWindow = [this] { return key; };
  }
};

TEST(DialogKitFieldTest, TypingPastTheRangeSetsTheBoundAndKeepsTheTextUntilReturn) {
  FieldRig r;
  // shown() loads the text from the bound value, so it comes before focus and typing.
  r.f.shown();
  r.f.focusChanged(true);
  r.f.textEdited("150");
  EXPECT_EQ(r.value, 100);
  // Rewriting the text to "100" at once would pull the digits from under the user, so value and
  // text may differ until Return.
  EXPECT_EQ(r.f.text(), "150");
  r.f.returnPressed();
  EXPECT_EQ(r.f.text(), "100");
  // The one commit came with the keystroke. Return only tidies the text, since the value is 100
  // already.
  EXPECT_EQ(r.commits, 1);
  // Return on letters keeps the value and shows it again.
  r.f.textEdited("abc");
  r.f.returnPressed();
  EXPECT_EQ(r.value, 100);
  EXPECT_EQ(r.f.text(), "100");
  EXPECT_EQ(r.commits, 1) << "no commit for an equal value";
}

// The text is the measure: 2.26 with one decimal reads "2.3", and the value then follows the text,
// so that what is shown and what is stored agree. The second pass finds them equal and stops,
// hence the single commit.
TEST(DialogKitFieldTest, AValueTheFieldCannotShowIsWrittenBackAtItsPrecisionOnce) {
  FieldRig r(1);
  r.value = 2.26;
  r.f.shown();
  EXPECT_EQ(r.f.text(), "2.3");
  EXPECT_DOUBLE_EQ(r.value, 2.3);
  EXPECT_EQ(r.commits, 1);
  // Signed, no decimals: 0.3 shows +0 for a moment, then 0.
  FieldRig s(0, -10, 10);
  s.f.signedText = true;
  s.value = 0.3;
  s.f.shown();
  EXPECT_EQ(s.value, 0);
  EXPECT_EQ(s.f.text(), "0");
}

// The model remembers the 10 it had when focus arrived. Each valid keystroke commits, so 20 and 25
// make two commits and the return to 10 is the third.
TEST(DialogKitFieldTest, EscapeRestoresTheFocusTimeValueWithOneCommit) {
  FieldRig r;
  r.f.shown();
  r.f.focusChanged(true);
  r.f.textEdited("20");
  r.f.textEdited("25");
  ASSERT_EQ(r.commits, 2);
  int resigned = 0;
  r.f.resignFocus = [&] { ++resigned; };
  r.f.escapePressed();
  // Giving up focus comes back as an ordinary focus loss, which would normally settle the text.
  // After Escape it must neither bring back the 25 nor add a commit.
  r.f.focusChanged(false);  // the focus loss Escape caused
  EXPECT_EQ(r.value, 10);
  EXPECT_EQ(r.f.text(), "10");
  EXPECT_EQ(r.commits, 3);
  EXPECT_EQ(resigned, 1);
  EXPECT_FALSE(r.f.editing());
}

// OK can be pressed while the editor still holds text the model has not seen. The footer posts its
// notification first, the field takes in the live text during that post, and only then does onOK
// run and read 25.
TEST(DialogKitFieldTest, TheFieldCommitsTypedTextBeforeOK) {
  kb::NotificationCenter center;
  FieldRig r;
  // Declared after the center and the field, so it is destroyed before both.
  kb::Subscription watch = r.f.observeWillConfirm(center);
  r.f.shown();
  r.f.focusChanged(true);
  r.live = "25";  // typed, not yet confirmed
  // -1 lies outside the field's range, so it can only mean that onOK has not run.
  double seenByOK = -1;
  NorvAdjustDialogFooterModel footer;
  footer.center = &center;
  footer.onOK = [&] { seenByOK = r.value; };
  footer.confirmAction();
  EXPECT_EQ(seenByOK, 25);
  EXPECT_EQ(r.commits, 1);
  // Only the value was written. textEdited was never called here, so the model's own text is still
  // the one from shown().
  EXPECT_EQ(r.f.text(), "10") << "the text stays as typed";
  // Another window's field is not touched.
  FieldRig other;
  // All fields on one center hear the post, so each checks that its own window is the key one
  // before it takes in text.
  other.key = false;
  kb::Subscription w2 = other.f.observeWillConfirm(center);
  other.live = "30";
  center.post(kb::kNorvStdDialogWillConfirm);
  EXPECT_EQ(other.value, 10);
  // OK disabled: no notification, no action, no confirm hook.
  footer.okDisabled = true;
  seenByOK = -1;
  // Fresh text makes the check meaningful: if the notification went out, the value would become
  // 40.
  r.live = "40";
  footer.confirmAction();
  EXPECT_EQ(seenByOK, -1);
  EXPECT_EQ(r.value, 25);
  // The hook's result says whether the confirmation was accepted. okDisabled is read at each call,
  // so clearing it is enough to turn the hook back on.
  EXPECT_FALSE(footer.confirmHookAction());
  footer.okDisabled = false;
  EXPECT_TRUE(footer.confirmHookAction());
}

// With two decimals the plain step is 0.1, with none it is 1. Shift multiplies it by ten and Alt
// divides it by ten, so both together give the plain step again.
TEST(DialogKitFieldTest, ArrowsStepByTheDecimalsUnit) {
  struct Case {
    std::int64_t decimals;
    bool shift, option;
    double want;
  };
  const Case cases[] = {{2, false, false, 10.1}, {2, false, true, 10.01}, {2, true, false, 11},
                        {2, true, true, 10.1},   {0, false, false, 11},   {0, true, false, 20}};
  for (const Case& c : cases) {
    FieldRig r(c.decimals);
    r.f.shown();
    r.f.arrowPressed(+1, c.shift, c.option);
    // Steps such as 0.1 have no exact binary form, so the sums are compared with a tolerance.
    EXPECT_NEAR(r.value, c.want, 1e-9) << c.decimals << c.shift << c.option;
  }
  // No decimals with Alt: 10.1 written, shown as 10, written back.
  FieldRig r;
  r.f.shown();
  r.f.arrowPressed(+1, false, true);
  EXPECT_EQ(r.value, 10);
  // One commit for the step to 10.1 and one for the write-back to 10.
  EXPECT_EQ(r.commits, 2);
  // A step at the end writes nothing.
  r.value = 100;
  // The value was changed behind the model's back, so it has to be told before the next step
  // starts from 100.
  r.f.valueChanged();
  // Counted after valueChanged(), so that only commits made by the arrow could raise it.
  const int before = r.commits;
  r.f.arrowPressed(+1, false, false);
  EXPECT_EQ(r.commits, before);
}

// ---------------------------------------------------------------------------
// Presets
// ---------------------------------------------------------------------------

TEST(DialogKitPresetTest, NamesSortedWithoutCaseAndTheDefaultNeverListed) {
  // Every test has its own store, so presets from one can't show up in another.
  auto d = std::make_shared<kb::Defaults>(std::filesystem::path());
  const NorvPreset p{{"amount", NorvPresetValue::number(12)}};
  for (const char* n : {"Gamma", "alpha", "Beta", "__default__"}) writePreset(*d, p, presetKey("levels", n));
  writePreset(*d, p, presetKey("curves", "Other"));
  // Plain byte order would put "alpha" last, after the capitals. The default is stored under the
  // same prefix as the named presets and has to be filtered out, and names of another control stay
  // out as well.
  EXPECT_EQ(presetNames(*d, "levels"), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  // Names are trimmed before the key is made, and one that is blank after trimming saves nothing:
  // the count goes from three to four, not five.
  savePreset(*d, p, "  Warm \n", "levels");
  savePreset(*d, p, "   ", "levels");
  savePreset(*d, p, "__default__", "curves");
  EXPECT_TRUE(d->contains("lv.presets.levels.Warm"));
  EXPECT_EQ(presetNames(*d, "levels").size(), 4u);
  EXPECT_EQ(presetNames(*d, "curves"), (std::vector<std::string>{"Other"}));
}

// A preset is read whole or not at all. One value of another type rejects it, so a caller never
// applies half of its settings.
TEST(DialogKitPresetTest, StoredValuesRoundTripAndAnythingElseMakesThePresetAbsent) {
  auto d = std::make_shared<kb::Defaults>(std::filesystem::path());
  writePreset(*d, {{"n", NorvPresetValue::number(12)}, {"t", NorvPresetValue::text("soft")}}, "k");
  std::optional<NorvPreset> back = readPreset(*d, "k");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at("n"), NorvPresetValue::number(12));
  EXPECT_EQ(back->at("t"), NorvPresetValue::text("soft"));
  kb::Result<NorvPreset> bad = decodePreset(R"({"n": 1, "flag": true})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "not a number or string");
  // Put in as raw bytes, past writePreset, to get a boolean into the store. readPreset gives the
  // same empty result for this and for a missing key.
  const std::string text = R"({"flag": true})";
  (void)d->setData("bad", kb::Bytes(text.begin(), text.end()));
  EXPECT_FALSE(readPreset(*d, "bad"));
  EXPECT_FALSE(readPreset(*d, "missing"));
}

// Numbers and numeric text go the same way: halves round away from zero, so "2.5" gives 3 and
// "-2.5" gives -3.
TEST(DialogKitPresetTest, PresetIntRoundsAndFallsBackOnAnythingItCannotHold) {
  const NorvPreset p{{"a", NorvPresetValue::text("2.5")},
                     {"b", NorvPresetValue::text("-2.5")},
                     {"c", NorvPresetValue::text("abc")},
                     {"d", NorvPresetValue::number(7.4)},
                     {"inf", NorvPresetValue::number(std::numeric_limits<double>::infinity())},
                     {"nan", NorvPresetValue::number(std::nan(""))},
                     {"huge", NorvPresetValue::number(1e19)},
                     {"hugeText", NorvPresetValue::text("-1e30")},
                     {"zero", NorvPresetValue::number(0)},
                     {"tenth", NorvPresetValue::text("0.1")}};
  EXPECT_EQ(presetInt(p, "a", 9), 3);
  EXPECT_EQ(presetInt(p, "b", 9), -3);
  EXPECT_EQ(presetInt(p, "c", 9), 9);
  EXPECT_EQ(presetInt(p, "d", 9), 7);
  EXPECT_EQ(presetInt(p, "missing", 9), 9);
  // Converting a NaN, an infinity or a number too large for the integer type is undefined in C++,
  // so these must be caught before the cast. 1e19 is beyond the signed 64-bit maximum of about
  // 9.2e18.
  for (const char* k : {"inf", "nan", "huge", "hugeText"}) EXPECT_EQ(presetInt(p, k, 9), 9) << k;
  EXPECT_FALSE(presetBool(p, "zero", true));
  // The test is for non-zero before any rounding. Going through presetInt would turn 0.1 into 0
  // and so into false.
  EXPECT_TRUE(presetBool(p, "tenth", false));
  EXPECT_TRUE(presetBool(p, "c", true));
}

// The bar holds no settings itself: capture reads them from amount and apply writes them back. The
// value is changed between steps, so each later check proves that apply really ran.
TEST(DialogKitPresetTest, BarSavesSelectsDeletesAndResets) {
  auto d = std::make_shared<kb::Defaults>(std::filesystem::path());
  double amount = 5;
  NorvControlPresetBarModel bar(d, "levels", {{"amount", NorvPresetValue::number(1)}});
  bar.capture = [&] { return NorvPreset{{"amount", NorvPresetValue::number(amount)}}; };
  bar.apply = [&](const NorvPreset& p) { amount = static_cast<double>(presetInt(p, "amount", 0)); };
  bar.shown();
  ASSERT_EQ(bar.items().size(), 1u) << "Custom alone, no divider";
  EXPECT_FALSE(bar.deleteEnabled());
  bar.beginSave();
  // A name of spaces alone keeps Save off, by the same trimming that later turns " Warm " into
  // "Warm".
  bar.draftName = "  ";
  EXPECT_FALSE(bar.saveEnabled());
  bar.draftName = " Warm ";
  bar.save();
  EXPECT_EQ(bar.selection(), "Warm");
  EXPECT_FALSE(bar.showingSaveSheet());
  // Custom, the divider and the new preset.
  EXPECT_EQ(bar.items().size(), 3u);
  amount = 9;
  // Moves the selection off Warm first, so that choosing it again is a real change and brings back
  // the saved 5.
  bar.select(presetCustomTag());
  bar.select("Warm");
  EXPECT_EQ(amount, 5);
  bar.resetToDefault();
  EXPECT_EQ(amount, 1) << "the factory values without a stored default";
  amount = 4;
  bar.setAsDefault();
  // Neither the factory 1 nor the stored 4, so the reset has to bring the stored default back.
  amount = 0;
  bar.resetToDefault();
  EXPECT_EQ(amount, 4);
  bar.select("Warm");
  bar.deletePreset();
  // With its preset gone the selection falls back to Custom. Nothing is applied, so the 5 from
  // Warm remains.
  EXPECT_EQ(bar.selection(), presetCustomTag());
  EXPECT_TRUE(bar.names().empty());
  EXPECT_EQ(amount, 5) << "the values stay as they are";
}

// ---------------------------------------------------------------------------
// Pop-ups
// ---------------------------------------------------------------------------

TEST(DialogKitPopupTest, BlendModeItemLists) {
  // The lists are worked out from the flags and this key at each call, so changing sel is enough
  // to change them.
  std::string sel = "normal";
  NorvBlendModePopupModel p;
  p.get = [&] { return sel; };
  p.set = [&](const std::string& k) { sel = k; };
  p.isGroup = true;
  p.photoshopModes = true;
  EXPECT_EQ(p.keys().size(), 23u);
  EXPECT_EQ(p.titles().front(), "Pass Through");
  p.isGroup = p.photoshopModes = false;
  sel = "vivid-light";
  // The plain list has 16 modes. A current mode outside it is added at the end, here at index 16,
  // so that the menu can still show what is set.
  ASSERT_EQ(p.keys().size(), 17u);
  EXPECT_EQ(p.titles().back(), "Vivid Light");
  EXPECT_EQ(p.selectedIndex(), 16u);
  sel = "weird";
  // An unknown key gets an entry too, under the title "Normal". An empty key adds none and leaves
  // nothing selected.
  EXPECT_EQ(p.titles().back(), "Normal");
  sel = "";
  EXPECT_EQ(p.keys().size(), 16u);
  EXPECT_FALSE(p.selectedIndex());
  // Hover previews, closing clears, picking the current mode writes nothing.
  std::vector<std::optional<std::string>> seen;
  p.onHighlight = [&](const std::optional<std::string>& k) { seen.push_back(k); };
  sel = "normal";
  // Indices refer to keys(), where 1 is "multiply". Closing sends an empty value so that the
  // receiver can drop its preview.
  p.highlighted(1);
  p.menuClosed();
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"multiply", std::nullopt}));
  int writes = 0;
  p.set = [&](const std::string& k) {
    ++writes;
    sel = k;
  };
  p.picked(0);
  EXPECT_EQ(writes, 0);
  p.picked(1);
  EXPECT_EQ(sel, "multiply");
}

// Titles are compared after trimming and without case. There is one stripe per colour component,
// and a title that names no known colour gets none.
TEST(DialogKitPopupTest, ChannelSwatchesByNormalisedTitle) {
  EXPECT_EQ(channelSwatchStripes(" Red ").size(), 1u);
  EXPECT_EQ(normalizedChannelTitle(" Red "), normalizedChannelTitle("RED"));
  EXPECT_EQ(channelSwatchStripes("RGB").size(), 3u);
  EXPECT_EQ(channelSwatchStripes("CMYK").size(), 4u);
  EXPECT_TRUE(channelSwatchStripes("Alpha 1").empty());
  EXPECT_EQ(layerLabelColors().size(), 8u);
  EXPECT_EQ(layerLabelColors()[1].hex, "#E03B3B");
}

// ---------------------------------------------------------------------------
// Dialog sliders, footer, helpers
// ---------------------------------------------------------------------------

TEST(DialogKitStdSliderTest, ARestOfAQuarterSecondWritesOnceAndAReleaseSoonerOnce) {
  // Time moves only through advance(), so the waits are exact and take no real time.
  auto queue = std::make_shared<kb::ManualQueue>();
  double value = 0;
  int changes = 0;
  NorvStdSliderModel s([&] { return value; }, [&](double v) { value = v; }, 0, 100, 1, queue);
  s.onChange = [&] { ++changes; };
  s.slider().dragChanged(55, 210);
  queue->advance(std::chrono::milliseconds(100));
  s.slider().dragChanged(105, 210);
  queue->advance(std::chrono::milliseconds(200));
  EXPECT_EQ(changes, 0) << "continuous movement writes nothing";
  queue->advance(std::chrono::milliseconds(60));
  EXPECT_EQ(value, 50);
  EXPECT_EQ(changes, 1);
  // Release sooner than the rest: the released value once.
  s.slider().dragChanged(155, 210);
  queue->advance(std::chrono::milliseconds(100));
  s.slider().dragEnded();
  // Runs well past the rest that was pending at the release. If the release had not cancelled it,
  // 75 would be reported a second time.
  queue->advance(std::chrono::seconds(1));
  EXPECT_EQ(value, 75);
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(s.pausePending());
}

// The integer slider wraps one that works in doubles and rounds on the way to the setter, so
// fractions never reach v.
TEST(DialogKitStdSliderTest, IntSliderRoundsHalvesAwayFromZero) {
  std::int64_t v = 0;
  int changes = 0;
  auto queue = std::make_shared<kb::ManualQueue>();
  NorvStdIntSliderModel s([&] { return v; }, [&](std::int64_t x) { v = x; }, -10, 10, queue);
  s.inner().onChange = [&] { ++changes; };
  s.inner().commitValue(4.5);
  EXPECT_EQ(v, 5);
  s.inner().commitValue(-4.5);
  EXPECT_EQ(v, -5);
  // Rounds to the current integer: nothing written, onChange still runs.
  s.inner().commitValue(-5.2);
  EXPECT_EQ(v, -5);
  EXPECT_EQ(changes, 3);
}

// Field and slider share v. Text typed in the field goes to v at once, and a slider write in turn
// refreshes the field's text.
TEST(DialogKitStdSliderTest, RowKeepsFieldAndSliderInStep) {
  std::int64_t v = 12;
  auto queue = std::make_shared<kb::ManualQueue>();
  NorvStdSliderRowModel row("Amount:", [&] { return v; }, [&](std::int64_t x) { v = x; }, -100, 100, true, queue);
  row.field().shown();
  EXPECT_EQ(row.field().text(), "+12");
  row.field().focusChanged(true);
  row.field().textEdited("3");
  EXPECT_EQ(v, 3);
  // A slider move replaces the typed text, though the field has the focus.
  row.slider().inner().commitValue(-12);
  EXPECT_EQ(row.field().text(), "-12");
  // Slider writes alone are counted: the typed 3 did not raise it.
  EXPECT_EQ(row.sliderEdit(), 1);
  EXPECT_EQ(signedIntegerText(0, true), "0");
  EXPECT_EQ(signedIntegerText(5, true), "+5");
  EXPECT_EQ(signedIntegerText(5, false), "5");
  EXPECT_EQ(signedIntegerText(-5, true), "-5");
}

TEST(DialogKitFooterTest, CancelReadsResetWhileAltIsHeldAndTheScaledLayoutMeasures) {
  NorvAdjustDialogFooterModel f;
  EXPECT_EQ(f.cancelTitle(), "Cancel");
  f.optionHeld = true;
  EXPECT_EQ(f.cancelTitle(), "Reset");
  NorvScaledFitLayout l{2, {100, 50}};
  // Each side is the larger of the content and the minimum, times the scale: max(80, 100) * 2 =
  // 200 and max(60, 50) * 2 = 120.
  const PSize s = l.sizeThatFits(PSize{80, 60});
  EXPECT_EQ(s.w, 200);
  EXPECT_EQ(s.h, 120);
  const PRect placed = *l.place({0, 0, 200, 120}, PSize{80, 60});
  // The content is placed at its unscaled size, 100 by 60, around the middle of the bounds.
  // Without content the layout takes no room.
  EXPECT_EQ(placed.w, 100);
  EXPECT_EQ(placed.h, 60);
  EXPECT_EQ(placed.midX(), 100);
  EXPECT_EQ(l.sizeThatFits(std::nullopt).w, 0);
}

}  // namespace
}  // namespace ui
