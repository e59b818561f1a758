// photo-replay IN OUT.png CALLS.jsonl
//
// Opens IN as a photo document, runs each line of CALLS.jsonl as one call
// ({"op": ..., "args": [...]}) and prints one answer line per call; a failing
// call is answered with its error and the run goes on. Then writes the
// flattened canvas to OUT.png. Exits 1 with a message only when IN cannot be
// opened or OUT cannot be written.
#include <fstream>
#include <iostream>
#include <string>

#include "gfx/codec.h"
#include "photodoc/history/history.h"
#include "photodoc/replay/photo_replay.h"
#include "util/file_io.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: photo-replay IN OUT.png CALLS.jsonl\n";
    return 2;
  }
  std::string error;
  auto doc = photodoc::replay::open_image(argv[1], &error);
  if (!doc) {
    std::cerr << "photo-replay: cannot open " << argv[1] << ": " << error << "\n";
    return 1;
  }
  photodoc::History history;
  photodoc::replay::Context ctx{*doc, history};
  std::ifstream calls(argv[3]);
  if (!calls) std::cerr << "photo-replay: cannot read " << argv[3] << "\n";
  std::string line;
  while (std::getline(calls, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::cout << photodoc::replay::run_line(ctx, line) << "\n";
  }
  std::cout.flush();
  const std::vector<std::uint8_t> rgba = photodoc::replay::flatten_rgba(*doc);
  auto png = gfx::EncodePngRGBA(doc->cols, doc->rows, rgba.data(), static_cast<std::size_t>(doc->cols) * 4);
  if (!png) {
    std::cerr << "photo-replay: cannot encode " << argv[2] << ": " << png.error().message << "\n";
    return 1;
  }
  if (auto st = kb::write_file_atomic(argv[2], png.value()); !st) {
    std::cerr << "photo-replay: cannot write " << argv[2] << ": " << st.error().message << "\n";
    return 1;
  }
  return 0;
}
