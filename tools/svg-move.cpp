// svg-move IN OUT --dx X --dy Y [--undo]
//
// Reads IN into a scene, moves every element child of the root svg element
// that renders (definitions, metadata and the like stay) by (X, Y) in one
// transaction through the move-by-rewriting command, and writes the result to
// OUT. With --undo the transaction is undone before writing, which must give
// back the input bytes. Exit 0, or 1 with a one-line error.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <string_view>
#include <system_error>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/core/vocabulary.h"
#include "scene/core/writer.h"
#include "scene/hit/pick_geometry.h"
#include "scene/path/move_geometry.h"
#include "scene/render/render_prep.h"
#include "util/file_io.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "svg-move: %s\n", message.c_str());
  return 1;
}

bool parse_offset(std::string_view text, double& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto r = std::from_chars(first, last, out, std::chars_format::general);
  return !text.empty() && r.ec == std::errc() && r.ptr == last && std::isfinite(out);
}

bool read_file(const std::filesystem::path& p, std::string& out, std::string& error) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    error = "cannot read " + p.string() + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + p.string();
    return false;
  }
  out = std::move(ss).str();
  return true;
}

// The project's one atomic writer: a fresh, exclusively created temporary
// beside the target (never a fixed name another process or a planted link
// could occupy), flushed, then renamed over it, so a failed write never
// leaves a half file in place of a good one.
bool write_file(const std::filesystem::path& p, std::string_view bytes, std::string& error) {
  if (auto st = kb::write_file_to_destination(p, bytes); !st) {
    error = st.error().message;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> positional;
  double dx = 0;
  double dy = 0;
  bool haveDx = false;
  bool haveDy = false;
  bool undo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--undo") {
      undo = true;
    } else if (arg == "--dx" || arg == "--dy") {
      if (i + 1 >= argc) return fail("missing number after " + std::string(arg));
      double v = 0;
      if (!parse_offset(argv[++i], v)) return fail("not a finite number for " + std::string(arg) + ": " + argv[i]);
      (arg == "--dx" ? dx : dy) = v;
      (arg == "--dx" ? haveDx : haveDy) = true;
    } else if (arg.size() > 1 && arg.front() == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
      return fail("unknown option " + std::string(arg));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || !haveDx || !haveDy) {
    return fail("usage: svg-move IN OUT --dx X --dy Y [--undo]");
  }

  std::string text;
  std::string error;
  if (!read_file(std::filesystem::path(positional[0]), text, error)) return fail(error);

  svgscene::Scene scene(svgscene::parse_document(std::move(text)));
  svgscene::Node* svg = svgscene::root_svg(scene.root());
  if (svg == nullptr) return fail("no svg element in " + std::string(positional[0]));

  std::vector<std::uint64_t> ids;
  for (const svgscene::Node& child : svg->children) {
    if (child.is_element() && !svgscene::is_non_rendering(child)) ids.push_back(child.nid);
  }

  {
    // Style sheets decide what some attributes draw: the move reads the
    // drawing form of the document where there is one.
    std::optional<svgscene::Node> resolved;
    if (svgscene::needs_render_prep(scene.root())) resolved.emplace(svgscene::prepare_render_tree(scene.root()));
    svgscene::Transaction tx(scene, "Move");
    svgscene::move_nodes_by_rewriting(scene.root(), tx, ids, dx, dy, resolved ? &*resolved : nullptr);
    tx.commit();
  }
  if (undo) scene.undo();

  if (!write_file(std::filesystem::path(positional[1]), svgscene::serialize_document(scene.document()), error)) {
    return fail(error);
  }
  return 0;
}
