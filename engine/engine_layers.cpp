// The Layers palette's operations: the layer list, element boxes and mesh
// previews for its thumbnails, layer edits (each one master call, one undo
// step), showing, hiding and locking single elements, and turning element
// ids or a whole layer into the canvas selection. Layers are named by their
// titles as the list shows them.
#include <algorithm>

#include "engine/norv_skia_engine.h"
#include "engine/payload.h"

namespace engine {

namespace {

// The master's JSON object text, when it parses as an object.
std::optional<Payload> json_object(const std::optional<std::string>& text) {
  // Parsing runs with exceptions off: malformed text gives a discarded value, which is not an
  // object, so the check below turns it into no answer along with arrays and plain values.
  if (!text) return std::nullopt;
  Payload v = Payload::parse(*text, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_get_layers_a(std::function<void(std::vector<NorvLayer>)> done) {
  // Stays empty when there is no master, no text from the model or a list that does not decode.
  // The callback is still called, so a caller cannot tell these cases from a document without
  // layers.
  std::vector<NorvLayer> layers;
  if (haveMasterAfterRecovery())
    if (auto text = native_model->masterLayersJSONWithCurrentLayer(native_model->masterCurrentLayerName()))
      if (auto decoded = decodeLayerList(*text)) layers = std::move(*decoded);
  if (done) done(std::move(layers));
}

void NorvSkiaEngine::js_layer_bboxes_a(std::function<void(std::map<std::string, std::vector<double>>)> done) {
  std::map<std::string, std::vector<double>> boxes;
  if (haveMasterAfterRecovery())
    if (auto v = json_object(native_model->masterLayerBBoxesJSON())) {
      // All or nothing: every box is checked before one is copied, because get() would throw on an
      // entry that is not a number. With {"a": [0, 0, 10, 10], "b": [1, "x"]} the answer is empty,
      // "a" included. The count of numbers in a box is not checked.
      const bool shaped = std::all_of(v->begin(), v->end(), [](const Payload& box) {
        return box.is_array() && std::all_of(box.begin(), box.end(), [](const Payload& n) { return n.is_number(); });
      });
      if (shaped)
        for (auto it = v->begin(); it != v->end(); ++it) boxes[it.key()] = it->get<std::vector<double>>();
    }
  if (done) done(std::move(boxes));
}

void NorvSkiaEngine::js_mesh_previews_a(std::function<void(std::map<std::string, std::string>)> done) {
  std::map<std::string, std::string> previews;
  if (haveMasterAfterRecovery())
    if (auto v = json_object(native_model->masterMeshPreviewsJSON())) {
      // The same rule as for the boxes: one value that is not a string leaves the whole map empty.
      const bool shaped = std::all_of(v->begin(), v->end(), [](const Payload& s) { return s.is_string(); });
      if (shaped)
        for (auto it = v->begin(); it != v->end(); ++it) previews[it.key()] = it->get<std::string>();
    }
  if (done) done(std::move(previews));
}

// ---------------------------------------------------------------------------
// Layer edits
// ---------------------------------------------------------------------------

void NorvSkiaEngine::layerEdit(const std::function<bool()>& call, const Done& done) {
  // The order matters: the call uses the master, so it runs only once one is there. A false from
  // the call means no sync, but done is called either way.
  if (haveMasterAfterRecovery() && call()) syncWebMirrorDocumentOnly();
  if (done) done();
}

void NorvSkiaEngine::js_layer_set_options_a(const std::string& name, const std::string& newName,
                                            const std::string& color, bool visible, bool locked, Done done) {
  // The lambda captures the arguments by reference. That holds because layerEdit runs it before
  // returning; a layerEdit that stored or posted the call would leave these references dangling.
  // The edits below rely on the same thing.
  layerEdit([&] { return native_model->masterLayerSetOptions(name, newName, color, visible, locked); }, done);
}

void NorvSkiaEngine::js_layer_set_locked_a(const std::string& name, bool locked, Done done) {
  layerEdit([&] { return native_model->masterLayerSetLocked(name, locked); }, done);
}

void NorvSkiaEngine::js_layer_select_a(const std::string& name, Done done) {
  // The current layer is not document content: no step, no commit.
  if (haveMasterAfterRecovery()) native_model->masterSetCurrentLayer(name);
  if (done) done();
}

void NorvSkiaEngine::js_layer_set_visible_a(const std::string& name, bool visible, Done done) {
  layerEdit([&] { return native_model->masterLayerSetVisible(name, visible); }, done);
}

void NorvSkiaEngine::js_layer_create_a(const std::string& name, Done done) {
  layerEdit([&] { return native_model->masterLayerCreate(name); }, done);
}

void NorvSkiaEngine::js_layer_delete_a(const std::string& name, Done done) {
  layerEdit([&] { return native_model->masterLayerDelete(name); }, done);
}

void NorvSkiaEngine::js_layer_move_a(const std::string& name, std::int64_t delta, Done done) {
  layerEdit([&] { return native_model->masterLayerMove(name, delta); }, done);
}

void NorvSkiaEngine::js_layer_clone_a(const std::string& name, const std::string& newName, Done done) {
  layerEdit([&] { return native_model->masterLayerClone(name, newName); }, done);
}

void NorvSkiaEngine::js_layer_merge_down_a(const std::string& name, Done done) {
  layerEdit([&] { return native_model->masterLayerMergeDown(name); }, done);
}

void NorvSkiaEngine::js_layer_merge_all_a(Done done) {
  layerEdit([&] { return native_model->masterLayerMergeAll(); }, done);
}

void NorvSkiaEngine::js_layers_reverse_a(Done done) {
  layerEdit([&] { return native_model->masterLayersReverse(); }, done);
}

// ---------------------------------------------------------------------------
// Elements by id
// ---------------------------------------------------------------------------

void NorvSkiaEngine::js_element_set_visible_a(const Keys& ids, bool visible, Done done) {
  // layerEdit gets an empty Done, and the callback is called below instead. This way it runs
  // exactly once, also for an empty id list, which never reaches the master.
  if (!ids.empty()) layerEdit([&] { return native_model->masterSetElementsVisible(ids, visible); }, {});
  if (done) done();
}

void NorvSkiaEngine::js_element_set_locked_a(const Keys& ids, bool locked, Done done) {
  // As above, the empty Done keeps the callback from running twice.
  if (!ids.empty()) layerEdit([&] { return native_model->masterSetElementsLocked(ids, locked); }, {});
  if (done) done();
}

void NorvSkiaEngine::js_select_element_ids_a(const Keys& ids, bool add, Done done) {
  if (!ids.empty() && haveMasterAfterRecovery()) {
    // Callers know element ids, while the canvas selection is made of nids. If no id is found, the
    // selection stays as it is, even without add.
    const Keys found = native_model->masterNidsForElementIds(ids);
    if (!found.empty()) {
      Keys selection;
      if (add) {
        // The current selection keeps its order and new nids go to the end: n1, n2 with n2, n3
        // found gives n1, n2, n3. The search covers the growing list, so a nid found twice is
        // added once.
        selection = native_model->masterSelectionNids();
        for (const std::string& nid : found)
          if (std::find(selection.begin(), selection.end(), nid) == selection.end()) selection.push_back(nid);
      } else {
        selection = found;
      }
      // The selection is changed through this hook, not by a master call here; without a hook the
      // method only calls done.
      if (onApplySelectionNids) onApplySelectionNids(selection);
    }
  }
  if (done) done();
}

void NorvSkiaEngine::js_layer_select_all_a(const std::string& name, Done done) {
  // An empty list (an empty or unknown layer) clears the canvas selection.
  if (haveMasterAfterRecovery() && onApplySelectionNids) onApplySelectionNids(native_model->masterSelectAllNids(name));
  if (done) done();
}

}  // namespace engine
