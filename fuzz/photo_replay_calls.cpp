// photo-replay call lines against a small layered document. Every line gets
// one JSON answer naming its op or its error, and walking the history back to
// its start gives back the starting pixels exactly: undo is a differential
// check of every recorded edit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "photodoc/composite/compositor.h"
#include "photodoc/replay/photo_replay.h"

namespace {
// Large numbers would only ask for planes of gigabytes (grow_to_cover takes
// any height); they say nothing more about the calls.
bool small_numbers(std::string_view line) {
  int run = 0;
  for (char c : line) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run > 4) return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  auto doc = photodoc::new_document(photodoc::Mode::RGB, 9, 7, false, 72);
  photodoc::PixelLayer* bg = doc->background_layer();
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 7; ++c) bg->planes[static_cast<std::size_t>((r + c) % 3)].row(r)[c] = static_cast<std::uint8_t>(r * 29 + c);
  }
  const std::vector<std::uint8_t> start = photodoc::flatten_document_rgba(*doc);
  photodoc::History history;
  photodoc::replay::Context ctx{*doc, history};
  std::string_view all(reinterpret_cast<const char*>(data), size);
  while (!all.empty()) {
    const auto nl = all.find('\n');
    const std::string_view line = all.substr(0, nl);
    all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
    if (line.size() > 300 || !small_numbers(line)) continue;
    const nlohmann::json answer = nlohmann::json::parse(photodoc::replay::run_line(ctx, line), nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) __builtin_trap();
    if (!answer.contains("op") && !answer.contains("error")) __builtin_trap();
    if (history.has_open_step()) __builtin_trap();  // every call closes its step
  }
  if (!history.jump_to(*doc, 0)) __builtin_trap();
  if (doc->rows != 9 || doc->cols != 7 || doc->depth != 8 || !doc->validate()) __builtin_trap();
  if (photodoc::flatten_document_rgba(*doc) != start) __builtin_trap();
  return 0;
}
