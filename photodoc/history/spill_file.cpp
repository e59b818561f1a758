/*
 * Writes and reads the length-prefixed records of a step file through a file descriptor, and
 * builds the byte and plane record helpers on top. Writing goes begin_record, write until the
 * announced length is reached, end_record; reading mirrors it once read_header has consumed the
 * first 8 bytes. The sink gathers addresses in a queue that is written out when it fills or a
 * record ends. On both sides a failure or a call out of order sets a flag that makes later record
 * calls fail too.
 */
#include "photodoc/history/spill_file.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>

#include "raster/document/vmarray.h"

namespace photodoc {

// Step files hold integers little-endian; they are written straight from
// memory, which only a little-endian host can do.
static_assert(std::endian::native == std::endian::little, "step files are written in host order");

std::uint64_t spill_header_word() {
  const std::uint8_t bytes[8] = {'P', 'H', 'S', 'P', 1, 0, 0, 0};
  std::uint64_t w = 0;
  std::memcpy(&w, bytes, 8);
  return w;
}

// ---------------------------------------------------------------------------
// FileSink
// ---------------------------------------------------------------------------

FileSink::FileSink(int fd, WritevFn writev_fn) : fd_(fd), writev_(std::move(writev_fn)) {
  if (!writev_) writev_ = [](int f, const struct iovec* iov, int n) { return ::writev(f, iov, n); };
  queue_.reserve(kSpillMaxRanges);
  header_ = spill_header_word();
  // The queue holds the address of header_, hence a member. Flushing at once puts the header ahead
  // of the first record; a failure here shows only through failed().
  if (queue(&header_, 8)) flush();
}

// Failure is final: the first nonzero error is kept, and the queue is emptied so that no caller's
// address stays behind. An err of 0 marks a misuse and leaves errno_ as it is.
bool FileSink::fail(int err) {
  failed_ = true;
  if (errno_ == 0) errno_ = err;
  queue_.clear();
  queued_ = 0;
  in_record_ = false;
  return false;
}

bool FileSink::queue(const void* p, std::uint64_t n) {
  queue_.push_back({const_cast<void*>(p), static_cast<std::size_t>(n)});
  queued_ += n;
  // The range just added counts towards both limits, so a 1 GiB piece queued behind the 8-byte
  // prefix goes out immediately.
  if (queue_.size() >= kSpillMaxRanges || queued_ >= kSpillChunk) return flush();
  return true;
}

bool FileSink::flush() {
  std::size_t first = 0;
  while (first < queue_.size()) {
    const int n = static_cast<int>(std::min(queue_.size() - first, kSpillMaxRanges));
    const ssize_t w = writev_(fd_, queue_.data() + first, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // Zero bytes written means no progress; without this the loop could spin forever.
    if (w == 0) return fail(EIO);
    // Move past the fully written ranges; shorten the partly written one.
    auto left = static_cast<std::uint64_t>(w);
    // With ranges of 8, 100 and 50 bytes and 60 written, the first is passed, 52 are left over,
    // and the second shrinks to its last 48 bytes for the next call.
    while (first < queue_.size() && left >= queue_[first].iov_len) {
      left -= queue_[first].iov_len;
      ++first;
    }
    if (left > 0) {
      queue_[first].iov_base = static_cast<std::uint8_t*>(queue_[first].iov_base) + left;
      queue_[first].iov_len -= static_cast<std::size_t>(left);
    }
  }
  queue_.clear();
  queued_ = 0;
  return true;
}

bool FileSink::begin_record(std::uint64_t length) {
  if (failed_ || in_record_) return fail(0);  // a misuse, not a failed write
  // Queued by address like the payload, so it lives in a member; the flush in end_record frees it
  // for the next record.
  prefix_ = length;
  in_record_ = true;
  length_ = length;
  written_ = 0;
  return queue(&prefix_, 8);
}

bool FileSink::write(const void* bytes, std::uint64_t count) {
  // Comparing with the remainder avoids an overflow in written_ + count; written_ never exceeds
  // length_, so the subtraction cannot wrap.
  if (failed_ || !in_record_ || count > length_ - written_) return fail(0);  // a misuse, not a failed write
  if (count == 0) return true;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const std::uint64_t piece = std::min(count, kSpillChunk);
    if (!queue(p, piece)) return false;
    p += piece;
    count -= piece;
    written_ += piece;
  }
  return true;
}

bool FileSink::end_record() {
  if (failed_ || !in_record_ || written_ != length_) return fail(0);  // a misuse, not a failed write
  in_record_ = false;
  // Ends the sink's use of the caller's buffers: once this returns they may be changed or freed.
  return flush();
}

// ---------------------------------------------------------------------------
// FileSource
// ---------------------------------------------------------------------------

bool FileSource::read_raw(void* buffer, std::uint64_t count) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    // A read may return less than asked, so the loop goes on with the rest. After a failure the
    // buffer may be partly filled.
    const std::size_t piece = static_cast<std::size_t>(std::min(count, kSpillChunk));
    const ssize_t r = ::read(fd_, p, piece);
    if (r < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    if (r == 0) {
      failed_ = true;  // end of file before the count
      return false;
    }
    p += r;
    count -= static_cast<std::uint64_t>(r);
  }
  return true;
}

// Must run before the first begin_record, which would otherwise take the header word for a record
// length.
bool FileSource::read_header() {
  if (failed_) return false;
  std::uint64_t w = 0;
  if (!read_raw(&w, 8)) return false;
  if (w != spill_header_word()) {
    failed_ = true;
    return false;
  }
  return true;
}

bool FileSource::begin_record(std::uint64_t& length) {
  if (failed_ || in_record_) {
    failed_ = true;
    return false;
  }
  std::uint64_t l = 0;
  if (!read_raw(&l, 8)) return false;
  length = l;
  length_ = l;
  read_ = 0;
  in_record_ = true;
  return true;
}

bool FileSource::read(void* buffer, std::uint64_t count) {
  if (failed_ || !in_record_ || count > length_ - read_) {
    failed_ = true;
    return false;
  }
  if (!read_raw(buffer, count)) return false;
  read_ += count;
  return true;
}

// A record has to be read to its last byte; stopping early makes the source fail instead of
// skipping the rest.
bool FileSource::end_record() {
  if (failed_ || !in_record_ || read_ != length_) {
    failed_ = true;
    return false;
  }
  in_record_ = false;
  return true;
}

// ---------------------------------------------------------------------------
// Record helpers
// ---------------------------------------------------------------------------

bool write_bytes_record(SpillSink& sink, const void* bytes, std::uint64_t count) {
  return sink.begin_record(count) && sink.write(bytes, count) && sink.end_record();
}

bool read_bytes_record(SpillSource& source, std::vector<std::uint8_t>& out, std::int64_t expected) {
  std::uint64_t len = 0;
  if (!source.begin_record(len)) return false;
  // This leaves the record open, so a FileSource refuses the next begin_record: a wrong length
  // ends the reading of the file.
  if (expected >= 0 && len != static_cast<std::uint64_t>(expected)) return false;
  // Any length: a damaged file may claim more than memory holds.
  try {
    out.assign(static_cast<std::size_t>(len), 0);
  } catch (const std::exception&) {
    return false;
  }
  return source.read(out.data(), len) && source.end_record();
}

bool read_exact_record(SpillSource& source, void* buffer, std::uint64_t length) {
  std::uint64_t len = 0;
  if (!source.begin_record(len) || len != length) return false;
  return source.read(buffer, length) && source.end_record();
}

namespace {
// The sink queues addresses, not copies: the header lives on the writer's
// stack, which is safe because every record is flushed when it ends.
struct PlaneHeader {
  std::int32_t rows, cols, interleave;
};
// The struct is stored as raw bytes, so padding would change the file format.
static_assert(sizeof(PlaneHeader) == 12);
}  // namespace

bool write_plane_record(SpillSink& sink, const Plane8& plane) {
  PlaneHeader h{0, 0, 1};
  if (plane.has_data()) h = {plane.rows(), plane.cols(), plane.interleave()};
  if (!write_bytes_record(sink, &h, sizeof h)) return false;
  if (!plane.has_data()) return true;
  // Widened before multiplying: 100,000 rows of 30,000 columns make 3,000,000,000 bytes, too many
  // for a 32-bit int.
  const std::uint64_t total = static_cast<std::uint64_t>(h.rows) * static_cast<std::uint64_t>(h.cols);
  if (!sink.begin_record(total)) return false;
  if (plane.stride() == plane.cols()) {
    if (!sink.write(plane.data(), total)) return false;
  } else {
    // Bytes between rows are not stored: 10 rows of 12 columns with a stride of 16 become ten
    // writes and a 120-byte record.
    for (std::int32_t r = 0; r < h.rows; ++r) {
      if (!sink.write(plane.row(r), static_cast<std::uint64_t>(h.cols))) return false;
    }
  }
  return sink.end_record();
}

bool read_plane_record(SpillSource& source, Plane8& plane) {
  PlaneHeader h{};
  if (!read_exact_record(source, &h, sizeof h)) return false;
  // The writer's mark for a plane without storage; no pixel record follows it.
  if (h.rows == 0 && h.cols == 0) {
    plane.reset();
    return true;
  }
  if (h.rows < 1 || h.cols < 1 || h.cols > kMaxPlaneCols || h.interleave < 1) return false;
  // Reading into a separate plane leaves the caller's plane untouched if a later step fails. Its
  // stride need not match the writer's, since the file holds only the columns.
  Plane8 made = make_plane8(h.rows, h.cols, 0, h.interleave);
  if (!made.has_data()) return false;
  std::uint64_t len = 0;
  const std::uint64_t total = static_cast<std::uint64_t>(h.rows) * static_cast<std::uint64_t>(h.cols);
  if (!source.begin_record(len) || len != total) return false;
  if (made.stride() == made.cols()) {
    if (!source.read(made.data(), total)) return false;
  } else {
    for (std::int32_t r = 0; r < h.rows; ++r) {
      if (!source.read(made.row(r), static_cast<std::uint64_t>(h.cols))) return false;
    }
  }
  if (!source.end_record()) return false;
  plane = std::move(made);
  return true;
}

}  // namespace photodoc
