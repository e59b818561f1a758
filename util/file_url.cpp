/*
 * Turns a file URL into a local path by removing the scheme and host, cutting the query and
 * fragment, then decoding.
 */
#include "util/file_url.h"

std::string kb_file_url_path(std::string_view url) {
  if (url.substr(0, 7) != "file://") return std::string(url);
  url.remove_prefix(7);
  if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
  // Cut before decoding, so an escaped %3F or %23 stays in the name.
  const std::size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    // "a%20b" gives "a b"; incomplete or non-hex escapes are copied unchanged.
    if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
      out += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}
