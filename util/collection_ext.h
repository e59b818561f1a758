#pragma once
// Bounds-checked element access that answers none instead of failing.
#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>

template <class C>
auto xsafe(const C& c, std::ptrdiff_t index) -> std::optional<std::remove_cvref_t<decltype(*std::begin(c))>> {
  if (index < 0 || static_cast<std::size_t>(index) >= std::size(c)) return std::nullopt;
  return *std::next(std::begin(c), index);
}
