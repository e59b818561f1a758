/*
 * Steps lie in one list split by a cursor: those below it are applied to the document, those from
 * it onward can be redone. A commit cuts the redo part, appends the open step, trims to the memory
 * limit, spills distant steps and then notifies. Undo, redo and jumps first load a step's payload,
 * then move the cursor, then change the document, so a failed load never leaves a step half
 * applied. Whatever removes steps from the front must shift the cursor and the clean mark too.
 */
#include "photodoc/history/history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "photodoc/history/pixel_tx.h"
#include "photodoc/history/spill_file.h"
#include "util/klogger.h"

namespace photodoc {

// ---------------------------------------------------------------------------
// Step
// ---------------------------------------------------------------------------

std::uint64_t History::Step::bytes() const {
  // Falls when records spill, since they then report less; the part that moved to disk is kept in
  // spilled_bytes.
  std::uint64_t n = label.size() + 104;
  for (const auto& r : records) n += r->bytes();
  return n;
}

void History::Step::collect_dirty(DirtyList& out) const {
  for (const auto& r : records) r->dirty_rects(out);
  out.insert(out.end(), own_dirty.begin(), own_dirty.end());
}

void History::Step::apply_all(PhotoDocument& doc) {
  for (auto& r : records) r->apply(doc);
  // Runs once after the last record, not between records, where the document may be only partly
  // changed.
  ensure_deep_consistent(doc);
}

void History::Step::unapply_all(PhotoDocument& doc) {
  // Reverse order, because a later record was made on the state the earlier ones left behind.
  for (auto it = records.rbegin(); it != records.rend(); ++it) (*it)->unapply(doc);
  ensure_deep_consistent(doc);
}

bool History::Step::touches_pixels() const {
  // With no record to vouch for the step, the cautious answer is that pixels changed.
  if (records.empty()) return true;
  for (const auto& r : records) {
    if (r->touches_pixels()) return true;
  }
  return false;
}

bool History::Step::props_only() const {
  // An area marked on the step itself is not explained by any record, so it rules out a
  // properties-only answer.
  if (records.empty() || !own_dirty.empty()) return false;
  for (const auto& r : records) {
    if (!r->props_only()) return false;
  }
  return true;
}

void History::Step::collect_mask_ids(std::vector<std::uint64_t>& out) const {
  for (const auto& r : records) r->collect_mask_ids(out);
}

// ---------------------------------------------------------------------------
// History
// ---------------------------------------------------------------------------

History::History() : tile_workers_(std::make_shared<TileWorkers>()) {}

// Drops an open step without taking it back from the document; going through erase_range also
// deletes the step files on disk.
History::~History() {
  open_.reset();
  erase_range(0, steps_.size());
}

void History::message(const std::string& text) const {
  if (message_) message_(text);
}

void History::notify(HistoryEvent e, const DirtyList& dirty) const {
  if (callback_) callback_(e, dirty);
}

void History::summarise(const Step& s) {
  last_touches_pixels_ = s.touches_pixels();
  last_props_only_ = s.props_only();
  last_mask_ids_.clear();
  s.collect_mask_ids(last_mask_ids_);
}

// Removes the steps and their files but leaves cursor_ and clean_ alone; callers must correct
// both.
void History::erase_range(std::size_t first, std::size_t last) {
  last = std::min(last, steps_.size());
  if (first >= last) return;
  for (std::size_t i = first; i < last; ++i) {
    Step& s = *steps_[i];
    if (!s.spill_path.empty()) {
      ::unlink(s.spill_path.c_str());
      s.spill_path.clear();
      s.spilled_bytes = 0;
    }
  }
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(first), steps_.begin() + static_cast<std::ptrdiff_t>(last));
}

// A step that cannot be loaded blocks the way past it, so everything on its far side from the
// cursor goes as well. With cursor 4 and step 1 lost, steps 0 and 1 go and the cursor becomes 2; a
// clean mark of 3 becomes 1, while a mark of 1 becomes -1, a state no longer reachable.
void History::drop_unloadable(std::size_t i) {
  if (i < cursor_) {
    erase_range(0, i + 1);
    cursor_ -= i + 1;
    clean_ = clean_ > static_cast<std::int64_t>(i) ? clean_ - static_cast<std::int64_t>(i + 1) : -1;
  } else {
    // A mark equal to i survives: it is the state before the lost step, which can still be
    // reached.
    if (clean_ > static_cast<std::int64_t>(i)) clean_ = -1;
    erase_range(i, steps_.size());
  }
}

PixelTx History::begin(PhotoDocument& doc, std::string label) {
  Step* s = open_step(std::move(label));
  if (!s) return PixelTx();
  return PixelTx(*this, doc, s);
}

History::Step* History::open_step(std::string label) {
  if (open_) {
    // A nested begin is a caller's fault; refusing keeps the open step and
    // the document intact where stopping the program would lose both.
    ALog().log_error("History::begin: a step is already open (nested begin); refused '" + label + "'");
    return nullptr;
  }
  open_ = std::make_unique<Step>(std::move(label));
  return open_.get();
}

bool History::commit_open_step() {
  // Moving the step out closes it on every path, so an empty one is dropped here too, and the redo
  // steps stay untouched.
  std::unique_ptr<Step> s = std::move(open_);
  if (!s) return false;
  if (s->records.empty()) return false;
  if (cursor_ < steps_.size()) {
    // The saved state lay in the branch about to be cut. With cursor 3 a mark of 4 is lost, while
    // 3 stays valid.
    if (clean_ > static_cast<std::int64_t>(cursor_)) clean_ = -1;
    erase_range(cursor_, steps_.size());
  }
  DirtyList dirty;
  s->collect_dirty(dirty);
  steps_.push_back(std::move(s));
  cursor_ = steps_.size();
  // Trimming comes before spilling so that no step is written to disk only to be deleted. The new
  // step survives both, as trim keeps at least one step below the cursor and spilling skips its
  // neighbours.
  trim();
  resident_pass();
  summarise(*steps_.back());
  notify(HistoryEvent::Commit, dirty);
  return true;
}

// Forgets the records but leaves their edits in the document; abort_open_step is the one that
// takes them back.
void History::discard_open_step() { open_.reset(); }

void History::abort_open_step(PhotoDocument& doc) {
  std::unique_ptr<Step> s = std::move(open_);
  if (!s) return;
  DirtyList dirty;
  s->collect_dirty(dirty);
  summarise(*s);
  s->unapply_all(doc);
  s.reset();
  notify(HistoryEvent::Cancel, dirty);
}

bool History::undo(PhotoDocument& doc) {
  if (open_ || cursor_ == 0) return false;
  const std::size_t i = cursor_ - 1;
  // Loaded before the cursor or document changes. On failure the document stays as it is, but this
  // step and all older ones are gone.
  if (!ensure_resident(*steps_[i])) {
    drop_unloadable(i);
    return false;
  }
  --cursor_;
  Step& s = *steps_[i];
  DirtyList dirty;
  s.collect_dirty(dirty);
  s.unapply_all(doc);
  // Collected again because a record that exchanges state may report other rectangles afterwards;
  // the listener gets both sets.
  s.collect_dirty(dirty);
  resident_pass();
  // The spill pass may drop old steps and shift indices, but the cursor shifts with them and still
  // points at the step just undone.
  summarise(*steps_[cursor_]);
  notify(HistoryEvent::Undo, dirty);
  return true;
}

bool History::redo(PhotoDocument& doc) {
  if (open_ || cursor_ >= steps_.size()) return false;
  const std::size_t i = cursor_;
  if (!ensure_resident(*steps_[i])) {
    drop_unloadable(i);
    return false;
  }
  ++cursor_;
  Step& s = *steps_[i];
  DirtyList dirty;
  s.collect_dirty(dirty);
  s.apply_all(doc);
  s.collect_dirty(dirty);
  resident_pass();
  summarise(*steps_[i]);
  notify(HistoryEvent::Redo, dirty);
  return true;
}

// The target is a cursor position, not a step index: from 4 to 1 undoes steps 3, 2 and 1. Position
// 0 is the state before the first step.
bool History::jump_to(PhotoDocument& doc, std::uint64_t target) {
  if (open_ || target > steps_.size()) return false;
  if (target == cursor_) return true;
  bool ok = true;
  bool walked = false;
  DirtyList dirty;
  std::vector<std::uint64_t> masks;
  while (target < cursor_) {
    const std::size_t i = cursor_ - 1;
    if (!ensure_resident(*steps_[i])) {
      drop_unloadable(i);
      ok = false;
      break;
    }
    --cursor_;
    Step& s = *steps_[i];
    s.collect_dirty(dirty);
    s.unapply_all(doc);
    s.collect_dirty(dirty);
    s.collect_mask_ids(masks);
    walked = true;
  }
  // The check on ok matters after a failed walk back: dropping steps can put the cursor at 0,
  // below the target, and this loop would then redo steps nobody asked for.
  while (ok && cursor_ < target) {
    const std::size_t i = cursor_;
    if (!ensure_resident(*steps_[i])) {
      drop_unloadable(i);
      ok = false;
      break;
    }
    ++cursor_;
    Step& s = *steps_[i];
    s.collect_dirty(dirty);
    s.apply_all(doc);
    s.collect_dirty(dirty);
    s.collect_mask_ids(masks);
    walked = true;
  }
  resident_pass();
  // A jump that stopped halfway still notifies, since the document has already changed, and still
  // returns false.
  if (walked) {
    last_touches_pixels_ = true;
    last_props_only_ = false;
    last_mask_ids_ = std::move(masks);
    notify(HistoryEvent::Jump, dirty);
  }
  return ok;
}

void History::clear() {
  open_.reset();
  erase_range(0, steps_.size());
  cursor_ = 0;
  // Equal to the cursor, so the document as it stands now counts as unmodified.
  clean_ = 0;
  last_touches_pixels_ = true;
  last_props_only_ = false;
  last_mask_ids_.clear();
  notify(HistoryEvent::Clear, {});
}

std::string History::undo_label() const { return cursor_ > 0 ? steps_[cursor_ - 1]->label : std::string(); }

std::string History::redo_label() const { return cursor_ < steps_.size() ? steps_[cursor_]->label : std::string(); }

std::vector<std::string> History::labels() const {
  std::vector<std::string> out;
  for (const auto& s : steps_) out.push_back(s->label);
  return out;
}

std::uint64_t History::resident_bytes() const {
  std::uint64_t n = 0;
  for (const auto& s : steps_) n += s->bytes();
  return n;
}

std::uint64_t History::spilled_bytes() const {
  std::uint64_t n = 0;
  for (const auto& s : steps_) n += s->spilled_bytes;
  return n;
}

std::uint64_t History::footprint_bytes() const { return resident_bytes() + spilled_bytes(); }

std::uint64_t History::spilled_step_count() const {
  std::uint64_t n = 0;
  for (const auto& s : steps_) n += s->spill_path.empty() ? 0 : 1;
  return n;
}

void History::set_memory_limit(std::uint64_t bytes) {
  memory_limit_ = bytes;
  trim();
}

void History::set_max_threads(unsigned n) { tile_workers_->set_max_threads(n); }

void History::set_spill_min_bytes(std::uint64_t bytes) {
  spill_min_ = bytes;
  resident_pass();
}

void History::set_resident_budget(std::uint64_t bytes) {
  resident_budget_ = bytes;
  resident_pass();
}

// An empty path turns spilling off, and by then each remaining step is back in memory.
void History::set_spill_dir(const std::string& path) {
  if (path == spill_dir_) return;
  // Every step comes home before the folder changes; one that cannot is
  // removed and the scan starts again from the oldest.
  for (std::size_t i = 0; i < steps_.size();) {
    if (!steps_[i]->spill_path.empty() && !ensure_resident(*steps_[i])) {
      drop_unloadable(i);
      i = 0;
      continue;
    }
    ++i;
  }
  spill_dir_ = path;
  resident_pass();
}

// Counts memory and disk together, so spilling does not help a step escape the limit. Sizes 40, 50
// and 30 with a limit of 100 and cursor 3 drop the first step, leaving 80 and cursor 2. One undo
// step is kept even if it alone exceeds the limit.
void History::trim() {
  if (memory_limit_ == 0 || steps_.empty()) return;
  std::uint64_t sum = 0;
  for (const auto& s : steps_) sum += s->bytes() + s->spilled_bytes;
  if (sum <= memory_limit_) return;
  std::size_t i = 0;
  while (i < steps_.size() && cursor_ - i >= 2 && sum > memory_limit_) {
    sum -= steps_[i]->bytes() + steps_[i]->spilled_bytes;
    ++i;
  }
  if (i == 0) return;
  erase_range(0, i);
  cursor_ -= i;
  const auto n = static_cast<std::int64_t>(i);
  // A mark equal to the number removed becomes 0, the new start of the history; a smaller one is
  // unreachable.
  clean_ = (clean_ >= n && clean_ >= 0) ? clean_ - n : -1;
}

// Returns true when the pass should stop. Steps already on disk, near the cursor or below the
// minimum size are passed over; with cursor 5 the near ones are 3 to 6.
bool History::offer(std::size_t index, std::uint64_t& sum) {
  Step& s = *steps_[index];
  if (!s.spill_path.empty() || near_cursor(index)) return sum <= resident_budget_;
  const std::uint64_t before = s.bytes();
  if (before < spill_min_) return sum <= resident_budget_;
  spill_dropped_step_ = false;
  if (spill_step(s)) {
    sum -= before - s.bytes();
  } else if (spill_dropped_step_) {
    return true;  // the step list changed under the pass; the next pass starts afresh
  }
  return sum <= resident_budget_;
}

void History::resident_pass() {
  if (spill_dir_.empty() || resident_budget_ == 0) return;
  std::uint64_t sum = resident_bytes();
  if (sum <= resident_budget_) return;
  // Farthest steps go first, as they are needed last: with ten steps and cursor 5 the order is 0,
  // 1, 2, then 9, 8, 7.
  for (std::size_t i = 0; i + 2 < cursor_; ++i) {
    if (offer(i, sum)) return;
  }
  for (std::size_t n = steps_.size(); n > cursor_ + 2;) {
    --n;
    if (offer(n, sum)) return;
  }
}

// ---------------------------------------------------------------------------
// Step files
// ---------------------------------------------------------------------------

bool History::spill_step(Step& step) {
  if (!step.spill_path.empty() || spill_dir_.empty()) return false;
  // The counter rises even when the attempt fails, so a name is not reused within one history.
  const std::string path = spill_dir_ + "/step-" + std::to_string(++spill_counter_) + ".bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    message("spill: cannot create " + path + ": " + std::strerror(errno));
    return false;
  }
  const std::uint64_t before = step.bytes();
  int spilled = 0;
  int err = 0;
  bool failed = false;
  {
    FileSink sink(fd, writev_override_);
    for (auto& r : step.records) {
      if (sink.failed()) break;
      // A record may decline and stay in memory; the others still get their turn.
      if (r->spill(sink)) ++spilled;
    }
    failed = sink.failed();
    err = sink.error_number();
  }
  ::close(fd);
  if (!failed && spilled == 0) {
    ::unlink(path.c_str());
    return false;
  }
  if (!failed) {
    step.spill_path = path;
    // Going from 80,000,000 bytes to 5,000 books 79,995,000, which keeps the total footprint
    // unchanged.
    step.spilled_bytes = before - step.bytes();
    return true;
  }
  bool lost = false;
  // Records that already gave up their payload must get it back from the partial file before it is
  // deleted.
  if (spilled > 0) {
    const int rfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = rfd >= 0;
    if (ok) {
      FileSource src(rfd);
      ok = src.read_header();
      for (auto& r : step.records) {
        if (!ok) break;
        if (r->is_spilled()) ok = r->unspill(src);
      }
      ::close(rfd);
    }
    if (!ok) {
      message("spill: " + path + ": write failed AND the partial payload could not be reloaded — the step '" +
              step.label + "' lost data");
      lost = true;
    }
  }
  ::unlink(path.c_str());
  message("spill: write failed for " + path + ": " + std::strerror(err != 0 ? err : EIO));
  if (lost) {
    // Records whose payload is gone would write garbage into the document:
    // the step is removed as an unloadable one.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
      if (steps_[i].get() == &step) {
        drop_unloadable(i);
        // The drop has destroyed the step, so the reference is dead from here on; this flag is how
        // offer learns that indices and sum are stale.
        spill_dropped_step_ = true;
        break;
      }
    }
  }
  return false;
}

// Does nothing for a step without a file. Records are read in the order they were written, and the
// first failure ends the reading.
bool History::ensure_resident(Step& step) {
  if (step.spill_path.empty()) return true;
  const int fd = ::open(step.spill_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    message("unspill: cannot open " + step.spill_path + ": " + std::strerror(errno));
    return false;
  }
  bool ok;
  {
    FileSource src(fd);
    ok = src.read_header();
    for (auto& r : step.records) {
      if (!ok) break;
      if (r->is_spilled()) ok = r->unspill(src);
    }
  }
  ::close(fd);
  if (ok) {
    ::unlink(step.spill_path.c_str());
    step.spill_path.clear();
    step.spilled_bytes = 0;
    return true;
  }
  // The path stays set on failure, so when the caller drops the step, erase_range can still delete
  // the file.
  message("unspill: " + step.spill_path + " is truncated or corrupt (step '" + step.label + "')");
  return false;
}

}  // namespace photodoc
