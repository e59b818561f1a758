// Feeds arbitrary bytes to the readers of JSON files: the settings store (as
// text and as a file on disk) and the typed JSON file reader.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/defaults.h"
#include "util/file_io.h"
#include "util/jsonable.h"
#include "util/unified_log.h"

namespace {

struct Sample {
  std::string name;
  double size = 0;
  std::vector<int> tags;
  std::map<std::string, std::vector<double>> nested;
};

void from_json(const kb::Json& j, Sample& s) {
  j.at("name").get_to(s.name);
  j.at("size").get_to(s.size);
  j.at("tags").get_to(s.tags);
  if (j.contains("nested")) j.at("nested").get_to(s.nested);
}

// Never destroyed, so that the exit handler can still read it.
const std::filesystem::path& work_dir() {
  static const std::filesystem::path* dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tavelle-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(work_dir(), ec);
    });
    return new std::filesystem::path(tmpl);
  }();
  return *dir;
}

void read_every_kind(const kb::Defaults& d, const std::string& key) {
  (void)d.boolValue(key);
  (void)d.intValue(key);
  (void)d.doubleValue(key);
  (void)d.stringValue(key);
  (void)d.dataValue(key);
  (void)d.dateValue(key);
  (void)d.arrayValue(key);
  (void)d.dictionaryValue(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    kb::UnifiedLog::shared().setEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The settings store's text reader, then every typed read of what it found.
  if (auto store = kb::Defaults::parseStore(bytes)) {
    kb::Defaults memory{std::filesystem::path()};
    for (auto& [key, value] : store->items()) {
      (void)memory.setObject(key, value);
      read_every_kind(memory, key);
    }
    try {
      (void)memory.snapshot().dump();
    } catch (const kb::Json::exception&) {
      // strings that are not UTF-8 cannot be written back: reported, not a crash
    }
  }

  // The same bytes as files on disk.
  const auto file = work_dir() / "input.json";
  kb::UnifiedLog::shared().clear();
  if (!kb::write_file_atomic(file, bytes)) return 0;
  {
    kb::Defaults loaded(file);
    const kb::Json snapshot = loaded.snapshot();
    for (auto& [key, value] : snapshot.items()) read_every_kind(loaded, key);
  }
  try {
    (void)KBJsonableUtility::from_json_url<Sample>(file);
  } catch (const std::exception&) {
    // decode failures are the expected answer to most inputs
  }
  try {
    (void)KBJsonableUtility::from_json_bytes<kb::Json>(bytes);
  } catch (const std::exception&) {
  }
  return 0;
}
