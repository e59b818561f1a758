/*
 * Covers the record that hands a document over to another place: building it, reading it back and
 * choosing what to open from it. The builder stores the name, the edited flag, the text's length,
 * a file URL if there is one and, when small enough, the SVG deflated and base64-encoded. The
 * reader undoes this and leaves the text out when it cannot be decoded. The chooser then weighs
 * live text against a reachable file.
 */
#include "app/handoff_payload.h"

#include <gtest/gtest.h>

#include <random>

#include "util/base64.h"

namespace {

std::string incompressible(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  // Characters run from '!' (33) to 'z' (33 + 89 = 122). Random picks from 90 symbols carry about
  // 6.5 bits each, so deflate can save only about a fifth, and the compressed size follows n
  // closely. A fixed seed gives the same text on every run.
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('!' + rng() % 90);
  return s;
}

TEST(HandoffPayload, SmallSvgTravelsInlineAndComesBack) {
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>";
  kb::Json info = norv_handoff_user_info("two-layers", std::nullopt, svg, true);
  EXPECT_EQ(info["norv_name"], "two-layers");
  EXPECT_EQ(info["norv_dirty"], true);
  // The length is that of the original text, not of the compressed copy.
  EXPECT_EQ(info["norv_len"], svg.size());
  ASSERT_TRUE(info.contains("norv_svgz"));
  // Going through dump and parse shows that the record survives as plain JSON text.
  NorvHandoffPayload p = norv_handoff_payload_from_user_info(kb::Json::parse(info.dump()));
  EXPECT_EQ(p.name, "two-layers");
  EXPECT_TRUE(p.dirty);
  EXPECT_EQ(p.svg, svg);
  EXPECT_FALSE(p.url);
}

TEST(HandoffPayload, EmptyTextHasNoInlineCopyAndZeroLength) {
  kb::Json info = norv_handoff_user_info("a", std::string("/tmp/a.svg"), "", false);
  EXPECT_FALSE(info.contains("norv_svgz"));
  EXPECT_EQ(info["norv_len"], 0);
  EXPECT_EQ(info[std::string(kNorvHandoffDocumentUrlKey)], "/tmp/a.svg");
}

TEST(HandoffPayload, InlineLimitIsOnTheCompressedSize) {
  // Find texts whose compressed size lands at the limit and just above it.
  bool saw_at = false, saw_above = false;
  // The compressed size can jump over a value as n grows, so further seeds are tried until both
  // wanted sizes have turned up. A size equal to the limit is still sent inline, and one byte more
  // is not.
  for (unsigned seed = 1; seed < 40 && !(saw_at && saw_above); ++seed)
  for (std::size_t n = 2400; n < 2700 && !(saw_at && saw_above); ++n) {
    const std::string text = incompressible(n, seed);
    const std::size_t z = norv_deflate_raw(text)->size();
    kb::Json info = norv_handoff_user_info("x", std::nullopt, text, false);
    if (z == kNorvHandoffInlineLimit) {
      saw_at = true;
      EXPECT_TRUE(info.contains("norv_svgz"));
    } else if (z == kNorvHandoffInlineLimit + 1) {
      saw_above = true;
      EXPECT_FALSE(info.contains("norv_svgz"));
    }
  }
  EXPECT_TRUE(saw_at && saw_above);
}

TEST(HandoffPayload, UrlFromPreviousInfoWhenTheDocumentHasNone) {
  kb::Json previous = {{std::string(kNorvHandoffDocumentUrlKey), "/home/u/old.svg"}};
  // The document has no URL of its own here, so the one in the previous record is carried over.
  kb::Json info = norv_handoff_user_info("x", std::nullopt, "<svg/>", false, &previous);
  EXPECT_EQ(info[std::string(kNorvHandoffDocumentUrlKey)], "/home/u/old.svg");
}

TEST(HandoffPayload, HostileRecordsGiveNoText) {
  // A bomb: a tiny stream that inflates far past the cap.
  const std::string huge(kNorvHandoffMaxSvgBytes + 1, 'a');
  const std::string bomb = *norv_deflate_raw(huge);
  EXPECT_FALSE(norv_inflate_raw(bomb, kNorvHandoffMaxSvgBytes));
  EXPECT_EQ(norv_inflate_raw(bomb, huge.size())->size(), huge.size());

  const std::string ok = *norv_deflate_raw("<svg/>");
  struct Case {
    const char* what;
    kb::Json info;
  } cases[] = {
      {"lying length", {{"norv_len", 1}, {"norv_svgz", kb::base64_encode(*norv_deflate_raw(std::string(5000, 'b')))}}},
      {"truncated stream", {{"norv_svgz", kb::base64_encode(ok.substr(0, ok.size() - 2))}}},
      {"not base64", {{"norv_svgz", "!!!"}}},
      {"not a string", {{"norv_svgz", 17}}},
      {"bomb", {{"norv_svgz", kb::base64_encode(bomb)}}},
      {"invalid utf-8", {{"norv_svgz", kb::base64_encode(*norv_deflate_raw("<svg>\xff\xfe</svg>"))}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // None of these records holds a name or an edited flag, so the name falls back to the title
    // passed in and dirty stays false. Damaged text must not disturb either.
    NorvHandoffPayload p = norv_handoff_payload_from_user_info(c.info, "title");
    if (std::string(c.what) == "lying length") {
      EXPECT_EQ(p.svg->size(), 5000u);  // the length is informational only
    } else {
      EXPECT_FALSE(p.svg);
    }
    EXPECT_EQ(p.name, "title");
    EXPECT_FALSE(p.dirty);
  }
}

TEST(HandoffPayload, ContinuationChoice) {
  // Reachability is passed in as a function, so the choice can be tested without touching the
  // disk.
  auto reachable = [](const std::string& u) { return u == "/docs/here.svg"; };
  // The payload fields are name, URL, text and edited flag. The flag decides only when there is
  // both text and a reachable file: edited text wins, clean text yields to the file. Without text,
  // even a record marked edited opens the file.
  struct Case {
    const char* what;
    NorvHandoffPayload p;
    NorvHandoffChoice choice;
  } cases[] = {
      {"live edited content wins over the file", {"n", "/docs/here.svg", "<svg/>", true},
       NorvHandoffChoice::continue_from_live_content},
      {"clean content: the reachable file", {"n", "/docs/here.svg", "<svg/>", false}, NorvHandoffChoice::open_file},
      {"clean content, file gone", {"n", "/docs/gone.svg", "<svg/>", false},
       NorvHandoffChoice::continue_from_live_content},
      {"no content, reachable file", {"n", "/docs/here.svg", std::nullopt, true}, NorvHandoffChoice::open_file},
      {"nothing at all", {"n", "/docs/gone.svg", std::nullopt, false}, NorvHandoffChoice::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(norv_handoff_choose(c.p, reachable).choice, c.choice);
  }
  EXPECT_FALSE(norv_handoff_is_reachable_file("https://example.com/a.svg"));
  EXPECT_FALSE(norv_handoff_is_reachable_file("/definitely/not/here.svg"));
}

}  // namespace
