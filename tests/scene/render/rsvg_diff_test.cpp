// Differential check against a second renderer (rsvg-convert) on plain SVG
// features, and the svg-render tool's command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx/codec.h"
#include "tests/support/image_compare.h"
#include "tests/support/test_support.h"
#include "util/concat.h"

namespace {

namespace fs = std::filesystem;
using tavelle::test::data_path;
using tavelle::test::read_bytes;

// Renders SVG fixtures through the svg-render binary and through rsvg-convert as child processes
// and compares the two PNGs; a second test drives svg-render alone through its refusals and one
// good run. Both look for the binary beside the running test executable, found through
// /proc/self/exe, and skip when it is absent. Commands are shell strings with quoted paths, run
// returns their exit status and merged output, and files are written to a TempDir.
fs::path tool_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "svg-render"; }

bool have_rsvg() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

// Runs a command; returns its exit status and collects stderr+stdout.
int run(const std::string& cmd, std::string* output = nullptr) {
  // The pipe carries stdout only, so stderr is folded into it; the error messages the tests search
  // for depend on this.
  FILE* pipe = popen((cmd + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  // The output has been read to its end by now, so the child cannot be stuck on a full pipe while
  // pclose waits for it.
  const int status = pclose(pipe);
  if (output) *output = out;
  // A shell ended by a signal gives -1, as a failed popen does, which matches neither the 0 nor
  // the 1 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep the shell from splitting a path at spaces or expanding characters in it.
std::string q(const fs::path& p) { return kb::concat("'", p.string(), "'"); }

gfx::ImagePtr decode(const fs::path& p) {
  // A failed decode becomes a null pointer, which callers must assert on before reading pixels.
  auto img = gfx::DecodeImage(read_bytes(p));
  return img ? *img : nullptr;
}

class MatchesRsvg : public ::testing::TestWithParam<const char*> {};

TEST_P(MatchesRsvg, WithinTolerance) {
  if (!have_rsvg()) GTEST_SKIP() << "rsvg-convert is not installed";
  if (!fs::exists(tool_path())) GTEST_SKIP() << "svg-render not built";
  tavelle::test::TempDir dir;
  const fs::path in = data_path(std::string("scene/render/") + GetParam() + ".svg");
  const fs::path ours = dir / "ours.png", theirs = dir / "rsvg.png";
  // Both tools get the same width and a white background, so neither scale nor transparency adds
  // differences.
  ASSERT_EQ(run(q(tool_path()) + " " + q(in) + " " + q(ours) + " --width 300 --background white"), 0);
  ASSERT_EQ(run("rsvg-convert -w 300 -b white -o " + q(theirs) + " " + q(in)), 0);
  auto a = decode(ours), b = decode(theirs);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->width(), b->width());
  ASSERT_EQ(a->height(), b->height());
  // Anti-aliased edges may differ a little; interiors must agree.
  const tavelle::test::ImageDiff d = tavelle::test::compare_images(*b, *a, 24);
  // The limit is half a percent of the pixels: a 300 by 300 image may differ in 90000 / 200 = 450.
  EXPECT_LE(d.differing_pixels, a->width() * a->height() / 200) << "max delta " << d.max_delta;
  if (d.differing_pixels > a->width() * a->height() / 200) {
    EXPECT_TRUE(tavelle::test::images_match(*b, *a, 24, std::string("rsvg_") + GetParam()));
  }
}

INSTANTIATE_TEST_SUITE_P(PlainFeatures, MatchesRsvg,
                         ::testing::Values("shapes", "strokes", "fill_rules", "opacity_groups", "plain_mix"));

TEST(SvgRenderTool, ErrorsAndCaps) {
  if (!fs::exists(tool_path())) GTEST_SKIP() << "svg-render not built";
  tavelle::test::TempDir dir;
  const fs::path out = dir / "out.png";
  std::string msg;
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "missing.svg") + " " + q(out), &msg), 1);
  EXPECT_NE(msg.find("cannot read"), std::string::npos) << msg;
  // Exactly one newline means the failure is reported as a single line.
  EXPECT_EQ(std::count(msg.begin(), msg.end(), '\n'), 1) << msg;
  EXPECT_FALSE(fs::exists(out));

  tavelle::test::write_bytes(dir / "huge.svg", "<svg width=\"1e9\" height=\"1e9\"/>");
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "huge.svg") + " " + q(out), &msg), 1);
  EXPECT_NE(msg.find("cap"), std::string::npos) << msg;

  tavelle::test::write_bytes(dir / "neg.svg", "<svg width=\"-5\" height=\"10\"/>");
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "neg.svg") + " " + q(out), &msg), 1);
  EXPECT_NE(msg.find("no usable width"), std::string::npos) << msg;

  tavelle::test::write_bytes(dir / "ok.svg", "<svg width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\" fill=\"red\"/></svg>");
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "ok.svg") + " " + q(out) + " --width -3", &msg), 1);
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "ok.svg") + " " + q(out) + " --width 99999", &msg), 1);
  EXPECT_NE(msg.find("cap"), std::string::npos) << msg;
  // A tall document at a modest width still exceeds the cap in height.
  tavelle::test::write_bytes(dir / "tall.svg", "<svg width=\"1\" height=\"100000\"/>");
  // Width 10 over a document width of 1 is a scale of 10, so the height would be 1,000,000 pixels.
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "tall.svg") + " " + q(out) + " --width 10", &msg), 1);
  EXPECT_FALSE(fs::exists(out));

  // Success: the aspect is kept and the file holds a whole PNG.
  ASSERT_EQ(run(q(tool_path()) + " " + q(dir / "ok.svg") + " " + q(out) + " --width 40", &msg), 0) << msg;
  auto img = decode(out);
  ASSERT_TRUE(img);
  // Width 40 over 20 units doubles the drawing, so the height goes from 10 to 20.
  EXPECT_EQ(img->width(), 40);
  EXPECT_EQ(img->height(), 20);
  EXPECT_EQ(img->getColor(20, 10), 0xFFFF0000u);
  // A failed run leaves the earlier good output alone.
  const std::string before = read_bytes(out);
  // The output path is the one just written, so a refusal that truncated or removed the file would
  // show in the byte comparison.
  EXPECT_EQ(run(q(tool_path()) + " " + q(dir / "huge.svg") + " " + q(out)), 1);
  EXPECT_EQ(read_bytes(out), before);
}

}  // namespace
