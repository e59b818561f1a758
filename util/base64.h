#pragma once
// Standard Base64 (RFC 4648 section 4): "=" padding, no line breaks.
#include <optional>
#include <string>
#include <string_view>

namespace kb {

std::string base64_encode(std::string_view bytes);
// None on any character outside the alphabet, on misplaced padding or on a
// length that is not a whole number of quads.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kb
