/*
 * Runs or queues callbacks for the main thread and translates menu keys. A key is held as a string
 * whose first code point identifies it: key_equivalent_for_key_name builds that string from a name
 * and key_equivalent_text turns it into what is shown, so both must use the same code points.
 * "F12", for example, becomes U+F70F and is shown as "F12" again.
 */
#include "docmanager/command_routines.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace docmanager {

namespace {

// The first code point of UTF-8 text; 0 for empty or broken text.
char32_t first_code_point(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return c;
  // The lead byte tells how many continuation bytes follow; a stray continuation byte gives -1 and
  // so 0. For E2 86 A9 extra is 2, the mask 0x0F keeps 2, and the loop shifts in 6 and 0x29 to
  // reach U+21A9.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || s.size() < static_cast<std::size_t>(extra) + 1) return 0;
  char32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((b(static_cast<std::size_t>(i)) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(static_cast<std::size_t>(i)) & 0x3F);
  }
  return cp;
}

// Writes three bytes at most, so cp must stay below 0x10000; the largest value passed here is
// 0xF728.
std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The number of UTF-8 code points in s.
std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void perform_on_main(kb::MainQueue& queue, std::function<void()> fn) {
  if (!fn) return;
  if (queue.isMainThread()) return fn();
  queue.post(std::move(fn));
}

void reveal_in_file_viewer(kb::MainQueue& queue, std::string path, std::function<void(const std::string&)> viewer) {
  if (!viewer || path.empty()) return;
  // The closure owns path and viewer, because it runs after this call has returned.
  queue.post([path = std::move(path), viewer = std::move(viewer)] { viewer(path); });
}

std::string key_equivalent_text(std::string_view key) {
  const char32_t c = first_code_point(key);
  switch (c) {
    case 3:
    case 13:
      return "\xE2\x86\xA9";  // ↩
    case 8:
    case 127:
      return "\xE2\x8C\xAB";  // ⌫
    case 9:
      return "\xE2\x87\xA5";  // ⇥
    case 27:
      return "\xE2\x8E\x8B";  // ⎋
    case 32:
      return "Space";
    case 0xF700:
      return "\xE2\x86\x91";  // ↑
    case 0xF701:
      return "\xE2\x86\x93";  // ↓
    case 0xF702:
      return "\xE2\x86\x90";  // ←
    case 0xF703:
      return "\xE2\x86\x92";  // →
    case 0xF728:
      return "\xE2\x8C\xA6";  // ⌦
    default:
      break;
  }
  // 0xF70F - 0xF703 is 12, hence "F12".
  if (c >= 0xF704 && c <= 0xF726) return "F" + std::to_string(static_cast<std::uint32_t>(c - 0xF703));
  if (!key.empty() && code_points(key) == 1) {
    // Only ASCII is upper-cased: "z" shows as "Z", while "é" is returned unchanged.
    if (c < 0x80) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return std::string(key);
  }
  return std::string(key);
}

std::string key_equivalent_for_key_name(std::string_view name) {
  static constexpr std::pair<std::string_view, char32_t> kNames[] = {
      {"Return", 13},    {"Enter", 3},      {"Backspace", 8}, {"Tab", 9},        {"Esc", 27},
      {"Escape", 27},    {"Space", 32},     {"Up", 0xF700},   {"Down", 0xF701},  {"Left", 0xF702},
      {"Right", 0xF703}, {"Del", 0xF728},   {"Delete", 0xF728},
  };
  // Names match by exact case. "Del" and "Delete" both mean forward delete, unlike "Backspace".
  for (const auto& [n, cp] : kNames)
    if (n == name) return utf8_of(cp);
  if (name.size() >= 2 && name.front() == 'F') {
    int n = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The whole rest must be a number from 1 to 35, so "F36" and "F1x" come back unchanged. F35
    // gives 0xF726, the top of the range key_equivalent_text reads back.
    if (ec == std::errc() && end == name.data() + name.size() && n >= 1 && n <= 35)
      return utf8_of(static_cast<char32_t>(0xF703 + n));
  }
  return std::string(name);
}

}  // namespace docmanager
