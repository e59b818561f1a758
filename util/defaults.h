#pragma once
// User settings: a typed key-value store kept as one JSON object in the config
// folder. Another process (the MCP server) can read the same file.
//
// On disk every value is plain JSON, except two kinds that JSON lacks:
//   data  -> {"$data": "<base64>"}
//   date  -> {"$date": <seconds since 1970-01-01 UTC>}
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"
#include "util/json_io.h"
#include "util/result.h"
#include "util/subscription.h"

namespace kb {

using Bytes = std::vector<std::uint8_t>;

class Defaults {
 public:
  // Called with the key and its new value (null when the key was removed).
  using Observer = std::function<void(const std::string& key, const Json& value)>;

  // Loads file when it exists. A file that is not a JSON object gives an empty
  // store and a warning; it is copied to "<file>.bad" and left in place until
  // the next change writes the store.
  explicit Defaults(std::filesystem::path file);
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  // The process-wide store at <Paths::config()>/defaults.json, made on first
  // use (an in-memory store with no file when the config folder is unknown).
  static std::shared_ptr<Defaults> standard();
  // Replaces the process-wide store; nullptr makes the next standard() build a
  // fresh one from the current Paths.
  static void setStandard(std::shared_ptr<Defaults> d);

  const std::filesystem::path& filePath() const { return file_; }

  bool contains(std::string_view key) const;
  // The stored JSON as it is on disk; null when absent.
  Json object(std::string_view key) const;

  // Typed reads: none when the key is missing or holds another kind. Numbers
  // convert between int and double, and to bool (non-zero is true).
  std::optional<bool> boolValue(std::string_view key) const;
  std::optional<std::int64_t> intValue(std::string_view key) const;
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<std::string> stringValue(std::string_view key) const;
  std::optional<Bytes> dataValue(std::string_view key) const;
  std::optional<WallTime> dateValue(std::string_view key) const;
  std::optional<Json> arrayValue(std::string_view key) const;
  std::optional<Json> dictionaryValue(std::string_view key) const;

  bool boolOr(std::string_view key, bool fallback) const { return boolValue(key).value_or(fallback); }
  std::int64_t intOr(std::string_view key, std::int64_t fallback) const { return intValue(key).value_or(fallback); }
  double doubleOr(std::string_view key, double fallback) const { return doubleValue(key).value_or(fallback); }
  std::string stringOr(std::string_view key, std::string fallback) const {
    return stringValue(key).value_or(std::move(fallback));
  }

  // Each write stores the value, saves the whole store atomically and then
  // notifies observers. The value stays in memory when saving fails; the
  // failure is returned.
  Status setBool(std::string_view key, bool v);
  Status setInt(std::string_view key, std::int64_t v);
  Status setDouble(std::string_view key, double v);
  Status setString(std::string_view key, std::string v);
  Status setData(std::string_view key, const Bytes& v);
  Status setDate(std::string_view key, WallTime v);
  // v must be a JSON array / object.
  Status setArray(std::string_view key, Json v);
  Status setDictionary(std::string_view key, Json v);
  // Any JSON value as it is.
  Status setObject(std::string_view key, Json v);
  Status remove(std::string_view key);

  // Reads the file again (another process may have changed it) and notifies
  // observers of every key whose value changed.
  void reload();

  // Observers run on the thread that made the change, after it is saved.
  Subscription observe(std::string_view key, Observer fn);
  Subscription observeAll(Observer fn);

  // Parses the text of a store file: the object, or an error for anything that
  // is not a JSON object. Exposed for the fuzz target.
  static Result<Json> parseStore(std::string_view text);

  // All keys and values.
  Json snapshot() const;

 private:
  struct ObserverEntry {
    std::uint64_t id;
    std::string key;  // empty with all_keys
    bool all_keys;
    std::shared_ptr<Observer> fn;
  };
  Status store(std::string_view key, std::optional<Json> v);
  Subscription addObserver(std::string_view key, bool all_keys, Observer fn);
  Status saveLocked();
  Json loadFromDisk();
  void notify(const std::vector<std::pair<std::string, Json>>& changes);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  Json values_ = Json::object();

  struct Observers {
    std::mutex mutex;
    std::uint64_t next_id = 0;
    std::vector<ObserverEntry> entries;
  };
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace kb
