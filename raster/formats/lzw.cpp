#include "raster/formats/lzw.h"

#include <cstring>

#include "raster/document/conventions.h"

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxWidth = 12;

// ---- compressor

// Codes are appended to a bit accumulator and flushed a byte at a time, least
// significant bit first (GIF) or most significant bit first (TIFF).
struct CodeWriter {
  uint8_t* out;
  uint64_t capacity;
  uint64_t position = 0;  // whole bytes flushed
  uint64_t acc = 0;
  int pending = 0;        // bits in acc not yet flushed
  bool msb_first;

  int put(uint32_t code, int width) {
    if (width < 1 || width > kMaxWidth || code >= (1u << width)) return TESSEL_ERROR_INVALID_ARGUMENT;
    const uint64_t bits_after = position * 8 + static_cast<uint64_t>(pending) + static_cast<uint64_t>(width);
    if (bits_after > capacity * 8) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (msb_first) {
      acc = (acc << width) | code;
      pending += width;
      while (pending >= 8) {
        out[position++] = static_cast<uint8_t>(acc >> (pending - 8));
        pending -= 8;
      }
      acc &= (uint64_t{1} << pending) - 1;
    } else {
      acc |= static_cast<uint64_t>(code) << pending;
      pending += width;
      while (pending >= 8) {
        out[position++] = static_cast<uint8_t>(acc);
        acc >>= 8;
        pending -= 8;
      }
    }
    return TESSEL_OK;
  }

  uint64_t finish() {
    if (pending > 0) {
      out[position++] = static_cast<uint8_t>(msb_first ? acc << (8 - pending) : acc);
      pending = 0;
      acc = 0;
    }
    return position;
  }
};

// The strings of the table are (code, byte) pairs found through a small
// open-addressed hash: a linked list of each code's children walks up to 256
// entries for 8-bit data, which made writing far slower than reading. Which
// code a pair finds does not depend on how it is looked up, so the stream is
// the same. Slots carry the generation of the table they belong to, so a clear
// code empties the table without touching it.
struct Dictionary {
  static constexpr int kSlotBits = 13;  // 8192 slots for at most 4096 strings
  static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
  struct Slot {
    uint32_t key;        // (code << 8 | byte), valid only in its generation
    uint16_t value;      // the string's code
    uint16_t generation;
  };
  Slot slots[1u << kSlotBits];
  uint16_t generation = 0;
  int clear = 0;
  int next = 0;
  int width = 0;
  int min_size = 0;
  int early = 0;

  static uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

  void reset() {
    if (++generation == 0) {
      // Generations wrapped: old slots could pass for new ones.
      std::memset(slots, 0, sizeof slots);
      generation = 1;
    }
    next = clear + 2;
    width = min_size + 1;
  }

  int find(int code, uint8_t byte) const {
    const uint32_t key = static_cast<uint32_t>(code) << 8 | byte;
    for (uint32_t i = slot_of(key);; i = (i + 1) & kSlotMask) {
      const Slot& s = slots[i];
      if (s.generation != generation) return -1;
      if (s.key == key) return s.value;
    }
  }

  // Takes the next code and widens the codes when it reaches the width's
  // limit (one code sooner with early change).
  void add_entry(int code, uint8_t byte) {
    if (next >= kMaxCodes) return;
    const uint32_t key = static_cast<uint32_t>(code) << 8 | byte;
    uint32_t i = slot_of(key);
    while (slots[i].generation == generation) i = (i + 1) & kSlotMask;
    slots[i] = Slot{key, static_cast<uint16_t>(next), generation};
    if (width <= kMaxWidth - 1 && next == (1 << width) - early) ++width;
    ++next;
  }
};

}  // namespace

uint64_t tessel_lzw_max_encoded_length(uint64_t n) {
  if (n >= (uint64_t{1} << 63) - 8) return 0;
  return 2 * n + 16;
}

int tessel_lzw_compress_bytes(const uint8_t* data, uint64_t n, int minimum_code_size, int early_change,
                              int msb_first, uint8_t* out, uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  if (!written || !out || (!data && n > 0)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (minimum_code_size < 2 || minimum_code_size > 8) return TESSEL_ERROR_INVALID_ARGUMENT;
  if ((early_change != 0 && early_change != 1) || (msb_first != 0 && msb_first != 1))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const uint64_t bound = tessel_lzw_max_encoded_length(n);
  if (bound == 0 || capacity < bound) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::memset(out, 0, bound);

  // Large (64 KB): kept off the stack, one per thread.
  thread_local Dictionary dict;
  dict.min_size = minimum_code_size;
  dict.clear = 1 << minimum_code_size;
  dict.early = early_change;
  dict.reset();
  const uint32_t clear = static_cast<uint32_t>(dict.clear);
  const uint32_t end = clear + 1;

  CodeWriter w{out, bound, 0, 0, 0, msb_first == 1};
  int rc = w.put(clear, dict.width);
  if (rc != TESSEL_OK) return rc;
  int current = -1;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t byte = data[i];
    if (byte >= clear) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (current < 0) {
      current = byte;
      continue;
    }
    const int found = dict.find(current, byte);
    if (found >= 0) {
      current = found;
      continue;
    }
    if ((rc = w.put(static_cast<uint32_t>(current), dict.width)) != TESSEL_OK) return rc;
    if (dict.next > 4092) {
      if ((rc = w.put(clear, dict.width)) != TESSEL_OK) return rc;
      dict.reset();
    } else {
      dict.add_entry(current, byte);
    }
    current = byte;
  }
  if (current >= 0) {
    if ((rc = w.put(static_cast<uint32_t>(current), dict.width)) != TESSEL_OK) return rc;
    // The decoder takes one more code after the last one it reads, and reads
    // the end code at the width that leaves it with.
    dict.add_entry(current, 0);
  }
  if ((rc = w.put(end, dict.width)) != TESSEL_OK) return rc;
  *written = w.finish();
  return TESSEL_OK;
}

// ---- decoder

int32_t tessel_gif_interlaced_row(int32_t k, int32_t height) {
  const int32_t pass1 = (height + 7) / 8;
  if (k < pass1) return 8 * k;
  k -= pass1;
  const int32_t pass2 = (height + 3) / 8;
  if (k < pass2) return 4 + 8 * k;
  k -= pass2;
  const int32_t pass3 = (height + 1) / 4;
  if (k < pass3) return 2 + 4 * k;
  k -= pass3;
  return 1 + 2 * k;
}

namespace {

struct DecodeTables {
  uint16_t prefix[kMaxCodes];
  uint16_t length[kMaxCodes];
  uint8_t suffix[kMaxCodes];
  uint8_t first[kMaxCodes];
  uint8_t scratch[kMaxCodes + 1];
};

// Writes decoded bytes to consecutive pixels, row by row in file order.
struct PixelSink {
  const TesselLzwTarget* target;
  int32_t top, left, height, width;
  bool interlaced;
  int32_t k = 0;    // decoded row index
  int32_t col = 0;  // column inside the image
  uint8_t* row = nullptr;
  uint64_t remaining = 0;

  void start_row() {
    const int32_t r = interlaced ? tessel_gif_interlaced_row(k, height) : k;
    row = target->base + static_cast<int64_t>(top + r) * target->stride + left;
  }

  void put(const uint8_t* bytes, uint64_t n) {
    while (n > 0) {
      const uint64_t room = static_cast<uint64_t>(width - col);
      const uint64_t take = n < room ? n : room;
      std::memcpy(row + col, bytes, take);
      bytes += take;
      n -= take;
      col += static_cast<int32_t>(take);
      remaining -= take;
      if (col == width) {
        col = 0;
        if (++k < height) start_row();
      }
    }
  }
};

}  // namespace

int tessel_lzw_decode_gif_into(const uint8_t* data, uint64_t length, int minimum_code_size,
                               const TesselLzwTarget& target, int32_t top, int32_t left, int32_t height,
                               int32_t width, bool interlaced) {
  if (minimum_code_size < 2 || minimum_code_size > 8 || !data || !target.base) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (height <= 0 || width <= 0) return TESSEL_OK;
  // Every row of the rectangle is written once all pixels are decoded, so a
  // rectangle reaching outside the target can never succeed.
  if (top < 0 || left < 0 || static_cast<int64_t>(top) + height > target.rows ||
      static_cast<int64_t>(left) + width > target.cols)
    return TESSEL_ERROR_IO;

  static thread_local DecodeTables t;
  const int clear = 1 << minimum_code_size;
  const int end = clear + 1;
  for (int i = 0; i < clear; ++i) {
    t.prefix[i] = 0;
    t.suffix[i] = static_cast<uint8_t>(i);
    t.first[i] = static_cast<uint8_t>(i);
    t.length[i] = 1;
  }
  int next = clear + 2;
  int width_bits = minimum_code_size + 1;
  int prev = -1;

  PixelSink sink{&target, top, left, height, width, interlaced};
  sink.remaining = static_cast<uint64_t>(height) * static_cast<uint64_t>(width);
  sink.start_row();

  uint64_t pos = 0;
  uint64_t acc = 0;
  int bits = 0;
  while (sink.remaining > 0) {
    while (bits < width_bits) {
      if (pos >= length) return TESSEL_ERROR_IO;
      acc |= static_cast<uint64_t>(data[pos++]) << bits;
      bits += 8;
    }
    const int code = static_cast<int>(acc & ((1u << width_bits) - 1));
    acc >>= width_bits;
    bits -= width_bits;

    if (code == clear) {
      next = clear + 2;
      width_bits = minimum_code_size + 1;
      prev = -1;
      continue;
    }
    if (code == end) return TESSEL_ERROR_IO;  // the pixels are not all there yet

    int string_code;      // the code whose chain spells the string (minus a tail byte)
    uint32_t len;         // length of the whole string
    uint8_t first_byte;   // its first byte
    bool tail = false;    // string = chain of prev + first byte of prev
    if (code < next) {
      string_code = code;
      len = t.length[code];
      first_byte = t.first[code];
    } else {
      if (prev < 0) return TESSEL_ERROR_IO;
      string_code = prev;
      len = t.length[prev] + 1u;
      first_byte = t.first[prev];
      tail = true;
    }
    if (len > kMaxCodes) return TESSEL_ERROR_IO;

    const uint64_t take = len < sink.remaining ? len : sink.remaining;
    const uint64_t room = static_cast<uint64_t>(width - sink.col);
    if (!tail && take == len && len <= room) {
      // The common case: the whole string lands inside the current row.
      uint8_t* dst = sink.row + sink.col;
      int c = string_code;
      for (uint32_t i = len; i-- > 0;) {
        dst[i] = t.suffix[c];
        c = t.prefix[c];
      }
      sink.col += static_cast<int32_t>(len);
      sink.remaining -= len;
      if (sink.col == width) {
        sink.col = 0;
        if (++sink.k < height) sink.start_row();
      }
    } else {
      uint8_t* s = t.scratch;
      uint32_t chain = len;
      if (tail) {
        s[len - 1] = first_byte;
        chain = len - 1;
      }
      int c = string_code;
      for (uint32_t i = chain; i-- > 0;) {
        s[i] = t.suffix[c];
        c = t.prefix[c];
      }
      sink.put(s, take);
    }

    int added = -1;
    if (prev >= 0 && next <= kMaxCodes - 1) {
      t.prefix[next] = static_cast<uint16_t>(prev);
      t.suffix[next] = first_byte;
      t.first[next] = t.first[prev];
      t.length[next] = static_cast<uint16_t>(t.length[prev] + 1);
      added = next++;
      if (next == (1 << width_bits) && width_bits < kMaxWidth) ++width_bits;
    }
    // A code past the table spelled the entry just added; it stands for that
    // entry from now on.
    prev = tail ? added : code;
  }
  return TESSEL_OK;
}
