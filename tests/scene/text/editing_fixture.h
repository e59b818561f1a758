#pragma once
// A scene read from SVG text with its first text element, and the small
// editing steps the text tests drive an editor with.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/text/char_styles.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_editor.h"

namespace svgscene::testing {

// The first element in pre-order whose local name is `name`, or whose id
// attribute is `name` when `by_id` is set.
inline const Node* find_element(const Node& n, std::string_view name, bool by_id = false) {
  const Node* found = nullptr;
  walk_preorder(n, [&](const Node& c, std::size_t) {
    if (found) return false;
    if (c.is_element() && (by_id ? get_attr(c, "id") == name : local_name(c.name) == name)) {
      found = &c;
      return false;
    }
    return true;
  });
  return found;
}

struct EditFixture {
  explicit EditFixture(std::string_view svg) : scene(parse_document(svg)) {
    const Node* t = find_element(scene.root(), "text");
    text_id = t ? t->nid : 0;
  }
  std::string bytes() const { return serialize_document(scene.document()); }
  const Node& text() const { return *find_node(scene.root(), text_id); }
  // The serialised text element alone.
  std::string text_markup() const { return serialize_node(text()); }
  // Everything since the fixture was read is one undo step "Text"; undoing
  // it gives back `original`, redoing it the bytes of now.
  void expect_one_text_step(const std::string& original) {
    const std::string edited = bytes();
    ASSERT_EQ(scene.history().size(), 1u);
    EXPECT_EQ(scene.undoLabel(), "Text");
    scene.undo();
    EXPECT_EQ(bytes(), original);
    scene.redo();
    EXPECT_EQ(bytes(), edited);
  }

  Scene scene;
  std::uint64_t text_id = 0;
};

// Inserts `s` before grapheme `at` as the editing operations do: content,
// character index, styles, then a write-back into the session.
inline void type_text(TextEditor& ed, std::size_t at, std::string_view s) {
  const std::size_t byte = ed.byteOffset(at);
  std::size_t count = 0;
  for (std::size_t p = 0; p < s.size(); p += utf8_sequence_length(s, p)) ++count;
  ed.content_.insert(byte, s);
  ed.rebuildGraphemeOffsets();
  ed.spliceCharStyles(at, 0, count);
  ed.ensureSession();
  ed.writeBack();
}

// Deletes graphemes [at, at + n) the same way.
inline void delete_text(TextEditor& ed, std::size_t at, std::size_t n) {
  const std::size_t from = ed.byteOffset(at);
  const std::size_t to = ed.byteOffset(at + n);
  ed.content_.erase(from, to - from);
  ed.rebuildGraphemeOffsets();
  ed.spliceCharStyles(at, n, 0);
  ed.ensureSession();
  ed.writeBack();
}

// The JSON inside a data-norv-charstyles value ("<bad>" when unreadable).
inline std::string decoded_runs(std::string_view value) {
  std::string json;
  if (!base64_decode(value, json)) return "<bad>";
  return json;
}

}  // namespace svgscene::testing
