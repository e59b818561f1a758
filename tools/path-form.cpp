// path-form D (--normal | --compact)
//
// Prints the path data D rewritten in the editable path form's normal form
// (absolute, points rounded to five decimals: what the path editor writes) or
// its compact relative form (what saving writes). Exit 0, or 1 with a
// one-line error.
#include <cstdio>
#include <string>
#include <string_view>

#include "scene/path/edit_path.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "path-form: usage: path-form D (--normal | --compact)\n");
    return 1;
  }
  const std::string_view d = argv[1];
  const std::string_view mode = argv[2];
  std::string out;
  if (mode == "--normal") {
    out = svgscene::normalize_path_d(d);
  } else if (mode == "--compact") {
    out = svgscene::compact_path_d(d);
  } else {
    std::fprintf(stderr, "path-form: unknown option %s (expected --normal or --compact)\n", argv[2]);
    return 1;
  }
  if (out.empty()) {
    std::fprintf(stderr, "path-form: no usable path data\n");
    return 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
