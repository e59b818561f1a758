/*
 * Keeps one constant table with a row per tool and answers every lookup from it: a tool's value is
 * its index in the table, and a raw value is found by scanning the rows. The table, the enum in
 * the engine header and the tool count therefore have to stay in step. The full tool list and the
 * Tools menu rows are built once, on first use, and shared by reference afterwards.
 */
#include "docmanager/norv_tool.h"

namespace docmanager {

namespace {

// The views point at string literals, so what the accessors return stays valid for the whole run.
// A key of 0 means the tool has none.
struct ToolRow {
  std::string_view raw, title;
  char key;
};

// In declaration order.
constexpr ToolRow kToolRows[kNorvToolCount] = {
    {"fhpath", "Free Hand", 0},
    {"spray", "Spray", 'b'},
    {"eraser", "Eraser", 0},
    {"line", "Line", '\\'},
    {"rect", "Rect", 'm'},
    {"ellipse", "Ellipse", 'l'},
    {"roundedrect", "Rounded Rect", 0},
    {"polygon", "Polygon", 'g'},
    {"star", "Star", 's'},
    {"path", "Path", 'p'},
    {"addanchor", "Add Anchor", 0},
    {"delanchor", "Delete Anchor", 0},
    {"convertanchor", "Convert Anchor", 0},
    {"text", "Text", 't'},
    {"textpath", "Type on Path", 0},
    {"textparagraph", "Area Type", 0},
    {"textparagraphskia", "Skia Paragraph", 0},
    {"textpencil", "Dizu Vezovu", 0},
    {"zoom", "Zoom", 'z'},
    {"eyedropper", "Eyedropper", 'i'},
    {"scissor", "Scissors", 'c'},
    {"measure", "Measure", 0},
    {"gradienttool", "Gradient", 0},
    {"select", "Selection", 'v'},
    {"directselect", "Direct Selection", 'a'},
    {"xrotate", "Rotate", 0},
    {"xscale", "Scale", 0},
    {"xreflect", "Reflect", 0},
    {"xshear", "Shear", 0},
    {"xhand", "Hand", 'h'},
    {"marqueerect", "Rectangular Marquee", 0},
    {"marqueeellipse", "Elliptical Marquee", 0},
    {"lasso", "Lasso", 0},
    {"lassopoly", "Polygonal Lasso", 0},
    {"wand", "Magic Wand", 0},
    {"movelayer", "Move", 0},
    {"lvpencil", "Pencil", 0},
    {"lvbrush", "Paintbrush", 0},
    {"lvairbrush", "Airbrush", 0},
    {"lveraser", "Eraser", 0},
    {"lvstamp", "Rubber Stamp", 0},
    {"lvsmudge", "Smudge", 0},
    {"lvblur", "Blur", 0},
    {"lvsharpen", "Sharpen", 0},
    {"lvdodge", "Dodge", 0},
    {"lvburn", "Burn", 0},
    {"lvsponge", "Sponge", 0},
    {"lvspotheal", "Spot Healing Brush", 0},
    {"lvheal", "Healing Brush", 0},
    {"lvbucket", "Paint Bucket", 0},
    {"lvgradient", "Gradient", 0},
    {"lvline", "Line", 0},
    {"lvcrop", "Crop", 0},
    {"straighten", "Straighten", 0},
};

// The index is not checked, so t has to be one of the declared tools.
const ToolRow& tool_row(norv_tool t) { return kToolRows[static_cast<std::size_t>(t)]; }

}  // namespace

const std::array<norv_tool, kNorvToolCount>& norv_tool_all_cases() {
  static const auto all = [] {
    std::array<norv_tool, kNorvToolCount> a{};
    // The casts rely on the enumerators running from 0 without gaps.
    for (std::size_t i = 0; i < kNorvToolCount; ++i) a[i] = static_cast<norv_tool>(i);
    return a;
  }();
  return all;
}

std::string_view norv_tool_raw_value(norv_tool t) { return tool_row(t).raw; }
std::string_view norv_tool_title(norv_tool t) { return tool_row(t).title; }
char norv_tool_key(norv_tool t) { return tool_row(t).key; }
// The split is by position: wand is row 34 and so raster, xhand is row 29 and so vector. A vector
// tool inserted in the table and enum moves this boundary.
bool norv_tool_is_raster(norv_tool t) { return static_cast<std::size_t>(t) >= 30; }

// The comparison is exact and case-sensitive: "lvline" gives tool 51, while the title "Line" gives
// none.
std::optional<norv_tool> norv_tool_from_raw(std::string_view raw) {
  for (std::size_t i = 0; i < kNorvToolCount; ++i)
    if (kToolRows[i].raw == raw) return static_cast<norv_tool>(i);
  return std::nullopt;
}

const std::vector<NorvToolMenuRow>& norv_tools_menu_rows() {
  static const std::vector<NorvToolMenuRow> rows = [] {
    using T = norv_tool;
    // The menu has its own order and leaves out the raster tools, the three anchor tools and the
    // Skia paragraph tool. A new tool appears in the menu only when it is added here.
    constexpr T order[] = {T::tool_selection, T::tool_direct_select, T::tool_path,     T::tool_fhpath,
                           T::tool_spray,     T::tool_eraser,        T::tool_line,     T::tool_rect,
                           T::tool_ellipse,   T::tool_rounded_rect,  T::tool_polygon,  T::tool_star,
                           T::tool_text,      T::tool_text_paragraph, T::tool_text_path, T::tool_text_pencil,
                           T::tool_eyedropper, T::tool_scissor,
                           T::tool_measure,   T::tool_gradient,      T::tool_rotate,   T::tool_scale,
                           T::tool_reflect,   T::tool_shear,         T::tool_hand,     T::tool_zoom};
    std::vector<NorvToolMenuRow> out;
    for (T t : order) {
      const bool group = t == T::tool_path || t == T::tool_line || t == T::tool_text || t == T::tool_eyedropper ||
                         t == T::tool_rotate || t == T::tool_hand;
      // The check on out keeps a separator from opening the menu, should a group's first tool ever
      // be moved to the top.
      out.push_back({t, group && !out.empty()});
    }
    return out;
  }();
  return rows;
}

}  // namespace docmanager
