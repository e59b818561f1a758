/*
 * Tests small helpers: application texts from a bundle's information, the Linux version text,
 * string coding and trimming, safe indexing, random colours and the feedback link. Where input can
 * be missing or malformed, the checks pin down whether a placeholder text or an empty result comes
 * back. Files are written to a temporary directory, and the main bundle is replaced for one test
 * and then put back.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/app_info.h"
#include "util/collection_ext.h"
#include "util/random_color.h"
#include "util/string_ext.h"

using kb::Json;
using tavelle::test::TempDir;

TEST(KBMacAppInfo, ReadsTextsWithFallbacks) {
  KBMacAppInfo full(Json{{"CFBundleDisplayName", "Tavelle Display"},
                         {"CFBundleName", "Tavelle"},
                         {"CFBundleShortVersionString", "1.2"},
                         {"CFBundleVersion", "345"},
                         {"MinimumOSVersion", "12"},
                         {"NSHumanReadableCopyright", "(c) us"},
                         {"CFBundleIdentifier", "org.tavelle.Tavelle"}});
  EXPECT_EQ(full.appName(), "Tavelle Display");
  EXPECT_EQ(full.version(), "1.2");
  EXPECT_EQ(full.build(), "345");
  EXPECT_EQ(full.minimumOSVersion(), "12");
  EXPECT_EQ(full.copyrightNotice(), "(c) us");
  EXPECT_EQ(full.bundleIdentifier(), "org.tavelle.Tavelle");
  EXPECT_EQ(full.developer(), "Developer Name");
  EXPECT_EQ(full.infoString("CFBundleName"), "Tavelle");

  // Without a display name, the plain bundle name is used. The build is stored as a number here
  // and is not converted, so it counts as missing.
  KBMacAppInfo odd(Json{{"CFBundleName", "Only Name"}, {"CFBundleVersion", 345}});
  EXPECT_EQ(odd.appName(), "Only Name");
  EXPECT_EQ(odd.build(), "(unknown build number)");  // a number, not a text
  EXPECT_FALSE(odd.infoString("CFBundleVersion"));

  // No information at all: the named texts give placeholders, while infoString returns nothing.
  KBMacAppInfo none(std::nullopt);
  EXPECT_EQ(none.appName(), "(unknown app name)");
  EXPECT_EQ(none.version(), "(unknown app version)");
  EXPECT_EQ(none.minimumOSVersion(), "(unknown minimum OSVersion)");
  EXPECT_EQ(none.copyrightNotice(), "(unknown copyright notice)");
  EXPECT_EQ(none.bundleIdentifier(), "(unknown bundle identifier)");
  EXPECT_FALSE(none.infoString("anything"));
  EXPECT_TRUE(none.osVersion().starts_with("Linux: "));
}

TEST(KBMacAppInfo, LinuxVersionTextFromOsRelease) {
  TempDir t;
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  // Taken from the running system, so the expected text fits whatever kernel the test runs on.
  const std::string kernel = std::string(" (kernel ") + u.release + ")";
  // Both names are present, and PRETTY_NAME wins; its quotes are removed.
  tavelle::test::write_bytes(t / "a", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  EXPECT_EQ(kb_linux_version_text(t / "a"), "Linux: Debian GNU/Linux 12 (bookworm)" + kernel);
  // Without PRETTY_NAME the text is put together from NAME and VERSION_ID, here written without
  // quotes.
  tavelle::test::write_bytes(t / "b", "NAME=Fedora\nVERSION_ID=40\n");
  EXPECT_EQ(kb_linux_version_text(t / "b"), "Linux: Fedora 40" + kernel);
  EXPECT_EQ(kb_linux_version_text(t / "missing"), "Linux: unknown distribution" + kernel);
}

TEST(TextExtensions, Md5Base64AndTrim) {
  EXPECT_EQ(md5_hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hash("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // RFC 4648 test vectors.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                          {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                          {"foobar", "Zm9vYmFy"}};
  for (auto [plain, coded] : vectors) {
    EXPECT_EQ(to_base64(plain), coded);
    EXPECT_EQ(from_base64(coded), plain);
  }
  EXPECT_EQ(from_base64(to_base64("h\xc3\xa9llo")), "h\xc3\xa9llo");
  // In turn: a character outside the alphabet, a length that is no multiple of four, too much
  // padding, data after the padding, and a space inside. Decoding is strict and skips nothing.
  for (const char* bad : {"Zm9v!", "Zm9", "Z===", "Zg==Zg==", "Zm 9v"}) EXPECT_FALSE(from_base64(bad)) << bad;
  EXPECT_FALSE(from_base64(to_base64("\xff\xfe")));  // decodes, but not UTF-8

  EXPECT_EQ(kb_trim(" \t\n hello world \r\n"), "hello world");
  // Trimming goes beyond ASCII: the bytes around x are a no-break space and a line separator in
  // UTF-8.
  EXPECT_EQ(kb_trim("\xc2\xa0x\xe2\x80\xa8"), "x");
  EXPECT_EQ(kb_trim(" \n "), "");
  EXPECT_EQ(kb_localized("Key"), "Key");
  // A given value takes precedence over the key, which is the result only when no value is passed.
  EXPECT_EQ(kb_localized("Key", "table", "", "Value"), "Value");
}

TEST(TextExtensions, EncodingGuess) {
  // Plain ASCII is valid UTF-8 too, but the narrower answer is expected. In the two rows with zero
  // bytes, their place tells the byte order, and the explicit length 4 keeps the literal from
  // ending at the first zero. The last row is not valid UTF-8 and falls to Latin-1.
  const struct {
    std::string bytes;
    std::optional<kb_string_encoding> expected;
  } rows[] = {
      {"", std::nullopt},
      {"plain", kb_string_encoding::ascii},
      {"caf\xc3\xa9", kb_string_encoding::utf8},
      {"\xef\xbb\xbfx", kb_string_encoding::utf8},
      {std::string("a\0b\0", 4), kb_string_encoding::utf16LittleEndian},
      {std::string("\0a\0b", 4), kb_string_encoding::utf16BigEndian},
      {"caf\xe9", kb_string_encoding::isoLatin1},
  };
  for (const auto& r : rows) EXPECT_EQ(stringEncoding(r.bytes), r.expected) << r.bytes.size();
}

TEST(SmallExtensions, XsafeDirectoryAndRandomColour) {
  std::vector<int> v{1, 2, 3};
  EXPECT_EQ(xsafe(v, 0), 1);
  EXPECT_EQ(xsafe(v, 2), 3);
  EXPECT_FALSE(xsafe(v, 3));  // the end index
  // A negative index must be refused, not turned into a huge unsigned one.
  EXPECT_FALSE(xsafe(v, -1));

  TempDir t;
  tavelle::test::write_bytes(t / "f", "x");
  EXPECT_TRUE(kb_is_directory(t.path()));
  EXPECT_FALSE(kb_is_directory(t / "f"));
  EXPECT_FALSE(kb_is_directory(t / "missing"));

  // The colours are random, so the range is tried many times; the opacity is fixed.
  for (int i = 0; i < 100; ++i) {
    auto c = kb_random_color();
    for (double x : {c.red, c.green, c.blue}) {
      EXPECT_GE(x, 0.0);
      EXPECT_LE(x, 1.0);
    }
    EXPECT_EQ(c.opacity, 1.0);
  }
}

TEST(KBJotForm, ModelAndFeedbackLink) {
  TempDir t;
  tavelle::test::write_bytes(t / "product_name", "ThinkPad X1 Carbon\n");
  EXPECT_EQ(KBJotForm::getMacModel(t / "product_name"), "ThinkPad X1 Carbon");
  EXPECT_FALSE(KBJotForm::getMacModel(t / "missing"));
  tavelle::test::write_bytes(t / "empty", "\n");
  // A file holding just a line end is empty once trimmed, and counts as no model.
  EXPECT_FALSE(KBJotForm::getMacModel(t / "empty"));
  EXPECT_FALSE(KBJotForm::getiOSDeviceModel().empty());

  const kb::Bundle saved = kb::Bundle::main();
  kb::Bundle::setMain(kb::Bundle(Json{{"CFBundleName", "Tavelle"},
                                      {"CFBundleShortVersionString", "1.0"},
                                      {"CFBundleVersion", "7"}}));
  // Depends on the machine and may be missing, so the expected link is built from the same value.
  const std::string model = KBJotForm::getMacModel().value_or("");
  auto url = KBJotForm::feedback_url();
  // Put back before the assertion, because a failing ASSERT leaves the function at once and later
  // tests would see the replaced bundle.
  kb::Bundle::setMain(saved);
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, std::string("https://form.jotform.com/tavelle-feedback?appName=") +
                      KBJotForm::percentEncodeQueryValue("Tavelle - " + model + " - V: 1.0 (B: 7)"));
  // Spaces, &, = and # are encoded, since they would break or end the query value; colons and
  // brackets stay as they are.
  EXPECT_EQ(KBJotForm::percentEncodeQueryValue("Tavelle - V: 1.0 (B: 7)&x=#"),
            "Tavelle%20-%20V:%201.0%20(B:%207)%26x%3D%23");
}
