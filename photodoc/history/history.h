#pragma once
// The undo history of one photo document: steps of change records, walked by
// undo, redo and jumps, reported through an event callback with a dirty list.
// A memory limit drops the oldest steps; a resident budget moves the payloads
// of large steps far from the cursor into step files and reads them back
// before the step is needed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "photodoc/history/raster_change.h"
#include "photodoc/history/spill_file.h"

namespace photodoc {

class PixelTx;
class TileWorkers;

enum class HistoryEvent : int { Commit = 0, Undo = 1, Redo = 2, Jump = 3, Cancel = 4, Clear = 5 };

class History {
 public:
  class Step {
   public:
    explicit Step(std::string l) : label(std::move(l)) {}
    std::string label;
    std::vector<RasterChangePtr> records;
    DirtyList own_dirty;
    std::string spill_path;
    std::uint64_t spilled_bytes = 0;

    void push(RasterChangePtr record) {
      if (record) records.push_back(std::move(record));
    }
    void mark_dirty(std::uint64_t layer_id, const IRect& r) { own_dirty.emplace_back(layer_id, r); }
    std::uint64_t bytes() const;  // label + 104 + the records' bytes
    void collect_dirty(DirtyList& out) const;
    void apply_all(PhotoDocument& doc);
    void unapply_all(PhotoDocument& doc);
    bool touches_pixels() const;
    bool props_only() const;
    void collect_mask_ids(std::vector<std::uint64_t>& out) const;
  };

  using EventCallback = std::function<void(HistoryEvent, const DirtyList&)>;
  using MessageCallback = std::function<void(const std::string&)>;

  History();
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  void set_callback(EventCallback cb) { callback_ = std::move(cb); }
  void set_message_callback(MessageCallback cb) { message_ = std::move(cb); }
  void set_memory_limit(std::uint64_t bytes);
  void set_spill_dir(const std::string& path);
  void set_spill_min_bytes(std::uint64_t bytes);
  void set_resident_budget(std::uint64_t bytes);
  // Threads that copy and exchange large sets of tiles; 0 (the default) is one
  // per core up to 8 (the work is bound by memory bandwidth), 1 keeps all work
  // on the caller's thread.
  void set_max_threads(unsigned n);

  // Opens a step. While one is already open this is refused: the transaction
  // comes back unbound (it records nothing) and a line is logged.
  PixelTx begin(PhotoDocument& doc, std::string label);
  // Null (and a log line) while a step is open.
  Step* open_step(std::string label);
  bool commit_open_step();
  void discard_open_step();
  void abort_open_step(PhotoDocument& doc);
  bool has_open_step() const { return open_ != nullptr; }

  bool undo(PhotoDocument& doc);
  bool redo(PhotoDocument& doc);
  bool jump_to(PhotoDocument& doc, std::uint64_t target);
  void clear();

  std::uint64_t cursor() const { return cursor_; }
  std::size_t step_count() const { return steps_.size(); }
  const Step* step(std::size_t i) const { return i < steps_.size() ? steps_[i].get() : nullptr; }
  Step* step(std::size_t i) { return i < steps_.size() ? steps_[i].get() : nullptr; }
  std::string undo_label() const;
  std::string redo_label() const;
  std::vector<std::string> labels() const;
  std::uint64_t resident_bytes() const;
  std::uint64_t spilled_bytes() const;
  std::uint64_t footprint_bytes() const;
  std::uint64_t spilled_step_count() const;
  bool last_touches_pixels() const { return last_touches_pixels_; }
  bool last_props_only() const { return last_props_only_; }
  const std::vector<std::uint64_t>& last_mask_ids() const { return last_mask_ids_; }
  void mark_clean() { clean_ = static_cast<std::int64_t>(cursor_); }
  bool is_dirty() const { return clean_ < 0 || static_cast<std::uint64_t>(clean_) != cursor_; }
  std::int64_t clean_mark() const { return clean_; }
  bool near_cursor(std::uint64_t index) const { return index + 2 >= cursor_ && index < cursor_ + 2; }
  const std::string& spill_dir() const { return spill_dir_; }
  std::uint64_t spill_min_bytes() const { return spill_min_; }

  bool spill_step(Step& step);
  bool ensure_resident(Step& step);
  // The gathered write of step files (tests inject faults here).
  void set_writev_for_testing(WritevFn fn) { writev_override_ = std::move(fn); }

 private:
  friend class PixelTx;
  void message(const std::string& text) const;
  void notify(HistoryEvent e, const DirtyList& dirty) const;
  void summarise(const Step& s);
  void erase_range(std::size_t first, std::size_t last);  // [first, last)
  void drop_unloadable(std::size_t index);
  void trim();
  void resident_pass();
  bool offer(std::size_t index, std::uint64_t& sum);

  bool last_touches_pixels_ = true;
  bool last_props_only_ = false;
  std::vector<std::uint64_t> last_mask_ids_;
  std::vector<std::unique_ptr<Step>> steps_;
  std::unique_ptr<Step> open_;
  std::uint64_t cursor_ = 0;
  std::uint64_t memory_limit_ = 0;
  std::int64_t clean_ = 0;
  EventCallback callback_;
  std::string spill_dir_;
  std::uint64_t spill_min_ = 67108864;
  std::uint64_t resident_budget_ = 0;
  std::uint64_t spill_counter_ = 0;
  MessageCallback message_;
  WritevFn writev_override_;
  // Set when a failed spill removed its step (its payload was lost).
  bool spill_dropped_step_ = false;
  // Shared with the tile records, which may outlive the history.
  std::shared_ptr<TileWorkers> tile_workers_;
};

}  // namespace photodoc
