#pragma once
// Image loading with the reason of a failure: load_image (render_parts.h)
// gives only the picture or null, which is all the drawing needs; tools and
// tests that must say why an image was refused use these.
#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/image.h"
#include "util/result.h"

namespace svgscene {

// Linked image files larger than this are not read (a path naming a device or
// a huge file must not exhaust memory before the decoder sees its header).
inline constexpr std::uint64_t kMaxLinkedImageBytes = std::uint64_t{256} << 20;

// Standard base64: white space and characters outside the alphabet are
// skipped, decoding stops at the first '='.
std::string decode_base64_lenient(std::string_view text);
// Standard base64 with '=' padding and no line breaks.
std::string encode_base64(std::string_view bytes);

// The file an href names, or the empty text when it names none: data URIs,
// empty hrefs, and relative references without a base folder (a document that
// has no folder has nothing to resolve against; the working directory is
// never used). A "file://" prefix is removed; relative paths are joined to
// the base folder.
std::string resolve_image_path(std::string_view href, std::string_view base_folder);

// The encoded bytes an href points at: a base64 data URI's payload or the
// named file's contents.
kb::Result<std::string> load_image_bytes(std::string_view href, std::string_view base_folder);
// load_image_bytes followed by decoding under the codecs' pixel cap.
kb::Result<gfx::ImagePtr> load_image_checked(std::string_view href, std::string_view base_folder);

}  // namespace svgscene
