// photo-replay IN OUT.png CALLS.jsonl
//
// Opens IN as a photo document, runs each line of CALLS.jsonl as one call
// ({"op": ..., "args": [...]}) and prints one answer line per call; a failing
// call is answered with its error and the run goes on. Then writes the
// flattened composite to OUT.png. Exits 1 with a message only when IN cannot be
// opened or OUT cannot be written.
#include <fstream>
#include <iostream>
#include <string>

#include "gfx/codec.h"
#include "photodoc/composite/compositor.h"
#include "photodoc/composite/hooks.h"
#include "photodoc/composite/lookups.h"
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
  // The composite as the compositor draws it; the built-in adjustment kinds
  // stand in for the photo model's filter builder.
  if (!photodoc::has_adjustment_filter_builder()) photodoc::set_adjustment_filter_builder(photodoc::builtin_adjustment_filter);
  const gfx::ImagePtr flat = photodoc::flatten_document(*doc);
  if (!flat) {
    std::cerr << "photo-replay: the document is empty or too large to flatten\n";
    return 1;
  }
  auto png = gfx::EncodePng(*flat);
  if (!png) {
    std::cerr << "photo-replay: cannot encode " << argv[2] << ": " << png.error().message << "\n";
    return 1;
  }
  if (auto st = kb::write_file_to_destination(argv[2], png.value()); !st) {
    std::cerr << "photo-replay: " << st.error().message << "\n";
    return 1;
  }
  return 0;
}
