/*
 * Keeps settings as one JSON object in memory, mirrored to a file. The setters build a JSON value
 * and hand it to store, which changes the object and saves it whole under mutex_, then tells
 * observers once the lock is released. The typed getters convert a copy taken by object, so the
 * conversion itself runs unlocked. The observer list has a mutex of its own, and callbacks run
 * from a copy of that list with neither lock held, so a callback may itself read or write
 * settings.
 */
#include "util/defaults.h"

#include <cmath>
#include <system_error>

#include "util/base64.h"
#include "util/file_io.h"
#include "util/klogger.h"
#include "util/paths.h"

namespace kb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataTag = "$data";
constexpr const char* kDateTag = "$date";

std::mutex g_standard_mutex;
std::shared_ptr<Defaults> g_standard;

void warn(const std::string& text) { ALog().generic_log(text, klog_level::warning); }

// The tag must be the sole member: {"$date": 5, "x": 1} is an ordinary dictionary.
bool is_tagged(const Json& v, const char* tag) {
  return v.is_object() && v.size() == 1 && v.contains(tag);
}

}  // namespace

Defaults::Defaults(fs::path file) : file_(std::move(file)) { values_ = loadFromDisk(); }

std::shared_ptr<Defaults> Defaults::standard() {
  std::lock_guard lock(g_standard_mutex);
  if (!g_standard) {
    auto dir = Paths::config();
    // An empty path turns off both loading and saving; loadFromDisk and saveLocked test for it
    // first.
    g_standard = std::make_shared<Defaults>(dir ? *dir / "defaults.json" : fs::path());
  }
  return g_standard;
}

void Defaults::setStandard(std::shared_ptr<Defaults> d) {
  std::lock_guard lock(g_standard_mutex);
  // Callers that already hold the old store keep using it; only later standard() calls see the new
  // one.
  g_standard = std::move(d);
}

Result<Json> Defaults::parseStore(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return parsed.error();
  // An array or a bare number is valid JSON too, but the store looks values up by key and needs an
  // object.
  if (!parsed->is_object()) return make_error("the settings file does not hold a JSON object");
  return std::move(parsed).value();
}

Json Defaults::loadFromDisk() {
  if (file_.empty()) return Json::object();
  std::error_code ec;
  // With an error_code a failed check does not throw; it counts as a missing file and gives no
  // warning.
  if (!fs::exists(file_, ec)) return Json::object();
  auto text = read_file(file_);
  if (!text) {
    warn("settings: " + text.error().message + "; starting with empty settings");
    return Json::object();
  }
  auto parsed = parseStore(*text);
  if (!parsed) {
    // Keep the unreadable file for the user: the next change replaces it.
    fs::path bad = file_;
    // Appends to the whole name, so defaults.json gives defaults.json.bad; a copy from an earlier
    // failure is overwritten.
    bad += ".bad";
    fs::copy_file(file_, bad, fs::copy_options::overwrite_existing, ec);
    warn("settings: cannot read " + file_.string() + " (" + parsed.error().message +
         "); starting with empty settings, a copy is kept in " + bad.string());
    return Json::object();
  }
  return std::move(parsed).value();
}

bool Defaults::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

Json Defaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  // A stored null and a missing key look the same here; contains tells them apart.
  return it == values_.end() ? Json() : *it;
}

std::optional<bool> Defaults::boolValue(std::string_view key) const {
  Json v = object(key);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  return std::nullopt;
}

std::optional<std::int64_t> Defaults::intValue(std::string_view key) const {
  Json v = object(key);
  // Unsigned comes first because is_number_integer is true for unsigned numbers as well, and
  // 9223372036854775808 read as signed would turn negative.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Only values that fit; truncated toward zero like a C cast.
    if (!std::isfinite(d) || d <= -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return std::nullopt;
}

std::optional<double> Defaults::doubleValue(std::string_view key) const {
  Json v = object(key);
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<std::string> Defaults::stringValue(std::string_view key) const {
  Json v = object(key);
  if (v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

std::optional<Bytes> Defaults::dataValue(std::string_view key) const {
  Json v = object(key);
  // The tag check guards the indexing: v[kDataTag] on a string or an array would throw. A missing
  // key arrives as null and stops here as well.
  if (!is_tagged(v, kDataTag) || !v[kDataTag].is_string()) return std::nullopt;
  auto decoded = base64_decode(v[kDataTag].get<std::string>());
  if (!decoded) return std::nullopt;
  return Bytes(decoded->begin(), decoded->end());
}

std::optional<WallTime> Defaults::dateValue(std::string_view key) const {
  Json v = object(key);
  if (!is_tagged(v, kDateTag) || !v[kDateTag].is_number()) return std::nullopt;
  double secs = v[kDateTag].get<double>();
  // Dates within +-1e11 seconds (about 3000 years) of 1970 only.
  if (!std::isfinite(secs) || std::fabs(secs) > 1e11) return std::nullopt;
  auto d = std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(secs));
  return WallTime(d);
}

std::optional<Json> Defaults::arrayValue(std::string_view key) const {
  Json v = object(key);
  if (v.is_array()) return v;
  return std::nullopt;
}

std::optional<Json> Defaults::dictionaryValue(std::string_view key) const {
  Json v = object(key);
  // An object in either tagged form belongs to dataValue or dateValue and is not handed out as a
  // dictionary.
  if (v.is_object() && !is_tagged(v, kDataTag) && !is_tagged(v, kDateTag)) return v;
  return std::nullopt;
}

Status Defaults::setBool(std::string_view key, bool v) { return store(key, Json(v)); }
Status Defaults::setInt(std::string_view key, std::int64_t v) { return store(key, Json(v)); }
Status Defaults::setDouble(std::string_view key, double v) {
  // JSON has no NaN or infinity; dump would write null and the number would be gone at the next
  // load.
  if (!std::isfinite(v)) return make_error("settings: cannot store a non-finite number", EINVAL);
  return store(key, Json(v));
}
Status Defaults::setString(std::string_view key, std::string v) { return store(key, Json(std::move(v))); }
Status Defaults::setData(std::string_view key, const Bytes& v) {
  Json j = Json::object();
  // Base64 text passes the UTF-8 check in dump, which raw bytes could fail.
  j[kDataTag] = base64_encode(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
  return store(key, std::move(j));
}
Status Defaults::setDate(std::string_view key, WallTime v) {
  Json j = Json::object();
  // Seconds as a double keep the fraction: 1500 ms after the epoch is stored as 1.5.
  j[kDateTag] = std::chrono::duration<double>(v.time_since_epoch()).count();
  return store(key, std::move(j));
}
Status Defaults::setArray(std::string_view key, Json v) {
  if (!v.is_array()) return make_error("settings: value for an array is not an array", EINVAL);
  return store(key, std::move(v));
}
Status Defaults::setDictionary(std::string_view key, Json v) {
  if (!v.is_object()) return make_error("settings: value for a dictionary is not an object", EINVAL);
  return store(key, std::move(v));
}
Status Defaults::setObject(std::string_view key, Json v) { return store(key, std::move(v)); }
Status Defaults::remove(std::string_view key) { return store(key, std::nullopt); }

// The setters and remove all end here. No value means remove, and notified then stays null, which
// observers read as a removed key.
Status Defaults::store(std::string_view key, std::optional<Json> v) {
  Status saved;
  Json notified;
  {
    std::lock_guard lock(mutex_);
    if (v) {
      values_[std::string(key)] = *v;
      notified = std::move(*v);
    } else {
      values_.erase(std::string(key));
    }
    // Saving while still locked keeps the file in step with the order of changes; otherwise a
    // slower thread could rename an older state over a newer one.
    saved = saveLocked();
  }
  // Runs even when saving failed, since the value in memory has changed by then, and without
  // comparing old and new as reload does.
  notify({{std::string(key), notified}});
  return saved;
}

// The caller must hold mutex_: values_ is read here without locking.
Status Defaults::saveLocked() {
  if (file_.empty()) return {};
  std::string text;
  try {
    text = values_.dump(2);
  } catch (const Json::exception& e) {  // a string that is not UTF-8
    return make_error(std::string("settings: cannot write: ") + e.what(), EINVAL);
  }
  text += '\n';
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  // create_directories returns false for a folder that already exists, so the error code is tested
  // and not the result.
  if (ec) return make_error("cannot create " + file_.parent_path().string() + ": " + ec.message(), ec.value());
  // Settings may hold service keys: readable by this user only.
  return write_file_atomic(file_, text, 0600);
}

void Defaults::reload() {
  // A file that is gone or cannot be parsed comes back as an empty object, so the keys held until
  // now are reported as removed.
  Json fresh = loadFromDisk();
  std::vector<std::pair<std::string, Json>> changes;
  {
    std::lock_guard lock(mutex_);
    // The first pass finds new and changed keys, the second those that went away. With
    // {"a":1,"b":2} held and {"b":3,"c":4} read, the changes are b=3, c=4 and a=null.
    for (auto& [k, v] : fresh.items()) {
      auto it = values_.find(k);
      if (it == values_.end() || *it != v) changes.emplace_back(k, v);
    }
    for (auto& [k, v] : values_.items())
      if (!fresh.contains(k)) changes.emplace_back(k, Json());
    // Must follow both passes: they compare against the old values, and the move empties fresh.
    values_ = std::move(fresh);
  }
  notify(changes);
}

Subscription Defaults::addObserver(std::string_view key, bool all_keys, Observer fn) {
  std::uint64_t id;
  {
    std::lock_guard lock(observers_->mutex);
    // Ids start at 1 and are not reused, so a late cancel cannot remove a newer observer.
    id = ++observers_->next_id;
    observers_->entries.push_back({id, std::string(key), all_keys, std::make_shared<Observer>(std::move(fn))});
  }
  // The subscription holds the list weakly, so cancelling after the store is gone does nothing.
  std::weak_ptr<Observers> weak = observers_;
  return Subscription([weak, id] {
    if (auto o = weak.lock()) {
      std::lock_guard lock(o->mutex);
      std::erase_if(o->entries, [id](const ObserverEntry& e) { return e.id == id; });
    }
  });
}

Subscription Defaults::observe(std::string_view key, Observer fn) { return addObserver(key, false, std::move(fn)); }

Subscription Defaults::observeAll(Observer fn) { return addObserver("", true, std::move(fn)); }

void Defaults::notify(const std::vector<std::pair<std::string, Json>>& changes) {
  if (changes.empty()) return;
  std::vector<ObserverEntry> snapshot;
  {
    std::lock_guard lock(observers_->mutex);
    // The copies share each callback through its shared_ptr. An observer cancelled during this
    // round therefore stays alive and may still be called until the round ends.
    snapshot = observers_->entries;
  }
  for (auto& [key, value] : changes)
    for (auto& e : snapshot)
      if (e.all_keys || e.key == key) (*e.fn)(key, value);
}

Json Defaults::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

}  // namespace kb
