// photo-replay's calls: answer lines, labels, refusals and the one table.
#include <gtest/gtest.h>

#include <array>

#include "photodoc/replay/photo_replay.h"

namespace {

using namespace photodoc;

// Member order matters: ctx refers to both *doc and history, and members are initialised in the
// order they are declared, so ctx has to come last.
struct Replay {
  explicit Replay(Mode mode = Mode::RGB, std::int32_t rows = 20, std::int32_t cols = 30)
      : doc(new_document(mode, rows, cols, false, 72)), ctx{*doc, history} {}
  std::unique_ptr<PhotoDocument> doc;
  History history;
  replay::Context ctx;
  // Document and history persist between calls, so each line acts on what the lines before it
  // left.
  std::string run(std::string_view line) { return replay::run_line(ctx, line); }
};

TEST(Replay, AnswerLines) {
  Replay r;
  // The calls form one session and can't be reordered. Setting the opacity to the value it already
  // has returns false and adds no step, so "Select Layer" stays on top. Growing to cover
  // [0,0,20,40] adds 64 on each side, giving [-64,-64,84,104]. Refused calls leave the history
  // alone, as mark_clean then shows: it still answers 2, with "Grow Layer" left to redo. Jumping
  // to 0 moves away from that clean position, so the document is dirty.
  const struct {
    const char* call;
    const char* answer;
  } cases[] = {
      {R"({"op":"LayerStack::insert","args":[0,-1,"pixel","Top"]})",
       R"({"op":"LayerStack::insert","result":2,"undo":"New Layer","redo":null})"},
      {R"({"op":"PhotoDocument::set_active","args":[2]})",
       R"({"op":"PhotoDocument::set_active","result":2,"undo":"Select Layer","redo":null})"},
      {R"({"op":"Layer::set_props","args":[2,{"opacity":255}]})",
       R"({"op":"Layer::set_props","result":false,"undo":"Select Layer","redo":null})"},
      {R"({"op":"PixelLayer::grow_to_cover","args":[[0,0,20,40]]})",
       R"({"op":"PixelLayer::grow_to_cover","result":[-64,-64,84,104],"undo":"Grow Layer","redo":null})"},
      {R"({"op":"PhotoDocument::validate"})", R"({"op":"PhotoDocument::validate","result":true,"undo":"Grow Layer","redo":null})"},
      {R"({"op":"undo"})", R"({"op":"undo","result":true,"undo":"Select Layer","redo":"Grow Layer"})"},
      {R"({"op":"LayerStack::move","args":[2,2,0]})", R"({"op":"LayerStack::move","error":"move refused"})"},
      {R"({"op":"LayerStack::remove","args":[9]})", R"({"op":"LayerStack::remove","error":"no layer 9"})"},
      {R"({"op":"convert_depth","args":[12]})", R"({"op":"convert_depth","error":"depth must be 8 or 16 bits per channel"})"},
      {R"({"op":"jump_to","args":["x"]})", R"({"op":"jump_to","error":"bad arguments"})"},
      {R"({"op":"tessel_nothing"})", R"({"op":"tessel_nothing","error":"unknown operation"})"},
      {R"([1,2])", R"({"error":"expected {\"op\": name, \"args\": [...]}"})"},
      {R"({"op":"mark_clean"})", R"({"op":"mark_clean","result":2,"undo":"Select Layer","redo":"Grow Layer"})"},
      {R"({"op":"jump_to","args":[0]})", R"({"op":"jump_to","result":true,"undo":null,"redo":"New Layer"})"},
      {R"({"op":"is_dirty"})", R"({"op":"is_dirty","result":true,"undo":null,"redo":"New Layer"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(r.run(c.call), c.answer) << c.call;
}

TEST(Replay, EngineEditIsOneUndoableStep) {
  Replay r;
  PixelLayer* bg = r.doc->background_layer();
  // Gives the left half of plane 0 a value whose inverse is easy to tell apart, 255 - 100 = 155.
  // The selection then covers rows 0 to 9, so row 0 must change and row 15 must not.
  bg->planes[0].fill_rect({0, 0, 20, 15}, 100);
  r.run(R"({"op":"select_rect","args":[[0,0,10,30]]})");
  EXPECT_EQ(r.run(R"({"op":"tessel_image_document_perform_invert_command"})"),
            R"({"op":"tessel_image_document_perform_invert_command","result":0,"undo":"Invert","redo":null})");
  EXPECT_EQ(bg->planes[0].row(0)[0], 155);
  EXPECT_EQ(bg->planes[0].row(15)[0], 100);  // outside the selection
  r.run(R"({"op":"undo"})");
  EXPECT_EQ(bg->planes[0].row(0)[0], 100);
  // Plane 1 was never filled, so it must return to the white it was created with.
  EXPECT_EQ(bg->planes[1].row(0)[0], 255);
  EXPECT_EQ(r.run(R"({"op":"tessel_image_document_apply_levels_lut_whole_image","args":[-1,[1,2]]})"),
            R"({"op":"tessel_image_document_apply_levels_lut_whole_image","error":"a band is [black, gray, white, low, high, gamma]"})");
  // Bad arguments must not leave a step open, or later edits would end up inside it.
  EXPECT_FALSE(r.history.has_open_step());
  // Whole-plane Levels refuses a restricting selection; the command form follows it.
  EXPECT_EQ(r.run(R"({"op":"tessel_image_document_apply_levels_lut_whole_image","args":[0,[0,128,255,0,0,100]]})"),
            R"({"op":"tessel_image_document_apply_levels_lut_whole_image","error":"Levels failed with engine code -1"})");
  // Undoing Invert left the selection in place, so this edit is limited to rows 0 to 9. With both
  // output ends at 0 every selected value becomes 0: row 9 is the last to change and row 10 keeps
  // 255.
  r.run(R"({"op":"tessel_image_document_perform_levels_lut_command","args":[-1,[0,128,255,0,0,100]]})");
  EXPECT_EQ(bg->planes[1].row(9)[29], 0);
  EXPECT_EQ(bg->planes[1].row(10)[0], 255);
  r.run(R"({"op":"undo"})");
  EXPECT_EQ(bg->planes[1].row(9)[29], 255);
}

TEST(Replay, PaintStrokeIsOneUndoableStepInsideTheSelection) {
  Replay r;
  PixelLayer* bg = r.doc->background_layer();
  const std::uint8_t before = bg->planes[0].row(5)[3];
  // Selects columns 0 to 14. The stroke runs along row 5 from column 3 to 25 and so crosses that
  // edge: column 14 is the last to take paint, while column 20 lies on the path but keeps its
  // value.
  r.run(R"({"op":"select_rect","args":[[0,0,20,15]]})");
  EXPECT_EQ(r.run(R"({"op":"tessel_image_document_paint_stroke_u8","args":[1,2006,0,1,0,0,[[5,3],[5,25]],[10,20,30]]})"),
            R"({"op":"tessel_image_document_paint_stroke_u8","result":0,"undo":"Pencil","redo":null})");
  EXPECT_EQ(bg->planes[0].row(5)[3], 10);
  EXPECT_EQ(bg->planes[2].row(5)[14], 30);
  EXPECT_EQ(bg->planes[0].row(5)[20], before);  // outside the selection
  r.run(R"({"op":"undo"})");
  EXPECT_EQ(bg->planes[0].row(5)[3], before);
  // An empty list of points is refused before anything is painted, and no step may stay open.
  EXPECT_EQ(r.run(R"({"op":"tessel_image_document_paint_stroke_u8","args":[1,2006,0,1,0,0,[],[10,20,30]]})"),
            R"({"op":"tessel_image_document_paint_stroke_u8","error":"points must be a list of [row, column]"})");
  EXPECT_FALSE(r.history.has_open_step());
}

TEST(Replay, GradientOverlayFieldsAndARefusedColour) {
  Replay r;
  r.run(R"({"op":"LayerStack::insert","args":[0,-1,"pixel","Top"]})");
  EXPECT_EQ(r.run(R"({"op":"Layer::set_effects","args":[2,{"gradientOverlay":{"enabled":true,"from":[1,2,3],"to":[4,5,300],"opacity":90,"angle":45}}]})"),
            R"({"op":"Layer::set_effects","result":true,"undo":"Layer Style","redo":null})");
  const GradientOverlayEffect& g = r.doc->layers.find(2)->effects.gradientOverlay;
  EXPECT_TRUE(g.enabled);
  // The 300 sent for the last component is limited to 255; a plain cut to eight bits would give
  // 44.
  EXPECT_EQ((std::array<int, 6>{g.r1, g.g1, g.b1, g.r2, g.g2, g.b2}), (std::array<int, 6>{1, 2, 3, 4, 5, 255}));
  EXPECT_EQ(g.opacity, 90);
  EXPECT_FLOAT_EQ(g.angle, 45.f);
  // The angle is valid and comes before the bad colour, so a setter that wrote fields as it read
  // them would already have stored 10.
  EXPECT_EQ(r.run(R"({"op":"Layer::set_effects","args":[2,{"gradientOverlay":{"angle":10,"from":"red"}}]})"),
            R"({"op":"Layer::set_effects","error":"bad arguments"})");
  EXPECT_FLOAT_EQ(r.doc->layers.find(2)->effects.gradientOverlay.angle, 45.f);  // nothing half set
}

TEST(Replay, OneTableOfUniqueNames) {
  std::set<std::string> names;
  // insert reports false in .second when the name is already in the set, so a duplicate operation
  // is named in the failure.
  for (const auto& op : replay::ops()) EXPECT_TRUE(names.insert(op.name).second) << op.name;
  EXPECT_NE(replay::find_op("undo"), nullptr);
  EXPECT_EQ(replay::find_op("Undo"), nullptr);
}

}  // namespace

// What an engine edit may change: the mode, the colour table and every
// colour plane of the background, byte for byte.
struct PhotoReplayState {
  Mode mode;
  std::array<std::uint8_t, 768> table;
  std::vector<std::vector<std::uint8_t>> planes;
  bool operator==(const PhotoReplayState&) const = default;
};

// Copies the pixels out row by row, so the snapshot stays as it was while later calls edit the
// document.
PhotoReplayState photo_replay_state(PhotoDocument& doc) {
  PhotoReplayState s{doc.mode, doc.colour_table, {}};
  PixelLayer* bg = doc.background_layer();
  for (const Plane8& p : bg->planes) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t r = 0; r < p.rows(); ++r) bytes.insert(bytes.end(), p.row(r), p.row(r) + p.cols());
    s.planes.push_back(std::move(bytes));
  }
  return s;
}

TEST(Replay, EveryEngineEditUndoesAndRedoesTheExactDocumentInEveryMode) {
  // An indexed image's adjustments rewrite its colour table, not its
  // indices: undo must give the table back with the planes.
  std::string ramp = "[";
  // Builds a falling curve as a JSON list: 0 maps to 255, 128 to 255 - 64 = 191, and 255 to 0. The
  // last entry closes the bracket instead of adding a comma.
  for (int i = 0; i < 256; ++i) ramp += std::to_string(255 - (i * i) / 255) + (i < 255 ? "," : "]");
  const struct {
    const char* label;
    std::string call;
  } edits[] = {
      {"Levels", R"({"op":"tessel_image_document_perform_levels_lut_command","args":[-1,[20,128,220,0,255,140]]})"},
      {"Levels", R"({"op":"tessel_image_document_apply_levels_lut_whole_image","args":[-1,[20,128,220,0,255,140]]})"},
      {"Invert", R"({"op":"tessel_image_document_perform_invert_command","args":[-1]})"},
      {"Curves", R"({"op":"tessel_image_document_perform_arbitrary_map_command","args":[-1,)" + ramp + "]}"},
      {"Posterize", R"({"op":"tessel_image_document_perform_posterize_command","args":[-1,3]})"},
      {"Threshold", R"({"op":"threshold","args":[100]})"},
      {"Equalize", R"({"op":"tessel_image_document_perform_equalize_command","args":[-1,0]})"},
      {"Hue/Saturation", R"({"op":"tessel_image_document_perform_hue_saturation_command","args":[-1,90,40,100,0]})"},
  };
  for (Mode mode : {Mode::Indexed, Mode::Grayscale, Mode::RGB, Mode::CMYK, Mode::Lab}) {
    for (const auto& e : edits) {
      SCOPED_TRACE(std::string(mode_name(mode)) + " " + e.call);
      // A new document for each edit means the edit is the only step in the history, so a single
      // undo must lead back to the opened state.
      Replay r(mode, 24, 32);
      PixelLayer* bg = r.doc->background_layer();
      // Across a row the values step by 8 through the whole byte range, and the planes are offset
      // by 50, so the edits have varied input. Plane 3 at row 10, column 20 holds 340 % 256 = 84.
      for (std::size_t p = 0; p < bg->planes.size(); ++p)
        for (std::int32_t y = 0; y < 24; ++y)
          for (std::int32_t x = 0; x < 32; ++x)
            bg->planes[p].row(y)[x] = static_cast<std::uint8_t>((x * 8 + y * 3 + static_cast<int>(p) * 50) % 256);
      // The table is three runs of 256 entries, each with its own pattern, so a mix-up between
      // them would show: entry 100 gets 100, 188 and 155. These writes bypass the history, so undo
      // must come back to them and not to the table the document was created with.
      for (int i = 0; i < 256; ++i) {
        r.doc->colour_table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        r.doc->colour_table[256 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7) % 256);
        r.doc->colour_table[512 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
      }
      const PhotoReplayState opened = photo_replay_state(*r.doc);
      const std::string answer = r.run(e.call);
      if (answer.find("\"error\"") != std::string::npos) {
        // A refusal (an edit the mode does not take) changes nothing.
        EXPECT_EQ(photo_replay_state(*r.doc), opened) << answer;
        continue;
      }
      EXPECT_NE(answer.find(std::string("\"undo\":\"") + e.label + "\""), std::string::npos) << answer;
      const PhotoReplayState edited = photo_replay_state(*r.doc);
      // Without this check an edit that did nothing would pass the undo and redo comparisons
      // below.
      EXPECT_NE(edited, opened) << "the edit changed nothing: " << answer;
      r.run(R"({"op":"undo"})");
      EXPECT_TRUE(photo_replay_state(*r.doc) == opened) << "undo kept part of the edit";
      r.run(R"({"op":"redo"})");
      EXPECT_TRUE(photo_replay_state(*r.doc) == edited) << "redo lost part of the edit";
    }
  }
}
