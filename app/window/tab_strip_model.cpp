/*
 * Calculates what a tab strip needs from its items, without keeping any state. Merging and sorting
 * give the tabs their order, the signature tells a caller whether a new list differs from the one
 * it has, and the layout turns items, size and scroll into rectangles and label texts. Text widths
 * come from the measure function passed in, which must therefore match the fonts used for drawing.
 * The layout shortens a title when no detail text fits beside it.
 */
#include "app/window/tab_strip_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <unordered_map>

#include "gfx/shaper.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Composed characters as byte ranges; code points when the text cannot be
// segmented.
std::vector<std::string_view> tab_title_characters(std::string_view text) {
  std::vector<std::size_t> starts{0};
  if (auto g = gfx::grapheme_starts_utf8(text)) {
    starts.insert(starts.end(), g->begin(), g->end());
  } else {
    for (std::size_t i = 1; i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
    // The pieces are views into text and last no longer than it does.
    out.push_back(text.substr(starts[k], end - starts[k]));
  }
  return out;
}

std::string join_characters(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += chars[i];
  return s;
}

std::string seconds_text(double v) {
  // "%.0f": rounded to a whole number, ties to even like printf.
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  // The largest double has 309 digits before the point, so any finite value fits.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::nearbyint(v), std::chars_format::fixed, 0);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace

// The control bytes keep neighbouring fields apart, so "ab" and "c" differ from "a" and "bc". The
// strip ignores a list whose signature is unchanged, so a new field that affects the drawing must
// be added here. A missing file time and a time of 0 read the same.
std::string norv_tab_signature(const std::vector<NorvDocumentTabItem>& items) {
  std::string s;
  for (const NorvDocumentTabItem& it : items) {
    s += it.identifier;
    s += '\x01';
    s += it.title;
    s += '\x01';
    for (std::size_t i = 0; i < it.detailSteps.size(); ++i) {
      if (i) s += '\x03';
      s += it.detailSteps[i];
    }
    s += '\x01';
    s += it.edited ? '1' : '0';
    s += it.selected ? '1' : '0';
    s += '\x02';
    s += it.filePath.value_or(std::string());
    s += '\x01';
    s += it.fileModified ? seconds_text(*it.fileModified) : std::string("0");
    s += '\x02';
  }
  return s;
}

std::vector<NorvDocumentTabItem> norv_sort_tab_items(std::vector<NorvDocumentTabItem> items,
                                                     const std::vector<std::string>& order) {
  if (items.size() < 2) return items;
  std::unordered_map<std::string, std::size_t> rank;
  // emplace keeps the first position if an identifier occurs twice.
  for (std::size_t i = 0; i < order.size(); ++i) rank.emplace(order[i], i);
  auto rank_of = [&](const NorvDocumentTabItem& it) {
    auto f = rank.find(it.identifier);
    // Unknown tabs share the rank after the last, and the stable sort leaves them in the order
    // they came. Order 3, 1 with items 1, 2, 3 gives 3, 1, 2.
    return f == rank.end() ? order.size() : f->second;
  };
  std::stable_sort(items.begin(), items.end(),
                   [&](const NorvDocumentTabItem& a, const NorvDocumentTabItem& b) { return rank_of(a) < rank_of(b); });
  return items;
}

// Drops identifiers that have no item, then appends new ones in item order: 5, 3, 9 with items 3,
// 4, 5 becomes 5, 3, 4. It returns false and leaves order alone when nothing changed, so that
// callers need not tell anyone.
bool norv_merge_tab_order(std::vector<std::string>& order, const std::vector<NorvDocumentTabItem>& items) {
  std::set<std::string> present;
  for (const NorvDocumentTabItem& it : items) present.insert(it.identifier);
  std::vector<std::string> next;
  std::set<std::string> taken;
  for (const std::string& id : order)
    if (present.count(id) && taken.insert(id).second) next.push_back(id);
  for (const NorvDocumentTabItem& it : items)
    if (taken.insert(it.identifier).second) next.push_back(it.identifier);
  if (next == order) return false;
  order = std::move(next);
  return true;
}

std::string norv_shorten_tab_title(std::string_view title, double width, NorvTabFont font,
                                   const NorvTabMeasure& measure) {
  if (title.empty() || measure(title, font) <= width) return std::string(title);
  const std::vector<std::string_view> chars = tab_title_characters(title);
  const std::size_t k = chars.size();
  if (k == 0) return std::string(kEllipsis);
  // The shortest form, returned even when it is wider than the space.
  const std::string fallback = std::string(chars[0]) + std::string(kEllipsis);
  if (width <= 0 || k < 3) return fallback;
  // Characters are dropped from the middle, with the head kept longer than the tail. Ten
  // characters are tried as 9+0, 7+1, 5+2, 4+2, 3+2, 3+1, 2+1 and 2+0, then the fallback is used.
  std::size_t head = k, tail = 0;
  for (;;) {
    if (head > tail + 1) {
      --head;
    } else if (tail == 0) {
      return fallback;
    } else {
      --tail;
    }
    std::string candidate = join_characters(chars, 0, head) + std::string(kEllipsis) + join_characters(chars, k - tail, k);
    if (measure(candidate, font) <= width) return candidate;
    if (head > tail + 4) {
      --head;
      ++tail;
    }
    if (head + tail <= 2) return fallback;
  }
}

NorvTabLayout norv_tab_layout(const std::vector<NorvDocumentTabItem>& items, const NorvTabLayoutInput& in,
                              const NorvTabMeasure& measure) {
  NorvTabLayout out;
  const double W = std::isfinite(in.width) ? in.width : 0;
  const double H = std::max(in.height - 2, 0.0);
  const std::size_t n = items.size();
  // At least one minimum tab width, however narrow the strip is.
  const double A = std::max(W - 12, kNorvTabMinWidth);
  auto font_of = [](const NorvDocumentTabItem& it) { return it.selected ? NorvTabFont::selectedLabel : NorvTabFont::label; };
  auto first_detail = [](const NorvDocumentTabItem& it) -> std::string_view {
    return it.detailSteps.empty() ? std::string_view() : std::string_view(it.detailSteps.front());
  };

  std::vector<double> widths(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = measure(items[i].title, font_of(items[i]));
    const std::string_view d0 = first_detail(items[i]);
    const double d = d0.empty() ? 0 : 6 + measure(d0, NorvTabFont::detail);
    // 73 is what a tab with a thumbnail spends outside its label: 31 on the left and 42 on the
    // right. A title of 50 without details asks for 123, before the limits apply.
    widths[i] = std::clamp(std::ceil(t + 73 + d), kNorvTabMinWidth, kNorvTabMaxWidth);
    sum += widths[i] + kNorvTabGap;
  }
  if (sum > A && n > 0) {
    // An equal share for each tab after the gaps. It acts as a cap, so tabs that need less keep
    // their own width.
    const double u = std::floor((A - kNorvTabGap * static_cast<double>(n)) / static_cast<double>(n));
    if (u >= kNorvTabMinWidth) {
      for (double& w : widths) w = std::min(w, u);
    } else {
      for (double& w : widths) w = std::min(w, kNorvTabMinWidth);
      // Even equal shares would be too narrow, so the tabs stop at the minimum width and the strip
      // scrolls.
      out.overflow = true;
    }
    sum = 0;
    for (double w : widths) sum += w + kNorvTabGap;
  }
  out.maxScroll = out.overflow && sum > A ? sum - A : 0;
  double scroll = std::isfinite(in.scroll) ? std::clamp(in.scroll, 0.0, out.maxScroll) : 0;
  if (out.overflow && in.revealSelected && !in.dragging) {
    double left = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (items[i].selected) {
        if (left < scroll)
          scroll = left;
        else if (left + widths[i] > A + scroll)
          scroll = left + widths[i] - A;
        scroll = std::clamp(scroll, 0.0, out.maxScroll);
        break;
      }
      left += widths[i] + kNorvTabGap;
    }
  }
  out.scroll = scroll;

  // The tabs start at y = 2, so this is their middle, on which the thumbnail, button and mark are
  // centred.
  const double m = H / 2 + 2;
  double x = 6 - scroll;
  out.geom.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const NorvDocumentTabItem& it = items[i];
    const double w = widths[i];
    NorvTabGeom g;
    g.tab = {x, 2, w, H};
    const bool thumb = w >= kNorvTabThumbnailMinWidth;
    if (thumb) g.thumbnail = {x + 9, m - 8, 16, 16};
    g.close = {x + w - 23, m - 8, 16, 16};
    g.mark = {x + w - 36, m - 3.5, 7, 7};
    // Without a thumbnail the label moves left into its place.
    const double lx = x + (thumb ? 31 : 9);
    g.label = {lx, 2, std::max(x + w - 42 - lx, 0.0), H};

    const std::string& shown = it.title.empty() ? in.untitled : it.title;
    const NorvTabFont f = font_of(it);
    const double T = measure(shown, f);
    bool placed = false;
    for (const std::string& step : it.detailSteps) {
      if (step.empty()) continue;
      const double V = measure(step, NorvTabFont::detail);
      // The steps run from most to least detailed, so the first that fits shows the most. A title
      // of 50 and a step of 40 need 96 points with the gap.
      if (T + 6 + V <= g.label.w) {
        g.labelText = shown;
        g.label.w = T + 1;
        g.detail = step;
        g.detailRect = {lx + T + 6, g.tab.y, V, g.tab.h};
        placed = true;
        break;
      }
    }
    // Without a detail text the title has the whole label, and is returned unshortened if it fits.
    if (!placed) g.labelText = norv_shorten_tab_title(shown, g.label.w, f, measure);
    g.labelTruncated = g.labelText != shown;
    out.geom.push_back(std::move(g));
    x += w + kNorvTabGap;
  }
  // Tabs may reach past this edge: hit testing stops here, and the right scroll zone of a drag is
  // measured from it.
  out.tabsRight = std::max(W - 4, 0.0);
  return out;
}
