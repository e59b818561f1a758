// Partial redraw of the frame's content raster for tool previews.
//
// A preview step of a tool (a gradient handle drag) changes a few objects
// of a document that may hold a hundred thousand. Re-recording and
// replaying the whole document for each step costs seconds on such a
// drawing; instead the preview tells the view the world boxes of what it
// changed, and the next frame redraws only their device bounds over the
// kept content raster, rendering the scene directly inside them. The
// result is the same pixels as a whole redraw (tests compare the two).
//
// The kept raster is trusted only while nothing else changed: the renderer
// counts the scene's change notifications, and any count other than the
// one the raster was drawn at (a commit, an undo, another window's edit),
// any dropped document picture outside a preview, a camera or display
// change, or a box that is not known sends the frame the whole way.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "canvas/chrome_paint.h"
#include "canvas/norv_skia_view.h"
#include "canvas/scene_queries.h"
#include "canvas/view_internal.h"
#include "scene/core/node.h"
#include "scene/core/non_rendering.h"
#include "scene/core/writer.h"
#include "scene/render/computed_style.h"
#include "scene/render/render_context.h"
#include "scene/render/scene_renderer.h"

namespace canvas {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

namespace {

// The anti-aliasing reach of drawing around a box, in device pixels.
constexpr double kPartialMargin = 2;

bool partial_text_mentions(std::string_view text, std::string_view ref) {
  return !text.empty() && text.find(ref) != std::string_view::npos;
}

// Whether an element's own attributes ask for something whose ink reaches
// past its stroked geometry (a filter, markers) or draws it elsewhere.
bool partial_reaches_beyond(const Node& n) {
  for (const char* name : {"filter", "marker-start", "marker-mid", "marker-end", "marker"})
    if (svgscene::find_attr(n, name)) return true;
  const auto& style = svgscene::get_attr(n, "style");
  return partial_text_mentions(style, "filter") || partial_text_mentions(style, "marker");
}

// Copies all of `from` into `to` with its top-left corner at (x, y); both
// are raster surfaces and the area lies inside `to`.
void copy_pixels_into(gfx::Surface& from, gfx::Surface& to, int x, int y) {
  const std::uint32_t* src = from.pixels();
  std::uint32_t* dst = to.pixels();
  const std::size_t srcRow = from.rowBytes() / 4, dstRow = to.rowBytes() / 4;
  const int w = std::min(from.width(), to.width() - x), h = std::min(from.height(), to.height() - y);
  if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
  for (int row = 0; row < h; ++row)
    std::memcpy(dst + static_cast<std::size_t>(row + y) * dstRow + static_cast<std::size_t>(x),
                src + static_cast<std::size_t>(row) * srcRow, static_cast<std::size_t>(w) * 4);
}

// A font size written as a plain number of user units ("14", "14px").
std::optional<double> plain_size(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (v.size() > 2 && v.substr(v.size() - 2) == "px") v.remove_suffix(2);
  double x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(x) || x < 0) return std::nullopt;
  return x;
}

// What an edited line's ink reach needs: a tspan at one plain x and y whose
// subtree neither moves, turns nor stretches glyphs and sets its sizes in
// plain numbers (style sheets and style declarations could set others).
textedit::DrawnText::Line drawn_line(const Node& child) {
  textedit::DrawnText::Line line;
  line.svg = svgscene::serialize_node(child);
  if (!child.is_element() || svgscene::local_name(child.name) != "tspan") return line;
  const std::optional<double> y = plain_size(svgscene::get_attr(child, "y"));
  if (!y || !plain_size(svgscene::get_attr(child, "x"))) return line;
  bool plain = true;
  double size = 0;
  svgscene::walk_preorder(child, [&](const Node& n, std::size_t) {
    if (!plain || !n.is_element()) return plain;
    for (const char* a : {"dx", "dy", "rotate", "transform", "textLength", "baseline-shift", "class", "style",
                          "filter", "font", "lengthAdjust", "dominant-baseline", "alignment-baseline", "writing-mode"})
      if (svgscene::find_attr(n, a)) plain = false;
    if (&n != &child && (svgscene::find_attr(n, "x") || svgscene::find_attr(n, "y"))) plain = false;
    if (const svgscene::Attr* fs = svgscene::find_attr(n, "font-size")) {
      const std::optional<double> v = plain_size(fs->value);
      if (v)
        size = std::max(size, *v);
      else
        plain = false;
    }
    return plain;
  });
  line.plain = plain;
  line.y = *y;
  line.size = size;
  return line;
}

textedit::DrawnText drawn_text(const Node& text) {
  textedit::DrawnText d;
  d.node = text.nid;
  Node tag = text;
  tag.children.clear();
  // The source text and the character styles are editing records: the
  // lines below are what is drawn.
  std::erase_if(tag.attrs, [](const svgscene::Attr& a) {
    const std::string_view name = a.name;
    return name == "data-norv-text" || name == "data-norv-charstyles";
  });
  d.tag = svgscene::serialize_node(tag);
  d.lines.reserve(text.children.size());
  for (const Node& c : text.children) d.lines.push_back(drawn_line(c));
  return d;
}

}  // namespace

bool NorvSkiaView::teNoteEditedLines(const Node& text, std::optional<std::uint64_t> editFrom) {
  std::optional<textedit::DrawnText> before = std::move(te_.drawn);
  te_.drawn = drawn_text(text);
  const std::uint64_t changes = sceneChangeCount();
  te_.drawn->changes = changes;
  if (te_.editor && te_.editor->session_) {
    const auto& list = te_.editor->session_->pending().changes_;
    te_.drawn->sessionChanges = list.size();
    te_.drawn->sessionFirst = list.empty() ? nullptr : list.front().get();
  }
  const textedit::DrawnText& now = *te_.drawn;
  PartialContent& p = partial_;
  if (!before || before->node != now.node || before->tag != now.tag) return false;
  if (!p.valid || p.whole || !renderer_ || !masterRepaint_) return false;
  // The lines read before are those the kept raster shows.
  if (before->changes != p.changes) return false;
  // Nothing but this element changed since: its attributes and its lines,
  // old (gone now) and new.
  const Node& root = scene_->root();
  auto inside = [&](const svgscene::TouchedIds& ids) {
    for (const std::uint64_t id : ids) {
      if (id == text.nid || !svgscene::find_node(root, id)) continue;
      const Node* a = svgscene::find_parent(root, id);
      while (a && a->nid != text.nid) a = svgscene::find_parent(root, a->nid);
      if (!a) return false;
    }
    return true;
  };
  // Committed changes are counted; only the edit's own may have moved the
  // count, and the observer gathered what they touched.
  if (p.changes != changes && (!editFrom || p.changes != *editFrom || !inside(masterRepaint_->touchedSoFar())))
    return false;
  // The open session's changes are told to nobody until it commits.
  if (te_.editor && te_.editor->session_) {
    const auto& list = te_.editor->session_->pending().changes_;
    std::size_t from = before->sessionChanges;
    if (from > list.size() || (from > 0 && list.front().get() != before->sessionFirst)) from = 0;
    svgscene::TouchedIds ids;
    for (std::size_t i = from; i < list.size(); ++i) list[i]->collectTouched(ids);
    if (!inside(ids)) return false;
  }
  // A thread's later frames take the text that no longer fits.
  if (!svgscene::get_attr(text, "data-norv-thread-next").empty()) return false;
  // Values given by character across the whole text, a vertical writing
  // mode, or a paint stretched over the text's box: an edit reaches past
  // its lines.
  for (const char* name : {"dx", "dy", "rotate", "textLength", "lengthAdjust", "writing-mode"})
    if (svgscene::find_attr(text, name)) return false;
  for (const char* name : {"x", "y"})
    if (svgscene::get_attr(text, name).find_first_of(" ,") != std::string_view::npos) return false;
  // Text whose paint is stretched over its box, or whose effects reach
  // past its glyphs, changes beyond its edited lines.
  for (const char* paint : {"fill", "stroke", "style"})
    if (partial_text_mentions(svgscene::get_attr(text, paint), "url(")) return false;
  for (const Node* a = &text; a; a = svgscene::find_parent(scene_->root(), a->nid)) {
    if (!a->is_element()) continue;
    const std::string_view style = svgscene::get_attr(*a, "style");
    if (svgscene::find_attr(*a, "filter") || svgscene::find_attr(*a, "writing-mode") ||
        partial_text_mentions(style, "filter") || partial_text_mentions(style, "writing-mode"))
      return false;
  }
  // Rows of the frame only: a turned or skewed text goes the whole way.
  const Mat3 D = svgscene::mat_mul(cameraMatrix(), te_.abs);
  if (D.b != 0 || D.c != 0 || !(D.d != 0) || !std::isfinite(D.d) || !std::isfinite(D.f)) return false;
  const double W = drawableW_;
  std::vector<gfx::Rect> rows;
  const std::size_t n = std::max(before->lines.size(), now.lines.size());
  for (std::size_t i = 0; i < n; ++i) {
    const textedit::DrawnText::Line* was = i < before->lines.size() ? &before->lines[i] : nullptr;
    const textedit::DrawnText::Line* is = i < now.lines.size() ? &now.lines[i] : nullptr;
    if (was && is && was->svg == is->svg) continue;
    for (const textedit::DrawnText::Line* l : {was, is}) {
      if (!l) continue;
      if (!l->plain) return false;
      // Ink stays within two ems of the baseline: accents, descenders and
      // a hanging or central baseline of any common face.
      const double em = std::max(te_.font.size, l->size);
      if (!(em > 0) || !std::isfinite(em)) return false;
      const double y0 = D.d * (l->y - 2 * em) + D.f, y1 = D.d * (l->y + 2 * em) + D.f;
      gfx::Rect r = gfx::Rect::MakeLTRB(0, std::min(y0, y1), W, std::max(y0, y1));
      r.outset(0, kPartialMargin);
      rows.push_back(r);
    }
  }
  docPicture_.reset();
  p.changes = changes;
  for (const gfx::Rect& r : rows) p.pending.join(r);
  return true;
}

void NorvSkiaView::releaseDocPicture() {
  docPicture_.reset();
  // Whatever made the picture stale may have changed any pixel.
  partial_.whole = true;
}

void NorvSkiaView::notePreviewWorldBoxes(const std::optional<std::vector<Rect>>& boxes,
                                         std::optional<std::int32_t> paintFrom) {
  docPicture_.reset();
  partial_.previewNoted = true;
  partial_.paintFrom = paintFrom;
  if (!boxes) {
    partial_.whole = true;
    partial_.previewBoxes.clear();
    return;
  }
  const Mat3 M = cameraMatrix();
  for (const Rect& b : *boxes) {
    if (b.empty() || !std::isfinite(b.xmin) || !std::isfinite(b.ymin) || !std::isfinite(b.xmax) ||
        !std::isfinite(b.ymax)) {
      partial_.whole = true;
      continue;
    }
    gfx::Rect d = device_bounds(M, b.xmin, b.ymin, b.xmax, b.ymax);
    d.outset(kPartialMargin, kPartialMargin);
    partial_.pending.join(d);
    partial_.previewBoxes.push_back(b);
  }
}

void NorvSkiaView::partialPreviewRolledBack(std::uint64_t changesBefore) {
  // The rollback told the scene's observers; it put back what the preview's
  // boxes cover, so the kept raster stays good outside them.
  const std::uint64_t now = sceneChangeCount();
  if (partial_.valid && partial_.changes == changesBefore) partial_.changes = now;
  std::vector<Rect> boxes;
  boxes.swap(partial_.previewBoxes);
  notePreviewWorldBoxes(boxes, partial_.paintFrom);
  partial_.previewBoxes.clear();
  partial_.previewNoted = false;
}

std::optional<std::vector<Rect>> NorvSkiaView::paintServerUserBoxes(std::uint64_t server,
                                                                   std::vector<std::uint64_t>* userIds) const {
  if (!scene_ || !renderer_) return std::nullopt;
  const Node& root = scene_->root();
  const Node* def = svgscene::find_node(root, server);
  if (!def) return std::nullopt;
  const auto& id = svgscene::get_attr(*def, "id");
  if (id.empty()) return std::nullopt;
  // Gradients that take their stops or attributes from this one change with
  // it; their users are this one's users.
  std::string first(1, '#');
  first.append(id.str());
  std::vector<std::string> ids{std::move(first)};
  bool unknown = false;
  std::vector<const Node*> users;
  std::vector<std::pair<const Node*, std::string>> hrefs;  // element, its href target
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (!n.is_element()) return true;
    const std::string_view name = svgscene::local_name(n.name);
    // Style sheets and instances can paint with the server from elsewhere.
    if (name == "style" || n.tag == svgscene::ElementKind::use) unknown = true;
    for (const char* a : {"href", "xlink:href"})
      if (const auto& h = svgscene::get_attr(n, a); !h.empty() && h.front() == '#') hrefs.emplace_back(&n, h.str());
    users.push_back(&n);
    return true;
  });
  if (unknown) return std::nullopt;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [n, target] : hrefs) {
      const auto& own = svgscene::get_attr(*n, "id");
      if (own.empty()) continue;
      std::string self(1, '#');
      self.append(own.str());
      if (std::find(ids.begin(), ids.end(), self) != ids.end()) continue;
      if (std::find(ids.begin(), ids.end(), target) != ids.end()) {
        ids.push_back(std::move(self));
        grew = true;
      }
    }
  }
  // A reference names the id after "#" and ends it with ")" or a quote.
  std::vector<std::string> needles;
  for (const std::string& ref : ids)
    for (const char* end : {")", "\")", "')"}) needles.push_back(ref + end);
  std::vector<Rect> out;
  for (const Node* n : users) {
    bool paints = false;
    for (const char* a : {"fill", "stroke", "style"}) {
      const std::string_view v = svgscene::get_attr(*n, a);
      if (v.find("url(") == std::string_view::npos) continue;
      for (const std::string& needle : needles) paints = paints || partial_text_mentions(v, needle);
    }
    if (!paints) continue;
    if (n == def) continue;
    std::optional<Rect> box = elementInkWorldBox(n->nid);
    if (!box) return std::nullopt;
    out.push_back(*box);
    if (userIds) userIds->push_back(n->nid);
  }
  // A server nobody paints with changes nothing on the page.
  return out;
}

std::optional<Rect> NorvSkiaView::elementInkWorldBox(std::uint64_t nid) const {
  if (!scene_ || !renderer_) return std::nullopt;
  const Node& root = scene_->root();
  std::vector<const Node*> chain;
  for (const Node* n = svgscene::find_node(root, nid); n; n = svgscene::find_parent(root, n->nid)) {
    if (n->nid == 0) break;
    chain.push_back(n);
  }
  if (chain.empty()) return std::nullopt;
  // Ancestors: a filter reaches past the box; one inside definitions (a
  // pattern, a marker, a mask) draws wherever it is used.
  svgscene::ComputedStyle style = svgscene::default_style();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& a = **it;
    if (!a.is_element()) continue;
    if (svgscene::find_attr(a, "filter") || partial_text_mentions(svgscene::get_attr(a, "style"), "filter"))
      return std::nullopt;
    if (a.tag == svgscene::ElementKind::defs || svgscene::is_non_rendering(a)) return std::nullopt;
    if (&a != chain.front()) style = svgscene::computed_style(style, a);
  }
  const Node& top = *chain.front();
  Rect geometry = renderer_->subtree_world_bbox(nid);
  if (geometry.empty()) return std::nullopt;
  // The widest stroke reach in the subtree, in world units.
  double reach = 0;
  bool ok = true;
  const Mat3 base = svgscene::accumulated_transform(root, nid);
  struct Item {
    const Node* n;
    svgscene::ComputedStyle parent;
    Mat3 world;
  };
  std::vector<Item> stack{{&top, style, base}};
  while (!stack.empty() && ok) {
    Item it = std::move(stack.back());
    stack.pop_back();
    const Node& n = *it.n;
    if (!n.is_element()) continue;
    if (n.tag == svgscene::ElementKind::text || n.tag == svgscene::ElementKind::image || partial_reaches_beyond(n)) {
      ok = false;
      break;
    }
    const svgscene::ComputedStyle cs = svgscene::computed_style(it.parent, n);
    if (!cs.stroke_none) {
      double k = 0.5;
      if (cs.linejoin == 0) k = std::max(k, 0.5 * std::max(cs.miter_limit, 1.0));
      if (cs.linecap == 2) k = std::max(k, 0.5 * std::sqrt(2.0));
      const Mat3& w = it.world;
      const double scale = std::sqrt(w.a * w.a + w.b * w.b + w.c * w.c + w.d * w.d);
      reach = std::max(reach, k * std::fabs(cs.stroke_width) * scale);
    }
    for (const Node& c : n.children)
      if (c.is_element()) stack.push_back({&c, cs, svgscene::mat_mul(it.world, svgscene::node_transform(c))});
  }
  if (!ok || !std::isfinite(reach)) return std::nullopt;
  return Rect{geometry.xmin - reach, geometry.ymin - reach, geometry.xmax + reach, geometry.ymax + reach};
}

std::optional<std::int32_t> NorvSkiaView::paintStartBelow(const std::vector<std::uint64_t>& nids) {
  if (!scene_ || !renderer_ || nids.empty()) return std::nullopt;
  const Node& root = scene_->root();
  for (std::uint64_t id : nids)
    for (const Node* a = svgscene::find_parent(root, id); a; a = svgscene::find_parent(root, a->nid)) {
      if (!a->is_element()) continue;
      // A group effect composites its content as one: drawn in two parts
      // it would not give the same pixels.
      for (const char* name : {"opacity", "filter", "mask", "clip-path", "mix-blend-mode", "isolation"})
        if (svgscene::find_attr(*a, name)) return std::nullopt;
      const std::string_view style = svgscene::get_attr(*a, "style");
      for (const char* word : {"opacity", "filter", "mask", "clip", "blend", "isolation"})
        if (partial_text_mentions(style, word)) return std::nullopt;
    }
  if (!partial_.order) partial_.order = std::make_shared<const svgscene::PaintRangeMap>(renderer_->paint_order());
  const svgscene::PaintRangeMap& order = *partial_.order;
  std::optional<std::int32_t> from;
  for (std::uint64_t id : nids) {
    auto it = order.find(id);
    if (it == order.end()) return std::nullopt;
    from = from ? std::min(*from, it->second.first) : it->second.first;
  }
  return from;
}

bool NorvSkiaView::drawPartialContent(const Mat3& M, bool hasDoc, int W, int H) {
  PartialContent& p = partial_;
  if (!hasDoc || docPicture_ || p.whole || !p.valid || !renderer_ || !masterRepaint_) return false;
  if (pixelPreview_ || wireframe_ || dragMoved_ || (lutPreviewOn_ && lutPreviewFilter_)) return false;
  if (!baseRaster_ || !baseKey_ || baseRaster_->width() != W || baseRaster_->height() != H) return false;
  if (sceneChangeCount() != p.changes) return false;
  // The view's part of the key: the picture's fields are those of the kept
  // raster, whatever picture was dropped since.
  BaseKey key = currentBaseKey(M, hasDoc, W, H);
  key.epoch = baseKey_->epoch;
  key.docPicture = baseKey_->docPicture;
  key.outlineEpoch = baseKey_->outlineEpoch;
  key.ppEpoch = baseKey_->ppEpoch;
  if (!(key == *baseKey_)) return false;
  gfx::Rect area = p.pending;
  if (!area.intersect(gfx::Rect::MakeWH(W, H))) area = gfx::Rect::MakeEmpty();
  if (!area.isEmpty()) {
    // Whole pixels, so that the clip cuts no pixel in two.
    area = gfx::Rect::MakeLTRB(std::floor(area.left), std::floor(area.top), std::ceil(area.right),
                               std::ceil(area.bottom));
    partialViewport_ = true;
    partialWorld_ = svgscene::Rect{};
    const Mat3 inv = inverse_or_identity(M);
    for (const gfx::Point q : {gfx::Point{area.left, area.top}, gfx::Point{area.right, area.top},
                               gfx::Point{area.right, area.bottom}, gfx::Point{area.left, area.bottom}})
      partialWorld_.add_point(svgscene::map_point(inv, {q.x, q.y}));
    // What lies below the changed objects stays as it is through the
    // preview: drawn once for the area, then copied in each step.
    const bool split = p.paintFrom.has_value();
    if (split && !(p.below && p.belowArea == area && p.belowFrom == *p.paintFrom)) {
      p.below = std::shared_ptr<gfx::Surface>(
          gfx::Surface::MakeRaster(static_cast<int>(area.width()), static_cast<int>(area.height())));
      if (p.below) {
        gfx::Canvas* b = p.below->getCanvas();
        gfx::AutoCanvasRestore r(b, true);
        b->resetMatrix();
        b->drawColor(0xFFFFFFFF, gfx::BlendMode::kSrc);
        b->translate(-area.left, -area.top);
        partialPart_ = 1;
        partialFrom_ = *p.paintFrom;
        drawFrameContentLayer(b, M, hasDoc);
        partialPart_ = 0;
        p.belowArea = area;
        p.belowFrom = *p.paintFrom;
      }
    }
    gfx::Canvas* c = baseRaster_->getCanvas();
    gfx::AutoCanvasRestore r(c, true);
    c->resetMatrix();
    if (split && p.below) {
      copy_pixels_into(*p.below, *baseRaster_, static_cast<int>(area.left), static_cast<int>(area.top));
      c->clipRect(area, false);
      partialPart_ = 2;
      partialFrom_ = *p.paintFrom;
    } else {
      c->clipRect(area, false);
      c->drawColor(0xFFFFFFFF, gfx::BlendMode::kSrc);
    }
    drawFrameContentLayer(c, M, hasDoc);
    partialPart_ = 0;
    partialViewport_ = false;
    ++partialRedraws_;
  }
  p.pending = gfx::Rect::MakeEmpty();
  return true;
}

void NorvSkiaView::contentRedrawnWhole() {
  partial_.below.reset();
  partial_.order.reset();
  partial_.valid = renderer_ != nullptr && masterRepaint_ != nullptr;
  partial_.changes = sceneChangeCount();
  partial_.whole = false;
  partial_.pending = gfx::Rect::MakeEmpty();
}

}  // namespace canvas
