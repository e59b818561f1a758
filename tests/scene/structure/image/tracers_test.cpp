/*
 * Runs two tracers, one native and one driven by JavaScript files, and checks the SVG text they
 * return for RGBA pixels. Tests shared by both go through run(), parse the output back into a
 * Document and look at its elements, so they do not depend on either engine's exact text. Further
 * tests check how arguments become options, how options are laid out in the native record, and
 * what each engine does by itself. Script error tests replace the library and driver with small
 * files written for the test, so that failures can be provoked.
 */
#include "scene/structure/image/tracers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "scene/core/path_data.h"
#include "scene/core/reader.h"
#include "scene/structure/image/image_decode.h"
#include "scene/structure/image/raster_tracer.h"
#include "tests/scene/structure/image/image_test_util.h"

namespace svgscene {
namespace {

using test::images_folder;
using test::resources_folder;

std::string library_path() { return tracer_library_script_path(resources_folder()); }
std::string driver_path() { return tracer_driver_script_path(resources_folder()); }

// The SVG text reads back as one `svg` element; returns its element children.
std::vector<const Node*> traced_elements(const Document& doc, std::string* why) {
  // The returned pointers lead into doc, so doc must outlive them. *why is written only on
  // failure; callers pass an empty string and test it afterwards.
  std::vector<const Node*> out;
  const Node* svg = nullptr;
  for (const Node& c : doc.root.children)
    if (c.is_element()) {
      svg = &c;
      break;
    }
  if (!svg || local_name(svg->name) != "svg") {
    *why = "no svg root";
    return out;
  }
  if (doc.counts.unclosed != 0 || doc.counts.stray_ends != 0) *why = "unbalanced markup";
  for (const Node& c : svg->children)
    if (c.is_element()) out.push_back(&c);
  return out;
}

DecodedImage fixture(const char* name) { return decode_image_file(images_folder() + "/" + name); }

// A noisy picture (a photo stand-in): smooth gradients plus pseudo-random grain.
DecodedImage photo(int w, int h) {
  DecodedImage d;
  d.ok = true;
  d.width = w;
  d.height = h;
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The fixed seed and 32-bit wraparound give the same picture on each run. The grain, 0 to
      // 31, comes from the upper bits because the low bits of such a generator repeat after short
      // cycles.
      seed = seed * 1103515245u + 12345u;
      const int grain = static_cast<int>((seed >> 16) % 32);
      // Near the right edge the sum can pass 255 and wrap: at w = 48, x = 47 gives 249, and a
      // grain of 31 makes 280, stored as 24. This adds hard jumps to the smooth gradient.
      d.rgba.push_back(static_cast<char>((x * 255 / w + grain) & 0xFF));
      d.rgba.push_back(static_cast<char>((y * 255 / h) & 0xFF));
      d.rgba.push_back(static_cast<char>(((x + y) * 128 / (w + h) + grain) & 0xFF));
      d.rgba.push_back(static_cast<char>(255));
    }
  return d;
}

enum class Engine { script, native };

// Gives both engines the same pixels and options, so one test body serves for both. The script
// engine also needs its library and driver files, taken here from the resources folder.
TraceOutput run(Engine e, const DecodedImage& d, const TraceOptions& o) {
  return e == Engine::script ? trace_rgba_script(d.rgba, d.width, d.height, o, library_path(), driver_path())
                             : trace_rgba_native(d.rgba, d.width, d.height, o);
}

class BothTracers : public ::testing::TestWithParam<Engine> {};

TEST_P(BothTracers, FlatArtGivesOnePathPerColourAtLeast) {
  const DecodedImage d = fixture("two_colour_8x8.png");
  ASSERT_TRUE(d.ok) << d.error;
  const TraceOutput out = run(GetParam(), d, TraceOptions{});
  ASSERT_TRUE(out.ok) << out.error;
  const Document doc = parse_document(out.svg);
  std::string why;
  const auto elements = traced_elements(doc, &why);
  EXPECT_TRUE(why.empty()) << why << "\n" << out.svg;
  // A set, because an engine may give several paths to one colour: the fills must be exactly the
  // two colours, while the element count may be higher.
  std::set<std::string> fills;
  for (const Node* e : elements) {
    EXPECT_EQ(local_name(e->name), "path");
    EXPECT_FALSE(get_attr(*e, "d").empty());
    fills.insert(get_attr(*e, "fill"));
  }
  EXPECT_GE(elements.size(), 2u) << out.svg;
  EXPECT_EQ(fills, (std::set<std::string>{"#ff0000", "#ffffff"})) << out.svg;
}

TEST_P(BothTracers, PhotoGivesValidSvg) {
  const DecodedImage d = photo(48, 32);
  TraceOptions o;
  o.colors = 8;
  o.blur = 1;
  const TraceOutput out = run(GetParam(), d, o);
  ASSERT_TRUE(out.ok) << out.error;
  const Document doc = parse_document(out.svg);
  std::string why;
  const auto elements = traced_elements(doc, &why);
  EXPECT_TRUE(why.empty()) << why;
  EXPECT_GE(elements.size(), 3u);
  for (const Node* e : elements) {
    const PathData pd = parse_path_data(get_attr(*e, "d"));
    EXPECT_TRUE(pd.ok) << get_attr(*e, "d");
  }
}

TEST_P(BothTracers, RefuseMissingPixels) {
  TraceOptions o;
  EXPECT_EQ(run(GetParam(), DecodedImage{}, o).error, "empty RGBA");
  DecodedImage short_buffer;
  short_buffer.width = 4;
  short_buffer.height = 4;
  short_buffer.rgba = std::string(12, '\0');
  EXPECT_EQ(run(GetParam(), short_buffer, o).error, "empty RGBA");
  DecodedImage negative;
  // Sixteen bytes would do for four pixels, so the refusals below come from the width of -1 and
  // the height of 0, not from a short buffer.
  negative.rgba = std::string(16, '\0');
  EXPECT_EQ(trace_rgba_native(negative.rgba, -1, 4, o).error, "empty RGBA");
  EXPECT_EQ(trace_rgba_script(negative.rgba, 1, 0, o, library_path(), driver_path()).error, "empty RGBA");
}

INSTANTIATE_TEST_SUITE_P(Engines, BothTracers, ::testing::Values(Engine::script, Engine::native),
                         [](const auto& info) { return info.param == Engine::script ? "script" : "native"; });

// ---------------------------------------------------------------------------
// Options

TEST(TraceOptions, FromArgumentsAndJson) {
  // Out-of-range values and zeros are not treated alike: colors 0 and ltres -1 fall back to 16 and
  // 1, but pathomit 0 is kept as a real setting.
  TraceArguments a;
  a.colors = 0;
  a.ltres = -1;
  a.pathomit = 0;
  a.blur = 2;
  a.qtres = 0.5;
  a.mode = "gray";
  const TraceOptions o = trace_options_from_arguments(a);
  EXPECT_EQ(trace_options_json(o),
            R"~({"mode":"gray","colors":16,"ltres":1,"qtres":0.5,"pathomit":0,"blur":2})~");
  TraceArguments b;
  b.mode = "bw";
  b.engine = "hq";
  b.blur = -3;
  b.cornerThreshold = 0;
  b.filterSpeckle = 0;
  const TraceOptions p = trace_options_from_arguments(b);
  EXPECT_EQ(p.mode, 2);
  EXPECT_EQ(p.engine, 1);
  EXPECT_EQ(p.blur, 0);
  EXPECT_EQ(p.cornerThreshold, 60);
  EXPECT_EQ(p.filterSpeckle, 0);
  TraceArguments c;
  c.mode = "sepia";
  EXPECT_EQ(trace_options_from_arguments(c).mode, 0);
}

// Numbers carry at most ten significant digits, with trailing zeros dropped: 123456789.125 loses
// its last two digits, and 1e15, too long for ten, gets an exponent.
TEST(TraceOptions, NumberText) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{2, "2"}, {0.5, "0.5"}, {-3, "-3"}, {1.0 / 3, "0.3333333333"}, {1e15, "1e+15"}, {0, "0"},
               {123456789.125, "123456789.1"}};
  for (const Case& c : cases) EXPECT_EQ(format_trace_number(c.v), c.text) << c.v;
}

TEST(TraceOptions, RecordLayout) {
  TraceOptions o;
  o.mode = 1;  // grey traces in colour natively
  o.hierarchy = 1;
  o.lengthThreshold = 5.5;
  const tracer_options r = make_tracer_options(o);
  // The record is read as raw bytes so that a moved or resized field fails here, even if code
  // using the field names still compiles. The 52 bytes end with the last word checked, at offset
  // 48.
  unsigned char bytes[52];
  std::memcpy(bytes, &r, sizeof bytes);
  auto u32 = [&](int at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
  };
  EXPECT_EQ(u32(0), 0u);
  EXPECT_EQ(u32(4), 1u);
  EXPECT_EQ(u32(12), 4u);
  EXPECT_EQ(u32(16), 6u);
  EXPECT_EQ(u32(20), 16u);
  EXPECT_EQ(u32(24), 60u);
  EXPECT_EQ(u32(28), 0u);
  double len;
  std::memcpy(&len, bytes + 32, 8);
  EXPECT_EQ(len, 5.5);
  EXPECT_EQ(u32(40), 10u);
  EXPECT_EQ(u32(44), 45u);
  EXPECT_EQ(u32(48), 8u);
  o.mode = 2;
  EXPECT_EQ(make_tracer_options(o).binary, 1u);
}

// ---------------------------------------------------------------------------
// Native tracer

TEST(NativeTracer, CInterfaceRefusals) {
  const tracer_options o = make_tracer_options(TraceOptions{});
  const std::uint8_t px[4] = {0, 0, 0, 255};
  // Each call spoils one argument and keeps the others valid, so a null result can be put down to
  // that argument.
  EXPECT_EQ(tracer_trace_rgba(nullptr, 1, 1, &o), nullptr);
  EXPECT_EQ(tracer_trace_rgba(px, 0, 1, &o), nullptr);
  EXPECT_EQ(tracer_trace_rgba(px, 1, -1, &o), nullptr);
  EXPECT_EQ(tracer_trace_rgba(px, 1, 1, nullptr), nullptr);
  // A size whose byte count overflows 32 bits is refused before any copy.
  EXPECT_EQ(tracer_trace_rgba(px, 0x7fffffff, 0x7fffffff, &o), nullptr);
  tracer_free_string(nullptr);
}

TEST(NativeTracer, LineFormatAndPlacement) {
  const DecodedImage d = fixture("two_colour_8x8.png");
  TraceOptions o;
  o.hierarchy = 1;  // cut-out: the red square is a shape of its own
  o.curveMode = 1;  // polygons: exact corners
  const TraceOutput out = trace_rgba_native(d.rgba, 8, 8, o);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.svg.rfind("<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">\n", 0),
            0u)
      << out.svg;
  EXPECT_NE(out.svg.find("\t<path d=\""), std::string::npos);
  EXPECT_NE(out.svg.find("fill=\"#ff0000\" transform=\"translate(2,2)\"/>\n"), std::string::npos) << out.svg;
  EXPECT_NE(out.svg.find("fill=\"#ffffff\" transform=\"translate(0,0)\"/>\n"), std::string::npos) << out.svg;
  EXPECT_EQ(out.svg.substr(out.svg.size() - 7), "</svg>\n");
}

TEST(NativeTracer, BlackAndWhiteAndSpeckles) {
  // Black square with a lone black speck far from it.
  DecodedImage d;
  d.width = d.height = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The square covers 8 x 8 = 64 pixels and the speck 1, so a speckle limit can drop one
      // without the other.
      const bool ink = (x >= 2 && x < 10 && y >= 2 && y < 10) || (x == 14 && y == 14);
      const char v = ink ? 0 : static_cast<char>(230);
      d.rgba += std::string{v, v, v, static_cast<char>(255)};
    }
  TraceOptions o;
  o.mode = 2;
  TraceOutput out = trace_rgba_native(d.rgba, 16, 16, o);
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(parse_document(out.svg).counts.elements, 2u) << out.svg;  // svg + the square; speck dropped
  EXPECT_NE(out.svg.find("fill=\"#000000\""), std::string::npos);
  o.filterSpeckle = 0;
  out = trace_rgba_native(d.rgba, 16, 16, o);
  EXPECT_EQ(parse_document(out.svg).counts.elements, 3u) << out.svg;
}

TEST(NativeTracer, TransparentPixelsAreNotTraced) {
  const std::string clear(4 * 4 * 4, '\0');
  const TraceOutput out = trace_rgba_native(clear, 4, 4, TraceOptions{});
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.svg.find("<path"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Script tracer

struct ScriptFiles {
  tavelle::test::TempDir dir;
  std::string lib, drv;
  ScriptFiles(std::string_view lib_text, std::string_view drv_text) {
    lib = (dir / "lib.js").string();
    drv = (dir / "drv.js").string();
    tavelle::test::write_bytes(lib, lib_text);
    tavelle::test::write_bytes(drv, drv_text);
  }
};

TEST(ScriptTracer, DriverErrors) {
  // Sixteen bytes make a full 2 x 2 picture, so the errors below come from the script files and
  // not from the pixels. The prefix tells the stage: "load: " while the files are evaluated, "run:
  // " while the driver's run function is called.
  const std::string px(16, '\x7f');
  const TraceOptions o;
  {
    ScriptFiles f("var ImageTracer = {};", "var NORV_TRACE = {run: function(){ return undefined; }};");
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.lib, f.drv).error, "tracer returned nothing");
  }
  {
    ScriptFiles f("var ImageTracer = {};", "var NORV_TRACE = {run: function(){ return null; }};");
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.lib, f.drv).error, "tracer returned nothing");
  }
  {
    // The first exception is kept; the library's own later failure does not replace it.
    ScriptFiles f("throw new Error('library broke');", "throw new Error('driver broke');");
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.lib, f.drv).error, "load: Error: library broke");
  }
  {
    ScriptFiles f("var ImageTracer = {};", "undefinedFunction();");
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.lib, f.drv).error.rfind("load: ReferenceError", 0), 0u);
  }
  {
    ScriptFiles f("var ImageTracer = {};",
                  "var NORV_TRACE = {run: function(t, w, h, b64, o){ throw new Error(o.mode + ':' + w + 'x' + h + ':' + b64); }};");
    // Three bytes of 0x7F encode as f39/, so 16 bytes give five such groups and fw== for the one
    // left over. The message thus shows mode, size and pixels as the driver received them.
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.lib, f.drv).error,
              "run: Error: color:2x2:f39/f39/f39/f39/f39/fw==");
  }
  {
    // An empty file counts as unreadable, whether it is given as driver or as library; the message
    // names that file in both calls.
    ScriptFiles f("var ImageTracer = {};", "");
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.lib, f.drv).error, "cannot read " + f.drv);
    EXPECT_EQ(trace_rgba_script(px, 2, 2, o, f.drv, f.lib).error, "cannot read " + f.drv);
  }
}

TEST(ScriptTracer, RunawayScriptIsStopped) {
  ScriptFiles f("var ImageTracer = {};", "var NORV_TRACE = {run: function(){ for(;;){} }};");
  // The last argument, 0.2, is the limit that ends the endless loop. Only the "run: " prefix is
  // checked, leaving the rest of the wording open.
  const TraceOutput out = trace_rgba_script(std::string(16, '\0'), 2, 2, TraceOptions{}, f.lib, f.drv, 0.2);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.error.rfind("run: ", 0), 0u) << out.error;
}

TEST(ScriptTracer, ModesReachTheDriver) {
  ScriptFiles f("var ImageTracer = {};",
                "var NORV_TRACE = {run: function(t, w, h, b64, o){ return JSON.stringify(o); }};");
  TraceOptions o;
  o.mode = 1;
  o.ltres = 0.5;
  const TraceOutput out = trace_rgba_script(std::string(4, '\0'), 1, 1, o, f.lib, f.drv);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.svg, R"~({"mode":"gray","colors":16,"ltres":0.5,"qtres":1,"pathomit":8,"blur":0})~");
}

TEST(ScriptTracer, PathomitDropsSmallLoops) {
  // One black pixel on white: its outline is 4 pixel edges long.
  DecodedImage d;
  d.width = d.height = 5;
  // Index 12 is row 2, column 2, the centre. The length 4 is needed because the black pixel starts
  // with a zero byte and would otherwise read as an empty string.
  for (int i = 0; i < 25; ++i) d.rgba += i == 12 ? std::string("\0\0\0\xff", 4) : std::string("\xff\xff\xff\xff", 4);
  TraceOptions o;
  // Loops shorter than pathomit are dropped and equal ones kept: the 4-edge outline goes at 5 and
  // stays at 4.
  o.pathomit = 5;
  TraceOutput out = run(Engine::script, d, o);
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.svg.find("#000000"), std::string::npos) << out.svg;
  o.pathomit = 4;
  out = run(Engine::script, d, o);
  EXPECT_NE(out.svg.find("#000000"), std::string::npos) << out.svg;
}

}  // namespace
}  // namespace svgscene
