/*
 * Keeps one strip's hover, press, drag, settle and menu state over a layout that is computed on
 * demand. Whatever alters the geometry calls invalidate(), and the next layout() rebuilds it. A
 * press on a tab's body becomes a drag once the pointer has moved far enough, and a drop within
 * reach commits the new order and may start the settle animation. The order itself belongs to the
 * group: setItems() merges documents into it, a committed drop replaces it, and the other strips
 * then sort themselves again.
 */
#include "app/window/tab_strip.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Right and bottom edges are outside, so two rectangles that touch never both claim a point.
bool tab_rect_contains(const NorvTabRect& r, NorvTabPoint p) {
  return !r.empty() && p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

std::vector<std::string> tab_identifiers(const std::vector<NorvDocumentTabItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const NorvDocumentTabItem& it : items) ids.push_back(it.identifier);
  return ids;
}

}  // namespace

NorvTabStripGroup& NorvTabStripGroup::shared() {
  static NorvTabStripGroup group;
  return group;
}

// The source is not told, because it already shows the new order or sorts by it right after this
// call.
void NorvTabStripGroup::replace_order(std::vector<std::string> order, NorvTabStrip* source) {
  order_ = std::move(order);
  const std::vector<NorvTabStrip*> strips = strips_;  // a strip may change the list while told
  // Each strip is looked up in the live list before it is called, since an earlier one's change
  // handler may have destroyed it. The lookup compares addresses and does not touch the strip.
  for (NorvTabStrip* s : strips)
    if (s != source && std::find(strips_.begin(), strips_.end(), s) != strips_.end()) s->tabOrderChangedElsewhere();
}

NorvTabStrip::NorvTabStrip(NorvTabMeasure measure, NorvTabStripGroup& group, std::shared_ptr<kb::Clock> clock)
    : measure_(std::move(measure)), group_(group), clock_(clock ? std::move(clock) : kb::Clock::system()) {
  // The group holds the bare address until the destructor removes it, so the group must outlive
  // the strip.
  group_.strips_.push_back(this);
}

NorvTabStrip::~NorvTabStrip() { group_.strips_.erase(std::remove(group_.strips_.begin(), group_.strips_.end(), this), group_.strips_.end()); }

double NorvTabStrip::now() const {
  return std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
}

void NorvTabStrip::setSize(double width, double height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  invalidate();
  changed();
}

// The reference is to one member that is refilled in place: after invalidate() and another call, a
// reference taken earlier shows the new geometry.
const NorvTabLayout& NorvTabStrip::layout() {
  if (!layoutValid_) {
    NorvTabLayoutInput in;
    in.width = width_;
    in.height = height_;
    in.scroll = scroll_;
    in.revealSelected = revealSelected_;
    in.dragging = dragging_;
    layout_ = norv_tab_layout(items_, in, measure_);
    // The layout clamps the scroll and may move it to reveal the selected tab. Storing it back
    // keeps later wheel and drag steps starting from what is shown.
    scroll_ = layout_.scroll;
    // Revealing happens once, so that the user can then scroll away from the selected tab. A
    // request made during a drag stays pending until the drag is over.
    if (!dragging_) revealSelected_ = false;
    layoutValid_ = true;
  }
  return layout_;
}

// ---------------------------------------------------------------------------
// Items and the shared order
// ---------------------------------------------------------------------------

void NorvTabStrip::setItems(std::vector<NorvDocumentTabItem> items) {
  if (dragging_) {
    std::vector<std::string> now = tab_identifiers(items_), next = tab_identifiers(items);
    if (std::set<std::string>(now.begin(), now.end()) == std::set<std::string>(next.begin(), next.end())) {
      // The same documents: keep the order on screen while the drag runs.
      auto sorted = norv_sort_tab_items(std::move(items), now);
      // The order is unchanged, so dragIdx_ still names the lifted tab after the items are
      // replaced.
      if (norv_tab_signature(sorted) != signature_) adopt(std::move(sorted));
      return;
    }
    // Documents came or went, so the drag's index and saved order no longer fit the list. The drag
    // is cancelled before the new items go in.
    endDrag(false);
  }
  // Merged in a copy, so the group's order changes through replace_order() and the other strips
  // hear of it.
  std::vector<std::string> order = group_.order_;
  if (norv_merge_tab_order(order, items)) group_.replace_order(std::move(order), this);
  auto sorted = norv_sort_tab_items(std::move(items), group_.order_);
  // An equal signature skips adopt(), which would otherwise stop a settle and scroll back to the
  // selected tab on each refresh.
  if (norv_tab_signature(sorted) != signature_) adopt(std::move(sorted));
}

void NorvTabStrip::tabOrderChangedElsewhere() {
  // A strip in the middle of a drag keeps its own order on screen.
  if (dragging_ || items_.empty()) return;
  auto sorted = norv_sort_tab_items(items_, group_.order_);
  if (norv_tab_signature(sorted) != signature_) adopt(std::move(sorted));
}

void NorvTabStrip::adopt(std::vector<NorvDocumentTabItem> items) {
  // The settle index refers to the old list, so the animation must end before the items are
  // replaced.
  cancelSettle();
  signature_ = norv_tab_signature(items);
  items_ = std::move(items);
  invalidate();
  revealSelected_ = true;
  // A press made on the old list must not lift whichever tab now has that index.
  pressCanDrag_ = false;
  const int n = static_cast<int>(items_.size());
  if (hover_ >= n) {
    hover_ = -1;
    hoverClose_ = false;
  }
  if (menuTab_ >= n) menuTab_ = -1;
  changed();
}

// ---------------------------------------------------------------------------
// Pointer
// ---------------------------------------------------------------------------

NorvTabStrip::Hit NorvTabStrip::hitAt(NorvTabPoint p, int* index) {
  const NorvTabLayout& l = layout();
  for (std::size_t i = 0; i < l.geom.size(); ++i) {
    const NorvTabGeom& g = l.geom[i];
    // Tabs run from left to right, so the ones after this start beyond the edge as well and cannot
    // be hit.
    if (g.tab.x > l.tabsRight) break;
    if (!tab_rect_contains(g.tab, p)) continue;
    if (index) *index = static_cast<int>(i);
    // The close button counts on the hovered tab alone. Callers must bring the hover up to date
    // first, as mouseDown() does, or a press on the button would be taken for the body.
    return static_cast<int>(i) == hover_ && tab_rect_contains(g.close, p) ? Hit::close : Hit::body;
  }
  if (index) *index = -1;
  return Hit::none;
}

int NorvTabStrip::tabIndexAt(NorvTabPoint p) {
  int i = -1;
  hitAt(p, &i);
  return i;
}

void NorvTabStrip::updateHover(NorvTabPoint p) {
  const int i = tabIndexAt(p);
  // Tests the rectangle itself, because hitAt() would still judge the button by the old hover_.
  const bool close = i >= 0 && tab_rect_contains(layout().geom[static_cast<std::size_t>(i)].close, p);
  if (i == hover_ && close == hoverClose_) return;
  hover_ = i;
  hoverClose_ = close;
  syncToolTip();
  changed();
}

void NorvTabStrip::syncToolTip() {
  std::string text;
  if (hover_ >= 0 && hover_ < static_cast<int>(items_.size())) {
    const NorvDocumentTabItem& it = items_[static_cast<std::size_t>(hover_)];
    text = it.title;
    if (!it.detailSteps.empty() && !it.detailSteps.front().empty()) text += " " + it.detailSteps.front();
  }
  toolTip_ = std::move(text);
}

void NorvTabStrip::mouseMoved(NorvTabPoint p) { updateHover(p); }

void NorvTabStrip::mouseExited() {
  // The pointer may leave the strip during a drag, and the hover stays with the lifted tab.
  if (dragging_) return;
  if (hover_ == -1 && !hoverClose_) return;
  hover_ = -1;
  hoverClose_ = false;
  syncToolTip();
  changed();
}

void NorvTabStrip::mouseDown(NorvTabPoint p) {
  updateHover(p);
  int i = -1;
  const Hit h = hitAt(p, &i);
  pressTab_ = h == Hit::none ? -1 : i;
  pressClose_ = h == Hit::close;
  pressCanDrag_ = false;
  cancelSettle();
  if (h == Hit::body && validIndex(i)) {
    pressCanDrag_ = true;
    pressPoint_ = p;
    // Where in the tab it was grabbed. With the tab at 100 and the press at 130 this is 30, so
    // moving the pointer to 180 puts the tab's left edge at 150.
    grabDX_ = p.x - layout().geom[static_cast<std::size_t>(i)].tab.x;
  }
}

void NorvTabStrip::mouseDragged(NorvTabPoint p) {
  if (!dragging_) {
    if (!pressCanDrag_) return updateHover(p);
    // Either axis is enough: a move of 3 by 3 points is still a click, 4 points in one direction
    // start a drag.
    if (std::fabs(p.x - pressPoint_.x) < kDragStart && std::fabs(p.y - pressPoint_.y) < kDragStart) return;
    beginDrag();
  }
  if (dragging_) dragTo(p);
}

void NorvTabStrip::mouseUp(NorvTabPoint p) {
  if (dragging_) {
    // Only the height decides: a release up to 26 points above or below the strip keeps the new
    // order, further away it cancels.
    endDrag(p.y >= -kDropMargin && p.y <= height_ + kDropMargin);
    pressTab_ = -1;
    pressClose_ = false;
    pressCanDrag_ = false;
    updateHover(p);
    return;
  }
  pressCanDrag_ = false;
  int i = -1;
  const Hit h = hitAt(p, &i);
  const int pressed = pressTab_;
  const bool onClose = pressClose_;
  // The press is cleared before the delegate is called, so a handler that calls back into the
  // strip finds none pending.
  pressTab_ = -1;
  pressClose_ = false;
  // The release must land on the tab that was pressed.
  if (pressed < 0 || pressed != i || i >= static_cast<int>(items_.size()) || !delegate) return;
  // Copied, because the delegate may replace the items while it still uses the identifier.
  const std::string id = items_[static_cast<std::size_t>(i)].identifier;
  if (onClose) {
    // Sliding off the button before releasing does nothing, not even a selection.
    if (h == Hit::close) delegate->tabBarDidClose(*this, id);
  } else {
    delegate->tabBarDidSelect(*this, id);
  }
}

void NorvTabStrip::middleClick(NorvTabPoint p) {
  const int i = tabIndexAt(p);
  if (i >= 0 && i < static_cast<int>(items_.size()) && delegate)
    delegate->tabBarDidClose(*this, items_[static_cast<std::size_t>(i)].identifier);
}

bool NorvTabStrip::scrollWheel(double dx, double dy, bool precise, NorvTabPoint p) {
  const NorvTabLayout& l = layout();
  if (!l.overflow || !(l.maxScroll > 0)) return false;
  // Horizontal movement wins, and the vertical one serves when there is next to none.
  double delta = std::fabs(dx) >= 0.01 ? dx : dy;
  // Coarse wheel steps count ten points each: a dy of 3 takes the scroll from 50 to 20.
  if (!precise) delta *= 10;
  const double next = std::clamp(scroll_ - delta, 0.0, l.maxScroll);
  if (next != scroll_) {
    scroll_ = next;
    invalidate();
    // The tabs moved under a resting pointer, so another one may be hovered now.
    if (!dragging_) updateHover(p);
    changed();
  }
  // Taken even at either end of the range, so the event does not go on to scroll something else.
  return true;
}

bool NorvTabStrip::escapePressed() {
  if (!dragging_) return false;
  endDrag(false);
  return true;
}

// ---------------------------------------------------------------------------
// Dragging
// ---------------------------------------------------------------------------

void NorvTabStrip::beginDrag() {
  if (!validIndex(pressTab_)) {
    pressCanDrag_ = false;
    return;
  }
  cancelSettle();
  dragging_ = true;
  dragIdx_ = pressTab_;
  // Read before invalidate(), so the lifted tab starts exactly where it was shown.
  dragX_ = layout().geom[static_cast<std::size_t>(dragIdx_)].tab.x;
  // The order that a cancelled drag sorts the items back to.
  dragUndo_ = tab_identifiers(items_);
  hover_ = dragIdx_;
  hoverClose_ = false;
  toolTip_.clear();
  invalidate();  // no scrolling by itself while dragging
}

void NorvTabStrip::dragTo(NorvTabPoint p) {
  if (!validIndex(dragIdx_)) return endDrag(false);
  {
    const NorvTabLayout& l = layout();
    if (l.overflow && l.maxScroll > 0) {
      double delta = 0;
      // Near an edge the strip scrolls by how deep the pointer is in the zone, at most 26 points
      // per drag event. At x = 20 that is 12 points to the left.
      if (p.x < 32)
        delta = -std::min(32 - p.x, 26.0);
      else if (p.x > l.tabsRight - 26)
        delta = std::min(p.x - (l.tabsRight - 26), 26.0);
      if (delta != 0) {
        const double next = std::clamp(scroll_ + delta, 0.0, l.maxScroll);
        if (next != scroll_) {
          scroll_ = next;
          invalidate();
        }
      }
    }
  }
  const std::vector<NorvTabGeom>& g = layout().geom;
  const double w = g[static_cast<std::size_t>(dragIdx_)].tab.w;
  double minX = g.front().tab.x, maxR = g.front().tab.x;
  for (const NorvTabGeom& t : g) {
    minX = std::min(minX, t.tab.x);
    maxR = std::max(maxR, t.tab.x + t.tab.w);
  }
  // Keeps the whole tab between the first tab's left edge and the last one's right edge. With
  // edges at 6 and 306 and a width of 100, dragX_ stays within 6 to 206. The inner maximum keeps
  // the upper limit from falling below the lower.
  dragX_ = std::min(std::max(minX, maxR - w), std::max(p.x - grabDX_, minX));
  const double centre = dragX_ + w / 2;
  // A tab moves once its middle reaches its neighbour's. Reaching (not
  // passing) counts: the lifted tab stops at the strip's ends, where its
  // middle can only meet the end tab's, so it could never take the first or
  // last place otherwise.
  for (std::size_t guard = 0; guard <= items_.size(); ++guard) {
    // Read anew in each round, since each move lays the strip out again. One fast drag event can
    // thus carry the tab past several neighbours, and the guard bounds the number of rounds.
    const std::vector<NorvTabGeom>& now = layout().geom;
    const auto i = static_cast<std::size_t>(dragIdx_);
    if (i > 0 && centre <= now[i - 1].tab.x + now[i - 1].tab.w / 2) {
      moveDraggedTo(dragIdx_ - 1);
    } else if (i + 1 < now.size() && centre >= now[i + 1].tab.x + now[i + 1].tab.w / 2) {
      moveDraggedTo(dragIdx_ + 1);
    } else {
      break;
    }
  }
  changed();
}

void NorvTabStrip::moveDraggedTo(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size()) || index == dragIdx_) return;
  NorvDocumentTabItem moving = std::move(items_[static_cast<std::size_t>(dragIdx_)]);
  items_.erase(items_.begin() + dragIdx_);
  // The tab was taken out first, so index is its final place: moving A to 1 in A B C gives B A C.
  items_.insert(items_.begin() + index, std::move(moving));
  // Must follow the new order, because setItems() compares against it during the drag.
  signature_ = norv_tab_signature(items_);
  dragIdx_ = index;
  hover_ = index;
  invalidate();
  layout();
}

void NorvTabStrip::endDrag(bool commit) {
  if (!dragging_) return;
  const int dropped = dragIdx_;
  // Cleared before the layout and the order are touched: a layout made while dragging would not
  // reveal the selected tab.
  dragging_ = false;
  dragIdx_ = -1;
  invalidate();
  if (commit) {
    std::vector<std::string> ids = tab_identifiers(items_);
    // A tab dropped back in its old place leaves the other strips undisturbed.
    if (ids != group_.order_) group_.replace_order(std::move(ids), this);
    startSettleAt(dropped);
  } else {
    adopt(norv_sort_tab_items(items_, dragUndo_));
    // Withdraws the reveal that adopt() asked for, so cancelling leaves the scroll position alone.
    revealSelected_ = false;
  }
  dragUndo_.clear();
  changed();
}

// ---------------------------------------------------------------------------
// Settling
// ---------------------------------------------------------------------------

void NorvTabStrip::startSettleAt(int index) {
  cancelSettle();
  if (!validIndex(index)) return;
  const double to = layout().geom[static_cast<std::size_t>(index)].tab.x;
  // Less than half a point from its place, the tab needs no animation.
  if (std::fabs(to - dragX_) < 0.5) return;
  settling_ = true;
  settleIdx_ = index;
  settleFrom_ = dragX_;
  settleTo_ = to;
  settleT0_ = now();
}

void NorvTabStrip::stepSettle() {
  if (!settling_) return cancelSettle();
  const double t = (now() - settleT0_) / kSettleSeconds;
  if (t >= 1) {
    cancelSettle();
    changed();
    return;
  }
  // Fast at first, then slowing. Halfway through the time t is 0.5 and e is 0.875, so a tab going
  // from 100 to 200 is already at 187.5.
  const double e = 1 - (1 - t) * (1 - t) * (1 - t);
  dragX_ = settleFrom_ + (settleTo_ - settleFrom_) * e;
  changed();
}

void NorvTabStrip::cancelSettle() {
  const bool was = settling_;
  settling_ = false;
  settleIdx_ = -1;
  // Reports a change only if an animation was running, so it can be called freely on a press or
  // before a new settle.
  if (was) changed();
}

// ---------------------------------------------------------------------------
// Context menu
// ---------------------------------------------------------------------------

std::vector<NorvTabStrip::MenuEntry> NorvTabStrip::contextMenu(NorvTabPoint p) {
  pressCanDrag_ = false;
  // The old order comes back before the hit test, so the menu refers to the tab that ends up under
  // the pointer.
  if (dragging_) endDrag(false);
  int tab = tabIndexAt(p);
  if (tab >= static_cast<int>(items_.size())) tab = -1;
  std::string id;
  std::optional<std::string> file;
  if (tab >= 0) {
    id = items_[static_cast<std::size_t>(tab)].identifier;
    if (delegate) file = delegate->tabBarFileForIdentifier(*this, id);
  }
  // The clicked tab, or the selected one when the click is beside the tabs, goes last in all. For
  // A B C with B clicked, others is A C and all is A C B. With no tab clicked and A selected, all
  // is B C A.
  std::vector<std::string> others, all;
  std::string last;
  bool haveLast = false;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::string& x = items_[i].identifier;
    if (tab >= 0 && static_cast<int>(i) == tab) {
      last = x;
      haveLast = true;
      continue;
    }
    if (tab >= 0) others.push_back(x);
    if (tab < 0 && !haveLast && items_[i].selected) {
      last = x;
      haveLast = true;
      continue;
    }
    all.push_back(x);
  }
  if (haveLast) all.push_back(last);
  menuTab_ = tab;
  changed();

  // The identifiers are copied into the entries, so closing goes on by document even if the items
  // change meanwhile. The entries also hold this strip's address and must not be run after it is
  // gone.
  auto closeAll = [this](const std::vector<std::string>& ids) {
    for (const std::string& x : ids)
      if (!x.empty() && delegate) delegate->tabBarDidClose(*this, x);
  };
  std::vector<MenuEntry> menu;
  menu.push_back({"Close", tab >= 0, [this, id] {
                    if (!id.empty() && delegate) delegate->tabBarDidClose(*this, id);
                  }});
  menu.push_back({"Close Others", tab >= 0 && !others.empty(), [closeAll, others] { closeAll(others); }});
  menu.push_back({"Close All", !all.empty(), [closeAll, all] { closeAll(all); }});
  menu.push_back({});
  menu.push_back({"New Document\xE2\x80\xA6", delegate && delegate->tabBarCanRequestNewDocument(), [this] {
                    if (delegate) delegate->tabBarDidRequestNewDocument(*this);
                  }});
  menu.push_back({"Open Document\xE2\x80\xA6", true, [this] {
                    if (delegate) delegate->tabBarDidRequestOpenDocument(*this);
                  }});
  // The path was asked for when the menu opened, and the entry reveals that same path.
  if (file) {
    menu.push_back({});
    menu.push_back({"Show in File Manager", true, [this, f = *file] {
                      if (delegate) delegate->tabBarReveal(*this, f);
                    }});
  }
  return menu;
}

void NorvTabStrip::menuClosed() {
  if (menuTab_ == -1) return;
  menuTab_ = -1;
  changed();
}
