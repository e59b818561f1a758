// Undo, redo and dirty state: thin views of the master scene's history.
//
// An open preview is rolled back before undo, redo and a history reset: its
// changes are not in the history, and replaying history steps underneath
// them would leave the preview rolling back onto a tree it no longer matches.
#include "util/string_ext.h"
#include "vectormodel/model_internal.h"
#include "vectormodel/norv_skia_model.h"

namespace vectormodel {

namespace {

std::string label_text(std::string label) { return kb::is_valid_utf8(label) ? label : std::string{}; }

}  // namespace

bool NorvSkiaModel::undo() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (!scene || !scene->canUndo()) return false;
    scene->undo();
    return true;
  });
}

bool NorvSkiaModel::redo() {
  return no_throw(false, [&] {
    svgscene::Scene* scene = beginEdit();
    if (!scene || !scene->canRedo()) return false;
    scene->redo();
    return true;
  });
}

bool NorvSkiaModel::canUndo() const { return _st->doc.master && _st->doc.master->canUndo(); }

bool NorvSkiaModel::canRedo() const { return _st->doc.master && _st->doc.master->canRedo(); }

std::string NorvSkiaModel::undoLabel() const {
  return no_throw(std::string{}, [&] { return _st->doc.master ? label_text(_st->doc.master->undoLabel()) : std::string{}; });
}

std::string NorvSkiaModel::redoLabel() const {
  return no_throw(std::string{}, [&] { return _st->doc.master ? label_text(_st->doc.master->redoLabel()) : std::string{}; });
}

std::int64_t NorvSkiaModel::undoCursor() const {
  return _st->doc.master ? static_cast<std::int64_t>(_st->doc.master->undoCursor()) : 0;
}

bool NorvSkiaModel::isDirty() const { return _st->doc.master && _st->doc.master->isDirty(); }

void NorvSkiaModel::markClean() {
  if (_st->doc.master) _st->doc.master->markClean();
}

void NorvSkiaModel::resetUndo() {
  no_throw_void([&] {
    if (svgscene::Scene* scene = beginEdit()) scene->resetUndo();
  });
}

}  // namespace vectormodel
