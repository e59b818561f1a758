/*
 * Gives windows without a photo a shared empty record, formats a photo's size, and numbers input
 * events. One counter hands out serials and is not reset; a second holds the serial in effect, and
 * end() zeroes only that one, so the next begin() still gets a new number.
 */
#include "docmanager/doc_state.h"

#include <atomic>
#include <charconv>
#include <cmath>

namespace docmanager {

const NorvDocState& NorvDocState::empty() {
  // Allocated once and not deleted, so references to it stay valid during static destruction.
  static const NorvDocState* state = new NorvDocState;
  return *state;
}

std::string NorvDocState::dimensionsText(const NorvDocState& state) {
  if (!state.isPhoto) return {};
  char ppi[64];
  const double dpi = state.dpi;
  std::to_chars_result r{};
  // The 1e15 bound keeps the integer cast in range; 72.0 prints as "72", 72.5 as "72.5".
  if (std::isfinite(dpi) && dpi == std::floor(dpi) && std::fabs(dpi) < 1e15)
    r = std::to_chars(ppi, ppi + sizeof ppi, static_cast<std::int64_t>(dpi));
  else
    r = std::to_chars(ppi, ppi + sizeof ppi, dpi, std::chars_format::fixed, 1);
  return std::to_string(state.cols) + " px \xC3\x97 " + std::to_string(state.rows) + " px (" +
         std::string(ppi, r.ptr) + " ppi)";
}

namespace {

std::atomic<std::uint64_t> g_last_event_serial{0};
std::atomic<std::uint64_t> g_current_event_serial{0};  // 0: none

}  // namespace

std::optional<std::uint64_t> NorvInputEvent::current() {
  const std::uint64_t s = g_current_event_serial.load(std::memory_order_relaxed);
  if (s == 0) return std::nullopt;
  return s;
}

std::uint64_t NorvInputEvent::begin() {
  const std::uint64_t s = g_last_event_serial.fetch_add(1, std::memory_order_relaxed) + 1;
  g_current_event_serial.store(s, std::memory_order_relaxed);
  return s;
}

void NorvInputEvent::end() { g_current_event_serial.store(0, std::memory_order_relaxed); }

}  // namespace docmanager
