// Bringing content in: dropped files beyond the basic cases (encodings,
// images past the pixel cap).
#include <zlib.h>

#include <fstream>

#include <gtest/gtest.h>

#include "docmanager/norv_doc_manager.h"
#include "tests/docmanager/doc_rig.h"
#include "util/klogger.h"

namespace docmanager {
namespace {

namespace fs = std::filesystem;

const fs::path kBringInFixture = tavelle::test::data_path("docmanager/two-layers.svg");

// One PNG chunk: length, type, data, CRC.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  const auto put32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xff);
  };
  put32(static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  put32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

// A PNG whose header claims w x h pixels; the decoder refuses the size
// before it reads the (short) pixel data.
std::string png_header_claiming(std::uint32_t w, std::uint32_t h) {
  std::string ihdr;
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr += static_cast<char>((v >> s) & 0xff);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  return "\x89PNG\r\n\x1a\n" + png_chunk("IHDR", ihdr) + png_chunk("IDAT", std::string(16, '\0')) +
         png_chunk("IEND", "");
}

TEST_F(DocRig, DroppedLatin1SvgIsImported) {
  open(kBringInFixture);
  const fs::path latin = tmp / "caf\xc3\xa9.svg";
  // "é" as the single Latin-1 byte 0xE9: not valid UTF-8.
  std::ofstream(latin, std::ios::binary)
      << "<svg xmlns=\"http://www.w3.org/2000/svg\"><text id=\"latin\">caf\xe9</text></svg>";
  m().handle_dropped_files({kb_file_url_string(latin)}, 5, 5);
  queue->runPending();
  EXPECT_EQ(host->errors, 0) << host->lastError;
  EXPECT_EQ(e().native_model->undoLabel(), "Import SVG");
  EXPECT_NE(e().native_model->serializeMaster()->find("caf\xc3\xa9"), std::string::npos);
}

// An image past the pixel cap is refused with a message before anything is
// allocated, and the document stays as it was.
TEST_F(DocRig, DroppedImagePastThePixelCapIsRefusedAloud) {
  open(kBringInFixture);
  const std::string before = *e().native_model->serializeMaster();
  const fs::path huge = tmp / "huge.png";
  std::ofstream(huge, std::ios::binary) << png_header_claiming(20000, 20000);
  m().handle_dropped_files({kb_file_url_string(huge)}, 5, 5);
  queue->runPending();
  EXPECT_EQ(host->errors, 1);
  EXPECT_NE(host->lastError.find("too large"), std::string::npos) << host->lastError;
  EXPECT_EQ(*e().native_model->serializeMaster(), before);
}

}  // namespace
}  // namespace docmanager
