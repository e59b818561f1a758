/*
 * Carries the parts of SmallString that allocate or change text, and the counting that frees a
 * SharedText. A string's last byte says whether its text is inline, on the heap or a view, so the
 * methods look at that byte before they trust the others. To lengthen a text, grow installs a heap
 * block holding the kept bytes, the caller writes the new ones, and set_size records the length
 * and the closing NUL. Viewed text is never written: a change builds a separate string and swaps
 * it in, or drops the view first.
 */
#include "scene/core/small_string.h"

#include <bit>
#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace svgscene {

static_assert(std::endian::native == std::endian::little, "SmallString keeps its tag in the last byte");

SharedText* SharedText::adopt(std::string&& text) { return new SharedText(std::move(text)); }

void SharedText::release() const noexcept {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier uses of the text finish before the delete.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

SmallString::SmallString(size_type n, char c) {
  // assign reads the tag byte, which is still indeterminate here, so the string must become a
  // valid empty one first.
  set_inline_size(0);
  assign(n, c);
}

SmallString::size_type SmallString::heap_capacity() const noexcept {
  const auto e = static_cast<unsigned char>(raw_[12]);
  // An exponent of 5 means room for 31 bytes plus the NUL; 0 marks an exact block, whose capacity
  // is its size.
  return e == 0 ? heap_size() : (size_type{1} << e) - 1;
}

SmallString::size_type SmallString::capacity() const noexcept {
  const auto t = tag();
  if (t <= kInline) return kInline;
  // A view has no room of its own: any change makes a copy first.
  return t == kHeapTag ? heap_capacity() : 0;
}

void SmallString::release() noexcept {
  const auto t = tag();
  if (t == kHeapTag) std::free(heap_ptr());
  else if (t == kSharedTag) shared_buf()->release();
}

void SmallString::unshare() {
  if (!is_shared()) return;
  SmallString own(data(), size());
  // After the swap `own` holds the view, and its destructor drops the reference.
  swap(own);
}

SmallString& SmallString::assign_shared(const SharedText& text, size_type offset, size_type n) {
  if (n <= kInline || n > kMaxShared || offset > std::numeric_limits<std::uint32_t>::max())
    return assign(text.data() + offset, n);
  // Retain comes before release because this string may hold the last other reference to the same
  // text.
  text.retain();
  release();
  const SharedText* p = &text;
  std::memcpy(raw_, &p, sizeof p);
  const auto off = static_cast<std::uint32_t>(offset);
  std::memcpy(raw_ + 8, &off, sizeof off);
  set_shared_size(n);
  raw_[15] = static_cast<char>(kSharedTag);
  return *this;
}

SmallString& SmallString::assign(const SmallString& s) {
  if (&s == this) return *this;
  if (s.is_shared()) {
    s.shared_buf()->retain();
    release();
    // Copies pointer, offset, size and tag together, so both strings view the same bytes.
    std::memcpy(raw_, s.raw_, sizeof raw_);
    return *this;
  }
  return assign(s.data(), s.size());
}

void SmallString::init(const char* s, size_type n) {
  if (n <= kInline) {
    if (n) std::memcpy(raw_, s, n);
    set_inline_size(n);
    return;
  }
  // grow asks for the capacity and releases the old form, so raw_ needs a valid tag before the
  // call.
  set_inline_size(0);
  grow(n, 0, false);
  std::memcpy(heap_ptr(), s, n);
  // The text is on the heap now: setting its size there directly keeps the
  // inline branch of set_size (which GCC would check against n > 15) out.
  set_heap_size(n);
}

void SmallString::set_size(size_type n) noexcept {
  if (is_shared()) {
    set_shared_size(n);  // only ever shrinks a view
    return;
  }
  if (!is_heap()) {
    set_inline_size(n);
    return;
  }
  set_heap_size(n);
}

void SmallString::set_heap_size(size_type n) noexcept {
  const auto v = static_cast<std::uint32_t>(n);
  std::memcpy(raw_ + 8, &v, sizeof v);
  heap_ptr()[n] = '\0';
}

// Does nothing when `n` already fits. Both throws happen before the string is touched, so a failed
// call leaves it as it was. Afterwards the recorded size is `keep`, and the caller must set the
// final one.
void SmallString::grow(size_type n, size_type keep, bool doubling) {
  if (n <= capacity()) return;
  if (n >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("SmallString too long");
  unsigned char e = 0;
  size_type cap = n;
  if (doubling) {
    // For n = 20 the bit width is 5, giving a capacity of 31 and a 32-byte block; n = 32 gives 63.
    e = static_cast<unsigned char>(std::bit_width(n));  // 2^e - 1 >= n
    cap = (size_type{1} << e) - 1;
    if (cap >= std::numeric_limits<std::uint32_t>::max()) {
      // From 2^31 bytes on, the doubled capacity would reach the 32-bit limit, so the block is
      // made exact instead.
      e = 0;
      cap = n;
    }
  }
  char* p = static_cast<char*>(std::malloc(cap + 1));
  if (p == nullptr) throw std::bad_alloc();
  // The old bytes must be copied out before release frees them or the new pointer overwrites the
  // inline ones.
  if (keep) std::memcpy(p, data(), keep);
  p[keep] = '\0';
  release();
  std::memcpy(raw_, &p, sizeof p);
  const auto v = static_cast<std::uint32_t>(keep);
  std::memcpy(raw_ + 8, &v, sizeof v);
  raw_[12] = static_cast<char>(e);
  raw_[13] = raw_[14] = 0;
  raw_[15] = static_cast<char>(kHeapTag);
}

SmallString& SmallString::assign(const char* s, size_type n) {
  if (is_shared()) {
    // `s` may point into the viewed text: copy it before letting go.
    SmallString own(s, n);
    swap(own);
    return *this;
  }
  if (n <= capacity()) {
    // `s` may point into this string; an empty view may carry no pointer.
    if (n) std::memmove(owned_data(), s, n);
    set_size(n);
    return *this;
  }
  if (s >= data() && s < data() + size()) {
    const std::string copy(s, n);
    return assign(copy.data(), copy.size());
  }
  grow(n, 0, false);
  std::memcpy(heap_ptr(), s, n);
  set_size(n);
  return *this;
}

SmallString& SmallString::assign(size_type n, char c) {
  if (is_shared()) clear();
  grow(n, 0, false);
  std::memset(owned_data(), c, n);
  set_size(n);
  return *this;
}

SmallString& SmallString::append(const char* s, size_type n) {
  if (n == 0) return *this;
  if (is_shared()) {
    SmallString own;
    own.reserve(size() + n);
    own.append(data(), size());
    own.append(s, n);  // `s` may point into the viewed text, still held here
    swap(own);
    return *this;
  }
  const size_type old = size();
  if (old + n > capacity()) {
    if (s >= data() && s < data() + old) {
      // Growing would free or overwrite the bytes `s` points at, as when a string is appended to
      // itself, so they are saved first.
      const std::string copy(s, n);
      return append(copy.data(), copy.size());
    }
    grow(old + n, old, true);
  }
  if (n) std::memmove(owned_data() + old, s, n);
  set_size(old + n);
  return *this;
}

SmallString& SmallString::append(size_type n, char c) {
  unshare();
  const size_type old = size();
  grow(old + n, old, true);
  std::memset(owned_data() + old, c, n);
  set_size(old + n);
  return *this;
}

// Gives up the heap block or the view as well as the text, so the capacity is 15 afterwards.
void SmallString::clear() noexcept {
  release();
  set_inline_size(0);
}

void SmallString::reserve(size_type n) {
  unshare();
  grow(n, size(), true);
}

void SmallString::resize(size_type n, char c) {
  const size_type old = size();
  if (n <= old) {
    // A view is only narrowed here, without a copy, and keeps its whole SharedText alive.
    set_size(n);
    return;
  }
  append(n - old, c);
}

SmallString& SmallString::insert(size_type pos, std::string_view s) {
  // Editing a std::string copy lets `s` point into this string, and a `pos` past the end throws
  // before anything here has changed. erase and replace work the same way.
  std::string t(view());
  t.insert(pos, s);
  return assign(t.data(), t.size());
}

SmallString& SmallString::erase(size_type pos, size_type n) {
  std::string t(view());
  t.erase(pos, n);
  return assign(t.data(), t.size());
}

SmallString& SmallString::replace(size_type pos, size_type n, std::string_view s) {
  std::string t(view());
  t.replace(pos, n, s);
  return assign(t.data(), t.size());
}

std::ostream& operator<<(std::ostream& os, const SmallString& s) { return os << s.view(); }

}  // namespace svgscene
