// Mirror mode: the attribute write-back and the check of the other editor's
// answer against what was written. The check only logs; the rebuilt scene
// from the answer is what counts.
#include "canvas/mirror_check.h"

#include <charconv>
#include <cinttypes>
#include <functional>

#include "canvas/debug_logs.h"
#include "canvas/linked_elements.h"
#include "canvas/norv_skia_view.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "util/klogger.h"
#include "vectormodel/model_undo_labels.h"

namespace canvas {

namespace {

// Writes an attribute to the selected nodes, passes the change to the other editor and later
// compares that editor's document with the expected values. applyNativeSetAttr commits locally
// first and, in mirror mode, stores one signature per node key; verifyChecksum then parses the
// last received SVG, looks up each key and compares. Both sides must be signed by the same
// function, which checkAttrs_ selects: a filled list means attribute signatures, an empty one
// geometry signatures. The expectations are used once and then cleared.
std::optional<double> whole_number_text(std::string_view v) {
  double d = 0;
  const char* b = v.data();
  const char* e = b + v.size();
  // from_chars does not accept a leading plus sign, so it is stepped over.
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, d);
  // The whole text has to be consumed: "10" is a number, while "10px" and "1 2" stay text.
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return d;
}

// Rounding to three decimals hides differences in notation: "0.5" and ".50" both give "0.500". A
// number too long for the buffer gives "nan".
std::string three_decimals(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 3);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("nan");
}

// Walks the tree depth first and returns the first match in document order. The key must not be
// empty, or an element without one could match.
const svgscene::Node* find_by_nid_text(const svgscene::Node& n, std::string_view nid) {
  if (n.is_element() && std::string_view(svgscene::get_attr(n, "data-norv-nid")) == nid) return &n;
  for (const svgscene::Node& c : n.children)
    if (const svgscene::Node* f = find_by_nid_text(c, nid)) return f;
  return nullptr;
}

}  // namespace

// Entries follow the order of `names`, so both sides need the same list. Width "10" and fill
// "#FF00AA" give "width=10.000|fill=#ff00aa|". A missing attribute and an empty one sign alike,
// since neither adds anything.
std::string attrSignature(const svgscene::Node& element, const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    const std::string_view v = svgscene::get_attr(element, name);
    if (v.empty()) continue;
    out += name;
    out += '=';
    if (auto d = whole_number_text(v)) {
      out += three_decimals(*d);
    } else {
      // The cast to unsigned char is required: tolower is undefined for negative values, which
      // bytes of non-ASCII text can have.
      for (char c : v) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    out += '|';
  }
  return out;
}

// Takes the value in two forms: domValue is written to the scene here, jsValue is what the other
// editor receives. The signatures are built from the first.
void NorvSkiaView::applyNativeSetAttr(const std::string& name, const std::string& domValue,
                                      const std::string& jsValue) {
  if (!scene_ || selection_.empty()) return;
  {
    svgscene::Transaction tx(*scene_, vectormodel::norvUndoLabelForAttr(name));
    for (std::uint64_t id : selection_) tx.setAttr(id, name, std::string_view(domValue));
    tx.setSelection(selection_);
    tx.commit();
  }
  releaseDocPicture();
  const auto& hist = scene_->history();
  const std::string label = hist.index() > 0 ? hist.step(hist.index() - 1).label_ : std::string();
  NorvSkiaProtoLine("[SkiaProto] commit '%s' (%s=%s, undo depth now %zu)", label.c_str(), name.c_str(),
                    domValue.c_str(), static_cast<std::size_t>(hist.index()));
  // A master canvas has no mirror to check, so it reports the commit and stores no expectations.
  if (isSkiaMaster()) {
    fireMasterCommit();
    setNeedsRender();
    return;
  }
  expectedSig_.clear();
  checkAttrs_ = {name};
  NidList nids;
  for (std::uint64_t id : selection_) {
    const svgscene::Node* n = svgscene::find_node(scene_->root(), id);
    if (!n) continue;
    const std::string nid(std::string_view(svgscene::get_attr(*n, "data-norv-nid")));
    if (nid.empty()) {
      NorvSkiaProtoLine("[SkiaProto][write-back] node %" PRIu64 " not seeded (no data-norv-nid) \u2014 set_attr stays LOCAL",
                        id);
      continue;
    }
    nids.push_back(nid);
    // Signed after the commit, so the expectation describes the node as it now stands in the
    // scene.
    expectedSig_[nid] = attrSignature(*n, checkAttrs_);
  }
  if (callbacks.onNativeSetAttr && !nids.empty()) {
    // Set before the callback, so that an answer arriving during the call already finds the check
    // pending.
    checksumPending_ = true;
    NorvSkiaProtoLine("[SkiaProto][write-back] set_attr -> JS: %lu nid(s) %s=%s", static_cast<unsigned long>(nids.size()),
                      name.c_str(), jsValue.c_str());
    callbacks.onNativeSetAttr(nids, name, jsValue);
  }
  setNeedsRender();
}

// Parses the answer into a document of its own and leaves the scene alone. A node that is missing
// from the answer counts as diverged.
void NorvSkiaView::verifyChecksum() {
  checksumPending_ = false;
  if (expectedSig_.empty()) return;
  const svgscene::Document doc = svgscene::parse_document(std::string_view(lastSVG_));
  int diverged = 0, ok = 0;
  for (const auto& [nid, expected] : expectedSig_) {
    const svgscene::Node* n = find_by_nid_text(doc.root, nid);
    if (!n) {
      NorvSkiaProtoLine("[SkiaProto][CHECKSUM] *** nid=%s MISSING in JS mirror ***", nid.c_str());
      ++diverged;
      continue;
    }
    const std::string found = checkAttrs_.empty() ? nodeGeometrySignature(*n) : attrSignature(*n, checkAttrs_);
    if (found == expected) {
      ++ok;
    } else {
      NorvSkiaProtoLine("[SkiaProto][CHECKSUM] *** DIVERGENCE nid=%s ***\n  native: %s\n  js    : %s", nid.c_str(),
                        expected.c_str(), found.c_str());
      ++diverged;
    }
  }
  if (diverged)
    NorvSkiaProtoLine("[SkiaProto][CHECKSUM] %d node(s) DIVERGED / %d ok \u2014 resynced from JS (source of truth)", diverged,
                      ok);
  else
    NorvSkiaProtoLine("[SkiaProto][CHECKSUM] OK \u2014 %d node(s) value-identical native vs JS%s", ok,
                      checkAttrs_.empty() ? " (geom)" : " (attr)");
  expectedSig_.clear();
  checkAttrs_.clear();
}

}  // namespace canvas
