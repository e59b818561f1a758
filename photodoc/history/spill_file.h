#pragma once
// Step files: "PHSP", version 1 (little-endian), then length-prefixed records.
// The sink queues the addresses of the records' own buffers and writes them
// with gathered writes (at most 1024 ranges, at most 2^30 bytes a flush),
// coping with short writes and interrupted calls; the source reads straight
// into the destination buffers.
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "photodoc/history/raster_change.h"

namespace photodoc {

inline constexpr std::uint64_t kSpillChunk = std::uint64_t{1} << 30;
inline constexpr std::size_t kSpillMaxRanges = 1024;

// The gathered write the sink calls; tests put a fault-injecting one in.
using WritevFn = std::function<ssize_t(int fd, const struct iovec* iov, int count)>;

class FileSink final : public SpillSink {
 public:
  explicit FileSink(int fd, WritevFn writev_fn = {});
  bool begin_record(std::uint64_t length) override;
  bool write(const void* bytes, std::uint64_t count) override;
  bool end_record() override;
  bool failed() const { return failed_; }
  // The error of the first failed write; 0 when no write failed.
  int error_number() const { return errno_; }

 private:
  bool queue(const void* p, std::uint64_t n);
  bool flush();
  bool fail(int err);

  int fd_;
  WritevFn writev_;
  bool failed_ = false;
  int errno_ = 0;
  bool in_record_ = false;
  std::uint64_t length_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t prefix_ = 0;
  std::uint64_t header_ = 0;
  std::vector<struct iovec> queue_;
  std::uint64_t queued_ = 0;
};

class FileSource final : public SpillSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  bool read_header();
  bool begin_record(std::uint64_t& length) override;
  bool read(void* buffer, std::uint64_t count) override;
  bool end_record() override;
  bool failed() const { return failed_; }

 private:
  bool read_raw(void* buffer, std::uint64_t count);

  int fd_;
  bool failed_ = false;
  bool in_record_ = false;
  std::uint64_t length_ = 0;
  std::uint64_t read_ = 0;
};

// The header word: "PHSP" then version 1, as the 8 bytes of a little-endian
// 64-bit value.
std::uint64_t spill_header_word();

}  // namespace photodoc
