/*
 * Checks how a document's bytes become UTF-8 text and go back to bytes on saving. Decoding goes by
 * a byte order mark, then the encoding in the XML declaration, then valid UTF-8, and finally
 * Latin-1. On saving, save_encoding() picks the encoding from the text and the way it was read,
 * and encode_document_text() applies it.
 */
#include <gtest/gtest.h>

#include "docmanager/document_text.h"

namespace docmanager {
namespace {

const std::string kLatin1Decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<svg><text>caf\xE9</text></svg>";

TEST(DocumentText, DecodesByMarkDeclarationUtf8ElseLatin1) {
  // The flag in each encoding tells whether a mark was present. The UTF-16 strings contain zero
  // bytes, so they need explicit lengths: 2 for the mark plus 5 characters of 2 bytes give 12.
  const struct {
    const char* what;
    std::string bytes;
    std::string utf8;
    TextEncoding encoding;
  } cases[] = {
      {"UTF-8 mark", "\xEF\xBB\xBF<svg>\xC3\xA9</svg>", "<svg>\xC3\xA9</svg>", {"UTF-8", true}},
      {"UTF-16 LE mark", std::string("\xFF\xFE<\0s\0v\0g\0>\0", 12), "<svg>", {"UTF-16LE", true}},
      {"UTF-16 BE mark", std::string("\xFE\xFF\0<\0s\0v\0g\0>", 12), "<svg>", {"UTF-16BE", true}},
      {"Latin-1 declared", kLatin1Decl,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<svg><text>caf\xC3\xA9</text></svg>", {"ISO-8859-1", false}},
      {"windows-1252 declared", "<?xml version='1.0' encoding='windows-1252'?><svg>\x80</svg>",
       "<?xml version='1.0' encoding='windows-1252'?><svg>\xE2\x82\xAC</svg>", {"windows-1252", false}},
      {"plain UTF-8", "<svg>\xE2\x82\xAC</svg>", "<svg>\xE2\x82\xAC</svg>", {"UTF-8", false}},
      {"undeclared, not UTF-8", "<svg>\xE9</svg>", "<svg>\xC3\xA9</svg>", {"ISO-8859-1", false}},
      {"unknown declared name", "<?xml version='1.0' encoding='no-such-set'?><svg/>",
       "<?xml version='1.0' encoding='no-such-set'?><svg/>", {"UTF-8", false}},
  };
  for (const auto& c : cases) {
    DecodedText d = decode_document_bytes(c.bytes);
    EXPECT_EQ(d.utf8, c.utf8) << c.what;
    EXPECT_EQ(d.encoding, c.encoding) << c.what;
  }
}

TEST(DocumentText, EncodingBackGivesTheSameBytes) {
  // Undeclared Latin-1 is absent because it is saved as UTF-8 and would not return the same bytes.
  const std::string inputs[] = {
      "\xEF\xBB\xBF<svg>\xC3\xA9</svg>",
      std::string("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14),
      kLatin1Decl,
      "<?xml version='1.0' encoding='windows-1252'?><svg>\x80</svg>",
      "<svg>\xE2\x82\xAC</svg>",
  };
  for (const std::string& bytes : inputs) {
    DecodedText d = decode_document_bytes(bytes);
    auto out = encode_document_text(d.utf8, save_encoding(d.utf8, d.encoding));
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out, bytes);
  }
}

TEST(DocumentText, SavesTheDeclaredEncodingAndReferencesWhatItCannotHold) {
  // An edit added a euro sign, which Latin-1 cannot hold.
  const std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg>caf\xC3\xA9 \xE2\x82\xAC</svg>";
  // The declaration in the text wins over the encoding passed in.
  const TextEncoding enc = save_encoding(text, {"UTF-8", false});
  EXPECT_EQ(enc.name, "ISO-8859-1");
  auto out = encode_document_text(text, enc);
  ASSERT_TRUE(out.ok());
  // The euro sign is U+20AC, decimal 8364, so it becomes a character reference, while the accented
  // letter fits in one byte.
  EXPECT_EQ(*out, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg>caf\xE9 &#8364;</svg>");

  // A file read as Latin-1 without a declaration is written as UTF-8, the
  // encoding XML assumes without one.
  EXPECT_EQ(save_encoding("<svg>\xC3\xA9</svg>", {"ISO-8859-1", false}), (TextEncoding{"UTF-8", false}));
}

TEST(DocumentText, DeclarationParsing) {
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\" encoding = 'utf-8' ?><svg/>"), "utf-8");
  EXPECT_EQ(declared_encoding("<svg/>"), std::nullopt);
  // Only the XML declaration counts, not an attribute of the same name on an element.
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\"?><svg encoding='x'/>"), std::nullopt);
  // A value with characters that no encoding name may contain is treated as no declaration.
  EXPECT_EQ(declared_encoding("<?xml encoding=\"a;rm -rf\"?>"), std::nullopt);
}

}  // namespace
}  // namespace docmanager
