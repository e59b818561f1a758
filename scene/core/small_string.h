#pragma once
// SmallString: the string type of the document tree's records.
//
// A document holds several strings per element and per attribute (names,
// values, the blanks before an attribute, end tags), most of them a few bytes
// long. std::string spends 32 bytes on each; SmallString spends 16 and keeps
// up to 15 bytes inline. A longer text either lives in one exact allocation
// of its own (grown by doubling once appended to) or, when it was read from
// a file and not changed since, is a view into that file's text (SharedText),
// which stays alive while any string views it. So a tree of a few hundred
// thousand records costs its file's text once plus its records.
//
// It reads like a std::string: it converts to std::string_view (and, by a
// copy, to std::string), compares with any text, and offers the members the
// tree's users call. A viewed text is not followed by a NUL: take a
// std::string where a C string is needed.
#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace svgscene {

// The text of a read file, shared by the strings that view it. Counted by
// reference: the last string (or holder) to let go frees it.
class SharedText {
 public:
  // A shared text holding `text` (moved, not copied), with one reference
  // owned by the caller.
  static SharedText* adopt(std::string&& text);
  void retain() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept;
  const char* data() const noexcept { return text_.data(); }
  std::size_t size() const noexcept { return text_.size(); }

 private:
  explicit SharedText(std::string&& text) : text_(std::move(text)) {}
  mutable std::atomic<std::size_t> refs_{1};
  std::string text_;
};

class SmallString {
 public:
  using value_type = char;
  using size_type = std::size_t;
  using iterator = const char*;
  using const_iterator = const char*;
  static constexpr size_type npos = std::string_view::npos;

  SmallString() noexcept { set_inline_size(0); }
  SmallString(std::string_view s) { init(s.data(), s.size()); }
  SmallString(const std::string& s) { init(s.data(), s.size()); }
  SmallString(const char* s) { init(s, std::strlen(s)); }
  SmallString(const char* s, size_type n) { init(s, n); }
  SmallString(size_type n, char c);
  SmallString(const SmallString& o) {
    if (o.is_shared()) {
      std::memcpy(raw_, o.raw_, sizeof raw_);
      shared_buf()->retain();
    } else {
      init(o.data(), o.size());
    }
  }
  SmallString(SmallString&& o) noexcept {
    std::memcpy(raw_, o.raw_, sizeof raw_);
    o.set_inline_size(0);
  }
  ~SmallString() { release(); }

  SmallString& operator=(const SmallString& o) { return assign(o); }
  SmallString& operator=(SmallString&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(raw_, o.raw_, sizeof raw_);
      o.set_inline_size(0);
    }
    return *this;
  }
  SmallString& operator=(std::string_view s) { return assign(s.data(), s.size()); }
  SmallString& operator=(const std::string& s) { return assign(s.data(), s.size()); }
  SmallString& operator=(const char* s) { return assign(s, std::strlen(s)); }
  SmallString& operator=(char c) { return assign(&c, 1); }

  // --- reading --------------------------------------------------------------
  const char* data() const noexcept {
    const auto t = tag();
    if (t <= kInline) return raw_;
    return t == kHeapTag ? heap_ptr() : shared_buf()->data() + shared_offset();
  }
  size_type size() const noexcept {
    const auto t = tag();
    if (t <= kInline) return kInline - t;
    return t == kHeapTag ? heap_size() : shared_size();
  }
  size_type length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  size_type capacity() const noexcept;
  // Whether the text is a view into a read file's text.
  bool is_shared() const noexcept { return tag() == kSharedTag; }

  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  const char* cbegin() const noexcept { return begin(); }
  const char* cend() const noexcept { return end(); }
  std::reverse_iterator<const char*> rbegin() const noexcept { return std::reverse_iterator<const char*>(end()); }
  std::reverse_iterator<const char*> rend() const noexcept { return std::reverse_iterator<const char*>(begin()); }

  char operator[](size_type i) const noexcept { return data()[i]; }
  char at(size_type i) const { return view().at(i); }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return std::string(data(), size()); }
  std::string str() const { return std::string(data(), size()); }

  std::string substr(size_type pos = 0, size_type n = npos) const { return std::string(view().substr(pos, n)); }
  size_type find(std::string_view s, size_type pos = 0) const noexcept { return view().find(s, pos); }
  size_type find(char c, size_type pos = 0) const noexcept { return view().find(c, pos); }
  size_type find(const char* s, size_type pos = 0) const { return view().find(s, pos); }
  size_type rfind(std::string_view s, size_type pos = npos) const noexcept { return view().rfind(s, pos); }
  size_type rfind(char c, size_type pos = npos) const noexcept { return view().rfind(c, pos); }
  size_type rfind(const char* s, size_type pos = npos) const { return view().rfind(s, pos); }
  size_type find_first_of(std::string_view s, size_type pos = 0) const noexcept { return view().find_first_of(s, pos); }
  size_type find_first_of(char c, size_type pos = 0) const noexcept { return view().find_first_of(c, pos); }
  size_type find_last_of(std::string_view s, size_type pos = npos) const noexcept { return view().find_last_of(s, pos); }
  size_type find_last_of(char c, size_type pos = npos) const noexcept { return view().find_last_of(c, pos); }
  size_type find_first_not_of(std::string_view s, size_type pos = 0) const noexcept {
    return view().find_first_not_of(s, pos);
  }
  size_type find_first_not_of(char c, size_type pos = 0) const noexcept { return view().find_first_not_of(c, pos); }
  size_type find_last_not_of(std::string_view s, size_type pos = npos) const noexcept {
    return view().find_last_not_of(s, pos);
  }
  size_type find_last_not_of(char c, size_type pos = npos) const noexcept { return view().find_last_not_of(c, pos); }
  int compare(std::string_view s) const noexcept { return view().compare(s); }
  int compare(size_type pos, size_type n, std::string_view s) const { return view().compare(pos, n, s); }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view s) const noexcept { return view().ends_with(s); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  bool contains(std::string_view s) const noexcept { return view().find(s) != npos; }
  bool contains(char c) const noexcept { return view().find(c) != npos; }

  // --- changing -------------------------------------------------------------
  // The `n` bytes at `offset` of `text`: a view when long enough to be worth
  // one, a copy otherwise (and for texts a view cannot address).
  SmallString& assign_shared(const SharedText& text, size_type offset, size_type n);
  SmallString& assign(const char* s, size_type n);
  SmallString& assign(std::string_view s) { return assign(s.data(), s.size()); }
  SmallString& assign(const SmallString& s);
  SmallString& assign(size_type n, char c);
  template <class It>
  SmallString& assign(It first, It last) {
    return assign(std::string(first, last));
  }
  SmallString& assign(const std::string& s) { return assign(s.data(), s.size()); }
  SmallString& append(const char* s, size_type n);
  SmallString& append(std::string_view s) { return append(s.data(), s.size()); }
  SmallString& append(const std::string& s) { return append(s.data(), s.size()); }
  SmallString& append(const SmallString& s) { return append(s.data(), s.size()); }
  SmallString& append(const char* s) { return append(s, std::strlen(s)); }
  SmallString& append(size_type n, char c);
  SmallString& append(std::string_view s, size_type pos, size_type n) { return append(s.substr(pos, n)); }
  SmallString& operator+=(std::string_view s) { return append(s.data(), s.size()); }
  SmallString& operator+=(const std::string& s) { return append(s.data(), s.size()); }
  SmallString& operator+=(const SmallString& s) { return append(s.data(), s.size()); }
  SmallString& operator+=(const char* s) { return append(s, std::strlen(s)); }
  SmallString& operator+=(char c) { return append(&c, 1); }
  void push_back(char c) { append(&c, 1); }
  void pop_back() { resize(size() - 1); }
  void clear() noexcept;
  void reserve(size_type n);
  void resize(size_type n, char c = '\0');
  void shrink_to_fit() {}
  SmallString& insert(size_type pos, std::string_view s);
  SmallString& insert(size_type pos, size_type n, char c) { return insert(pos, std::string(n, c)); }
  SmallString& erase(size_type pos = 0, size_type n = npos);
  SmallString& replace(size_type pos, size_type n, std::string_view s);
  void swap(SmallString& o) noexcept {
    char t[sizeof raw_];
    std::memcpy(t, raw_, sizeof raw_);
    std::memcpy(raw_, o.raw_, sizeof raw_);
    std::memcpy(o.raw_, t, sizeof raw_);
  }

  // --- comparing ------------------------------------------------------------
  friend bool operator==(const SmallString& a, const SmallString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SmallString& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const SmallString& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const SmallString& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend std::strong_ordering operator<=>(const SmallString& a, const SmallString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SmallString& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const SmallString& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SmallString& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  friend std::string operator+(const SmallString& a, std::string_view b) { return cat(a.view(), b); }
  friend std::string operator+(std::string_view a, const SmallString& b) { return cat(a, b.view()); }
  friend std::string operator+(const SmallString& a, const std::string& b) { return cat(a.view(), b); }
  friend std::string operator+(const std::string& a, const SmallString& b) { return cat(a, b.view()); }
  friend std::string operator+(const SmallString& a, const char* b) { return cat(a.view(), b); }
  friend std::string operator+(const char* a, const SmallString& b) { return cat(a, b.view()); }
  friend std::string operator+(const SmallString& a, const SmallString& b) { return cat(a.view(), b.view()); }
  friend std::string operator+(const SmallString& a, char b) { return cat(a.view(), std::string_view(&b, 1)); }
  friend std::string operator+(char a, const SmallString& b) { return cat(std::string_view(&a, 1), b.view()); }
  friend std::string operator+(std::string&& a, const SmallString& b) { return std::move(a.append(b.view())); }

  friend std::ostream& operator<<(std::ostream& os, const SmallString& s);

 private:
  static constexpr size_type kInline = 15;
  static constexpr unsigned char kHeapTag = 0x80;
  static constexpr unsigned char kSharedTag = 0x81;
  static constexpr size_type kMaxShared = (size_type{1} << 24) - 1;
  static std::string cat(std::string_view a, std::string_view b) {
    std::string r;
    r.reserve(a.size() + b.size());
    r.append(a);
    r.append(b);
    return r;
  }

  // Inline: bytes 0..14 hold the text and a NUL; byte 15 holds 15 - size (so
  // a 15-byte text ends in the NUL that byte 15 then is). Heap: a pointer,
  // the size (bytes 8..11), bytes 12..13 the capacity's exponent when grown
  // by doubling (0 when exact), byte 15 kHeapTag; the text ends in a NUL.
  // Shared: the SharedText's address, the offset into it (bytes 8..11), the
  // size (bytes 12..14, so at most kMaxShared), byte 15 kSharedTag.
  unsigned char tag() const noexcept { return static_cast<unsigned char>(raw_[15]); }
  bool is_heap() const noexcept { return tag() == kHeapTag; }
  size_type inline_size() const noexcept { return kInline - tag(); }
  void set_inline_size(size_type n) noexcept {
    raw_[n] = '\0';
    raw_[15] = static_cast<char>(kInline - n);
  }
  char* heap_ptr() const noexcept {
    char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  size_type heap_size() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, raw_ + 8, sizeof n);
    return n;
  }
  size_type heap_capacity() const noexcept;
  const SharedText* shared_buf() const noexcept {
    const SharedText* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  size_type shared_offset() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, raw_ + 8, sizeof n);
    return n;
  }
  size_type shared_size() const noexcept {
    return static_cast<unsigned char>(raw_[12]) | (static_cast<unsigned char>(raw_[13]) << 8) |
           (static_cast<size_type>(static_cast<unsigned char>(raw_[14])) << 16);
  }
  void set_shared_size(size_type n) noexcept {
    raw_[12] = static_cast<char>(n & 0xff);
    raw_[13] = static_cast<char>((n >> 8) & 0xff);
    raw_[14] = static_cast<char>((n >> 16) & 0xff);
  }
  // Turns a view into a text of its own (no-op otherwise).
  void unshare();
  // The bytes of a text of its own, for changing them.
  char* owned_data() noexcept { return is_heap() ? heap_ptr() : raw_; }
  void init(const char* s, size_type n);
  void release() noexcept;
  // Makes room for `n` bytes (plus the NUL), keeping the first `keep` bytes.
  void grow(size_type n, size_type keep, bool doubling);
  void set_size(size_type n) noexcept;
  void set_heap_size(size_type n) noexcept;  // is_heap() holds

  alignas(8) char raw_[16];
};

static_assert(sizeof(SmallString) == 16);

inline void swap(SmallString& a, SmallString& b) noexcept { a.swap(b); }

}  // namespace svgscene

template <>
struct std::hash<svgscene::SmallString> {
  std::size_t operator()(const svgscene::SmallString& s) const noexcept { return std::hash<std::string_view>()(s); }
};
