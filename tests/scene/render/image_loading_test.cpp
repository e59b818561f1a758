#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scene/render/image_loading.h"
#include "scene/render/render_parts.h"
#include "tests/support/test_support.h"

namespace svgscene {
namespace {

using tavelle::test::data_path;
using tavelle::test::read_bytes;
using tavelle::test::TempDir;
using tavelle::test::write_bytes;

const char* kQuadB64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAGklEQVR4nGP4z8DwHwwZ/oMBAwOYBRICU/8BNPsT7YoTZ5wAAAAASUVORK5CYII=";

TEST(Base64, RoundTripAndLenientDecoding) {
  for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)})
    EXPECT_EQ(decode_base64_lenient(encode_base64(s)), s);
  EXPECT_EQ(encode_base64("ab"), "YWI=");
  EXPECT_EQ(decode_base64_lenient("YW\nI \r\n=junk"), "ab");
  EXPECT_EQ(decode_base64_lenient("Y*W!I"), "ab");  // characters outside the alphabet skipped
}

TEST(ImageLoading, DataUris) {
  const std::string b64 = kQuadB64;
  struct Case {
    std::string href;
    bool loads;
  } cases[] = {
      {"data:image/png;base64," + b64, true},
      {"  DATA:IMAGE/PNG;BASE64," + b64 + "  ", true},  // prefix and marker compared lower-cased
      {"data:image/png;base64," + b64.substr(0, 20) + "\n  " + b64.substr(20), true},
      {"data:image/png," + b64, false},             // no base64 marker
      {"data:image/svg+xml;utf8,<svg/>", false},
      {"data:image/png;base64", false},             // no comma
      {"data:image/png;base64,====", false},        // nothing decoded
      {"data:image/png;base64,AAAA", false},        // not an image
      {"   ", false},
  };
  for (const auto& c : cases) {
    gfx::ImagePtr img = load_image(c.href, "/nonexistent");
    EXPECT_EQ(img != nullptr, c.loads) << c.href;
    if (img) {
      EXPECT_EQ(img->width(), 4);
      EXPECT_EQ(img->getColor(1, 0), 0xFF00FF00u);
    }
  }
}

TEST(ImageLoading, FilesResolveAgainstTheDocumentFolderOnly) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  write_bytes(dir / "sub" / "pic.png", read_bytes(data_path("scene/render/image_quad.png")));
  const std::string base = (dir.path()).string();
  const std::string abs = (dir.path() / "sub" / "pic.png").string();

  EXPECT_TRUE(load_image("sub/pic.png", base));
  EXPECT_TRUE(load_image("file://sub/pic.png", base));  // two slashes: relative name
  EXPECT_TRUE(load_image("file://" + abs, "/elsewhere"));  // three slashes: absolute path
  EXPECT_TRUE(load_image(abs, ""));
  EXPECT_FALSE(load_image("sub/missing.png", base));
  EXPECT_FALSE(load_image("http://example.com/pic.png", base));  // never fetched
  EXPECT_FALSE(load_image("file://", base));
  EXPECT_FALSE(load_image("sub", base));  // a folder is not an image

  // A relative reference without a document folder is not looked up in the
  // working directory, even when the file is there.
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_FALSE(load_image("sub/pic.png", ""));
  auto r = load_image_checked("sub/pic.png", "");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("without a document folder"), std::string::npos);
  std::filesystem::current_path(old_cwd);
}

TEST(ImageLoading, HugeHeaderIsRefusedWithAReason) {
  const std::string folder = data_path("scene/render").string();
  auto r = load_image_checked("image_huge_header.png", folder);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("image not decoded"), std::string::npos) << r.error().message;
  EXPECT_FALSE(load_image("image_huge_header.png", folder));
  // Devices are not read as image files.
  EXPECT_FALSE(load_image("/dev/zero", ""));
}

}  // namespace
}  // namespace svgscene
