#pragma once
// What the master model's operation sources share and what its tests reach:
// the no-throw guard, node keys and their resolution, the id generator, the
// attribute-or-style lookup, the edit and preview frame, and the frame of
// operations that run one scene command. The model's state is in
// model_state.h, element lookups in model_lookup.h, undo labels in
// model_undo_labels.h.
// Not for callers outside vectormodel/ and tests/vectormodel/.
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/core/transaction.h"
#include "scene/structure/layers.h"
#include "vectormodel/model_lookup.h"
#include "vectormodel/model_state.h"
#include "vectormodel/model_undo_labels.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

// ---------------------------------------------------------------------------
// No-throw guard: runs `body`; anything it throws becomes `fail`. Transactions
// the body had open are locals and roll back as the stack unwinds, so a
// half-done edit never stays in the tree outside the history. What was thrown
// is logged with the operation that threw it (the caller's function, taken
// from the call site), so a refused command leaves its reason in the log.
// ---------------------------------------------------------------------------
void norv_log_operation_failure(const std::source_location& where) noexcept;

template <class R, class F>
R no_throw(R fail, F&& body, const std::source_location where = std::source_location::current()) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    norv_log_operation_failure(where);
    try {
      return fail;
    } catch (...) {
      return R{};
    }
  }
}

template <class F>
void no_throw_void(F&& body, const std::source_location where = std::source_location::current()) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    norv_log_operation_failure(where);
  }
}

// ---------------------------------------------------------------------------
// Node keys
// ---------------------------------------------------------------------------

inline constexpr std::string_view kNidAttr = "data-norv-nid";

// Node id of the first element (pre-order) whose data-norv-nid equals `key`
// byte for byte; 0 when none. Keys are never read as numbers.
std::uint64_t norv_node_id_for_key(const svgscene::Node& root, std::string_view key);
inline std::uint64_t norv_nid_for_key(const svgscene::Node& root, std::string_view key) {
  return norv_node_id_for_key(root, key);
}
// The keys resolved in order: empty and unresolved keys dropped, repeats kept.
NodeIds norv_nids_from_keys(const svgscene::Scene& scene, const Keys& keys);

// The key value of an element as a number, when it is a whole decimal number
// that fits a signed 64-bit integer (an optional leading '-'); none for
// anything else (foreign files may carry any text). A value that does not fit
// cannot equal a key this model writes, so leaving it out is safe.
std::optional<std::int64_t> norv_key_number(std::string_view value);
// The largest numeric key in the subtree, or `m` when that is larger.
// Writes `key` as the node's data-norv-nid straight into the tree (no
// transaction, no undo step, no notification).
void norv_set_nid_key(svgscene::Node& node, std::string_view key);
// The same for a node of `scene`, which is told so that its key index finds
// the node under the new key.
void norv_set_nid_key(svgscene::Scene& scene, svgscene::Node& node, std::string_view key);
// Takes the next key after `counter`: raises it and returns its decimal text;
// none once the counter has reached the largest 64-bit value (keys never wrap
// round onto ones in use).
std::optional<std::string> norv_take_key(std::int64_t& counter);
// Renumbers repeated keys (the first in document order keeps its key); the
// counter after the renumbering.
std::int64_t norv_dedupe_nids(svgscene::Node& node, std::int64_t counter);
// One of the element names that take keys and ids automatically.
bool norv_is_keyed_tag(const svgscene::Node& node);
// The keys of the nodes (missing nodes skipped); nodes without a key get one
// above the largest in the scene, written straight onto them. Invalid UTF-8
// keys come back as "".
Keys norv_keys_from_nids(svgscene::Scene& scene, const NodeIds& nids);

// ---------------------------------------------------------------------------
// Small lookups
// ---------------------------------------------------------------------------

// The property from the element's attribute (non-empty value) or else from
// its inline style; "" when neither gives one.
std::string norv_attr_or_style(const svgscene::Node& element, std::string_view property);

// An XML name by the ASCII rules (bytes from 0x80 up pass, as in names of
// other scripts). The writer copies attribute names verbatim, so a caller's
// name with blanks, quotes, "=" or "<" would break the markup or smuggle
// further attributes into it: operations that take an attribute name check it.
inline bool norv_is_xml_name(std::string_view name) {
  auto start_char = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
  };
  if (name.empty() || !start_char(static_cast<unsigned char>(name.front()))) return false;
  for (const char ch : name.substr(1)) {
    const auto c = static_cast<unsigned char>(ch);
    if (!start_char(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

// An id generator over the scene: each call returns the next unused element id
// of one shared allocator built now.
svgscene::IdGenerator norv_id_generator(const svgscene::Scene& scene);

// Text the model can hand out: the bytes when they are valid UTF-8, else none.
std::optional<std::string> norv_text_result(std::string text);

// ---------------------------------------------------------------------------
// The edit and preview frame, for helpers in other sources and for tests.
// The model's state itself is reached through model_state.h.
// ---------------------------------------------------------------------------
namespace detail {
class ModelFrame {
 public:
  static svgscene::Scene* master(NorvSkiaModel& m) { return m.masterSceneOpaquePtr(); }
  static const svgscene::Scene* master(const NorvSkiaModel& m) { return m.masterSceneOpaquePtr(); }
  static bool previewOpen(const NorvSkiaModel& m) { return m.previewOpen(); }
  // The open preview; null when none is open.
  static svgscene::Transaction* preview(NorvSkiaModel& m) { return m.previewOpen() ? &*m._st->doc.preview : nullptr; }
  static svgscene::Transaction* beginPreview(NorvSkiaModel& m, std::string label) {
    return m.beginPreview(std::move(label));
  }
  static bool commitPreview(NorvSkiaModel& m, std::string label) { return m.commitPreview(std::move(label)); }
  static void endPreview(NorvSkiaModel& m) { m.endPreview(); }
  static svgscene::Scene* beginEdit(NorvSkiaModel& m) { return m.beginEdit(); }
};
}  // namespace detail

// ---------------------------------------------------------------------------
// The frame of operations that run one scene command
// ---------------------------------------------------------------------------

// Result node ids of a scene command, in the order the caller should select
// them; none when the command failed (its reason is not reported).
using CommandNids = std::optional<NodeIds>;

// Runs `command(scene, nids, next_id)` as every operation that edits through
// one scene command does. Without a master scene, or when fewer than
// `minimum` (at least one) keys resolve, the answer is the empty list and the
// command does not run. An open preview is rolled back first, so the command
// starts from the committed document and its step never mixes with preview
// changes. `next_id` is an id generator over the scene as it is now. The
// command opens, labels and ends its own transaction. A failed command gives
// the empty list; otherwise the keys of its result nodes, nodes without a key
// getting a fresh one. Anything thrown gives the empty list, and a
// transaction the command had open rolls back as the stack unwinds.
template <class Command>
Keys norv_command_frame(NorvSkiaModel& model, const Keys& keys, std::size_t minimum, Command&& command) {
  return no_throw(Keys{}, [&]() -> Keys {
    svgscene::Scene* scene = detail::ModelFrame::beginEdit(model);
    if (scene == nullptr) return {};
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty() || nids.size() < minimum) return {};
    const CommandNids result = command(*scene, nids, norv_id_generator(*scene));
    if (!result) return {};
    return norv_keys_from_nids(*scene, *result);
  });
}

// Runs `command(scene, nids)` for the resolved keys as a boolean edit: false
// without a master scene or when no key resolves. Keys are checked against
// the committed scene before an open preview is ended, so a call that cannot
// apply leaves the preview alone; they are resolved again afterwards, since
// rolling the preview back may remove nodes it had made.
template <class Command>
bool norv_keyed_edit(NorvSkiaModel& model, const Keys& keys, Command&& command) {
  return no_throw(false, [&] {
    const svgscene::Scene* current = detail::ModelFrame::master(model);
    if (current == nullptr || norv_nids_from_keys(*current, keys).empty()) return false;
    svgscene::Scene* scene = detail::ModelFrame::beginEdit(model);
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    return static_cast<bool>(command(*scene, nids));
  });
}

// A capability query: false without a master scene or when no key resolves,
// else `predicate(scene, nids)`. Changes nothing and opens no transaction.
template <class Predicate>
bool norv_flag_query(const NorvSkiaModel& model, const Keys& keys, Predicate&& predicate) {
  return no_throw(false, [&] {
    const svgscene::Scene* scene = detail::ModelFrame::master(model);
    if (scene == nullptr) return false;
    const NodeIds nids = norv_nids_from_keys(*scene, keys);
    if (nids.empty()) return false;
    return static_cast<bool>(predicate(*scene, nids));
  });
}

// `count` fresh element ids drawn in advance from one allocator over the
// scene as it is now, for commands that take their ids as texts.
std::vector<std::string> norv_draw_ids(const svgscene::Scene& scene, std::size_t count);

}  // namespace vectormodel
