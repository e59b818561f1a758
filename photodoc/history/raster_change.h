#pragma once
// The change record of a history step: it puts one kind of change into a
// document and takes it out again, counts the bytes it holds, names the
// rectangles it touches, and can move its payload to a step file and back.
#include <cstdint>
#include <utility>
#include <vector>

#include "photodoc/document.h"

namespace photodoc {

// (layer id, rectangle in document coordinates). Layer id 0 is the document
// as a whole; an all-zero rectangle the whole layer or, with id 0, a change of
// the layer structure.
using DirtyList = std::vector<std::pair<std::uint64_t, IRect>>;

// Step files are sequences of length-prefixed records.
class SpillSink {
 public:
  virtual ~SpillSink() = default;
  virtual bool begin_record(std::uint64_t length) = 0;
  // The bytes must stay in place until the record ends: sinks may queue
  // addresses rather than copies.
  virtual bool write(const void* bytes, std::uint64_t count) = 0;
  virtual bool end_record() = 0;
};

class SpillSource {
 public:
  virtual ~SpillSource() = default;
  virtual bool begin_record(std::uint64_t& length) = 0;
  virtual bool read(void* buffer, std::uint64_t count) = 0;
  virtual bool end_record() = 0;
};

class RasterChange {
 public:
  virtual ~RasterChange() = default;
  virtual void apply(PhotoDocument& doc) = 0;
  virtual void unapply(PhotoDocument& doc) = 0;
  virtual std::uint64_t bytes() const = 0;
  virtual void dirty_rects(DirtyList& /*out*/) const {}
  virtual const char* name() const = 0;
  virtual bool touches_pixels() const { return true; }
  virtual bool props_only() const { return false; }
  virtual void collect_mask_ids(std::vector<std::uint64_t>& /*out*/) const {}
  virtual bool spill(SpillSink& /*sink*/) { return false; }
  virtual bool unspill(SpillSource& /*source*/) { return false; }
  virtual bool is_spilled() const { return false; }
};

using RasterChangePtr = std::unique_ptr<RasterChange>;

// Record helpers shared by every record kind that spills.
bool write_bytes_record(SpillSink& sink, const void* bytes, std::uint64_t count);
// expected < 0: any length.
bool read_bytes_record(SpillSource& source, std::vector<std::uint8_t>& out, std::int64_t expected);
bool read_exact_record(SpillSource& source, void* buffer, std::uint64_t length);
// A plane block: a 12-byte header (rows, cols, interleave) and, for a plane
// with storage, its rows × cols bytes.
bool write_plane_record(SpillSink& sink, const Plane8& plane);
bool read_plane_record(SpillSource& source, Plane8& plane);

// Bytes a plane holds for the history's accounting (rows × stride).
inline std::uint64_t plane_bytes(const Plane8& p) { return p.byte_size(); }
inline std::uint64_t plane_bytes(const std::optional<Plane8>& p) { return p ? p->byte_size() : 0; }

}  // namespace photodoc
