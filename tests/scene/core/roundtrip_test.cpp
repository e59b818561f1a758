// Reading and writing back without edits gives the input bytes, for tricky
// fixtures and for hostile input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "tests/support/test_support.h"
#include "util/concat.h"

namespace svgscene {
namespace {

namespace fs = std::filesystem;
using tavelle::test::data_path;
using tavelle::test::read_bytes;

// Sorted because directory iteration has no specified order; failures then come in the same order
// on each run. Subfolders are not entered.
std::vector<fs::path> files_in(const fs::path& dir, std::string_view ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Passing a string_view picks the overload that does not take over the caller's text, unlike the
// std::string temporary below.
std::string roundtrip(std::string_view text) { return serialize_document(parse_document(text)); }

// The same with the text handed over to the reader, whose tree then views it.
std::string roundtrip_handed_over(std::string_view text) {
  return serialize_document(parse_document(std::string(text)));
}

TEST(RoundTrip, FixturesAreByteIdentical) {
  const auto files = files_in(data_path("scene/roundtrip"), ".svg");
  // Without a minimum, an empty fixture folder would let the loop pass without comparing anything.
  ASSERT_GE(files.size(), 20u);
  for (const auto& f : files) {
    const std::string in = read_bytes(f);
    EXPECT_EQ(roundtrip(in), in) << f.filename();
    EXPECT_EQ(roundtrip_handed_over(in), in) << f.filename();
  }
}

// Every truncation of every fixture reads and writes back unchanged.
TEST(RoundTrip, EveryPrefixOfFixtures) {
  for (const auto& f : files_in(data_path("scene/roundtrip"), ".svg")) {
    const std::string in = read_bytes(f);
    // Runs from the empty prefix to the whole file, both included. Cuts fall on any byte, so also
    // inside tags, quotes and multibyte characters.
    for (std::size_t n = 0; n <= in.size(); ++n) {
      const std::string_view prefix(in.data(), n);
      const std::string out = roundtrip(prefix);
      if (out != prefix || roundtrip_handed_over(prefix) != prefix) {
        ADD_FAILURE() << f.filename() << " truncated at " << n;
        // One report per fixture is enough: later prefixes of the same file would likely repeat
        // the failure.
        break;
      }
    }
  }
}

TEST(RoundTrip, FixtureCountsMatchExpectations) {
  const Document d = parse_document(read_bytes(data_path("scene/roundtrip/unclosed_elements.svg")));
  EXPECT_EQ(d.counts.unclosed, 1u);  // the trailing g; its unterminated path is text
  const Document s = parse_document(read_bytes(data_path("scene/roundtrip/stray_end_tags.svg")));
  EXPECT_EQ(s.counts.stray_ends, 5u);
}

// ---------------------------------------------------------------------------
// Hostile input
// ---------------------------------------------------------------------------

TEST(HostileInput, EntityDefinitionsAreNeverExpanded) {
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  text += " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
  // Each entity names the previous one ten times, so lol1 stands for 10 copies of "lol" and lol9
  // for 10^9, about 3 GB if a reader expanded it.
  for (int i = 2; i <= 9; ++i) {
    text += " <!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) text += "&lol" + std::to_string(i - 1) + ";";
    text += "\">\n";
  }
  text += "]>\n<svg a=\"&lol9;\">&lol9;</svg>\n";
  const Document d = parse_document(text);
  EXPECT_EQ(d.counts.decls, 1u);
  // The newline after </svg> is a text child of the root, so the element may be the last child but
  // one.
  const Node& svg = d.root.children.back().kind == NodeKind::element ? d.root.children.back()
                                                                      : d.root.children[d.root.children.size() - 2];
  EXPECT_EQ(get_attr(svg, "a"), "&lol9;");
  EXPECT_EQ(svg.children.at(0).text, "&lol9;");
  EXPECT_EQ(serialize_document(d), text);
}

TEST(HostileInput, DeepNestingUnclosedAndClosed) {
  // Deep enough that one call frame per level could exhaust the stack in reading, writing, copying
  // or destroying the tree.
  constexpr int kDepth = 100000;
  std::string open;
  for (int i = 0; i < kDepth; ++i) open += "<g>";
  {
    const Document d = parse_document(open);  // never closed
    EXPECT_EQ(d.counts.unclosed, static_cast<std::uint32_t>(kDepth));
    EXPECT_EQ(serialize_document(d), open);
    const Document copy = d;  // deep copy and both destructions
    EXPECT_EQ(serialized_size(copy.root), open.size());
  }
  std::string mixed = open;
  // Puts a comment and a text after the nested element at each level, so the reader and writer
  // must resume every parent's child list after coming back up.
  for (int i = 0; i < kDepth; ++i) mixed += "<!--c-->text</g>";
  EXPECT_EQ(roundtrip(mixed), mixed);
}

TEST(HostileInput, FiftyMegabyteAttributeValue) {
  constexpr std::size_t kSize = 50u << 20;
  std::string text = "<svg><path d=\"";
  text.append(kSize, 'L');
  text += "\" v='";
  // None of these ampersands starts a known entity, so unescaping must keep all 1000 and still
  // finish quickly.
  text.append(1000, '&');
  text += "'/></svg>";
  const Document d = parse_document(text);
  const Node& path = d.root.children.at(0).children.at(0);
  EXPECT_EQ(path.attrs.at(0).value.size(), kSize);
  EXPECT_EQ(path.attrs.at(1).value.size(), 1000u);
  EXPECT_EQ(serialize_document(d), text);
}

// The quote never closes, so the path start tag becomes text. Only svg counts as an element, and
// it is also the one left open.
TEST(HostileInput, UnterminatedHugeQuoteIsTextNotHang) {
  std::string text = "<svg><path d=\"";
  text.append(10u << 20, ' ');
  const Document d = parse_document(text);
  EXPECT_EQ(d.counts.elements, 1u);
  EXPECT_EQ(d.counts.unclosed, 1u);
  EXPECT_EQ(serialize_document(d), text);
}

TEST(HostileInput, BinaryGarbage) {
  std::string text;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  unsigned state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    const char pick[] = "<>/='\"!-?[] \tabc\xff\x00";
    // The subtraction drops only the literal's terminator; the explicit zero byte before it stays
    // among the 18 choices. The high bits are used because the low bits of such a generator repeat
    // after short periods.
    text += pick[(state >> 16) % (sizeof pick - 1)];
  }
  EXPECT_EQ(roundtrip(text), text);
}

// ---------------------------------------------------------------------------
// The svg-roundtrip tool
// ---------------------------------------------------------------------------

fs::path tool_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "svg-roundtrip"; }

// Returns the exit code, or -1 if the shell did not exit normally. Single quotes keep spaces in
// paths intact, but an argument must not contain a single quote itself. err is filled only when
// err_file is given too.
int run_tool(const std::vector<std::string>& args, std::string* err = nullptr, const fs::path& err_file = {}) {
  std::string cmd = kb::concat("'", tool_path().string(), "'");
  for (const auto& a : args) cmd += " '" + a + "'";
  if (!err_file.empty()) cmd += " 2>'" + err_file.string() + "'";
  const int status = std::system(cmd.c_str());
  if (err && !err_file.empty()) *err = read_bytes(err_file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SvgRoundtripTool, FixtureFolderRoundTripsThroughTool) {
  if (!fs::exists(tool_path())) GTEST_SKIP() << "svg-roundtrip not built";
  tavelle::test::TempDir tmp;
  for (const auto& f : files_in(data_path("scene/roundtrip"), ".svg")) {
    const fs::path out = tmp / f.filename().string();
    ASSERT_EQ(run_tool({f.string(), out.string()}), 0) << f.filename();
    EXPECT_EQ(read_bytes(out), read_bytes(f)) << f.filename();
  }
}

TEST(SvgRoundtripTool, MissingInputFailsAndLeavesOutputAlone) {
  if (!fs::exists(tool_path())) GTEST_SKIP() << "svg-roundtrip not built";
  tavelle::test::TempDir tmp;
  const fs::path out = tmp / "out.svg";
  // Existing content shows whether a failed run truncates or replaces the destination.
  tavelle::test::write_bytes(out, "<svg>good</svg>");
  std::string err;
  EXPECT_NE(run_tool({(tmp / "missing.svg").string(), out.string()}, &err, tmp / "err.txt"), 0);
  // Exactly one newline means the error is a single line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("missing.svg"), std::string::npos) << err;
  EXPECT_EQ(read_bytes(out), "<svg>good</svg>");
  // Unwritable destination: error, and no temporary left behind.
  EXPECT_NE(run_tool({data_path("scene/roundtrip/empty.svg").string(), (tmp / "no/such/dir/x.svg").string()},
                     &err, tmp / "err.txt"),
            0);
  // The two entries are out.svg and err.txt, which both runs share; a third would be a leftover.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace svgscene
