// model-replay IN.svg CALLS.jsonl: drives a master model through a scripted
// session. The model loads IN's text as its master scene and seeds node keys;
// then each line of CALLS, {"op": "<selector>", "args": [...]}, is run and
// answered by one line on standard output: {"op": ..., "result": ...}, or
// {"op": ..., "error": "unknown operation"} (and the run goes on).
//
// Exit status: 0 once the session has run; 2 when a file cannot be read or
// the arguments are wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "vectormodel/norv_skia_model.h"
#include "vectormodel/replay/op_table.h"

namespace {

// A folder opens like a file but reads as nothing: refused, so that it is
// not taken for an empty document.
bool readable_file(const char* path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    errno = EISDIR;
    return false;
  }
  return true;
}

bool read_file(const char* path, std::string& out) {
  if (!readable_file(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return false;
  out = std::move(buf).str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: model-replay IN.svg CALLS.jsonl\n");
    return 2;
  }
  std::string svg;
  if (!read_file(argv[1], svg)) {
    std::fprintf(stderr, "model-replay: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  std::ifstream calls;
  if (readable_file(argv[2])) calls.open(argv[2], std::ios::binary);
  if (!calls.is_open()) {
    std::fprintf(stderr, "model-replay: cannot read %s: %s\n", argv[2], std::strerror(errno));
    return 2;
  }
  std::ios::sync_with_stdio(false);
  vectormodel::NorvSkiaModel model;
  vectormodel::replay::run_session(model, svg, calls, std::cout);
  return 0;
}
