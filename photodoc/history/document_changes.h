/*
 * Undo and redo of document-wide state work in two ways here. The selection and geometry records
 * send both directions through one swap, while the profile and colour table records keep a before
 * and an after copy and assign the one asked for; depth has a separate function for each
 * direction. Dirty areas are reported without access to the document, so a record carries the
 * rectangles it will report, all under layer id 0.
 */
#pragma once
// Change records that act on the document as a whole: the selection, the
// embedded colour profile, the whole geometry (canvas, mode, colour table and
// every plane) and the bit depth; and the depth conversion as one step.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "photodoc/history/history.h"

namespace photodoc {

// apply and unapply are the same call, so only what the record holds at that moment decides the
// direction. The two have to alternate; a second apply in a row would act as an undo.
class SelectionChange final : public RasterChange {
 public:
  static std::unique_ptr<SelectionChange> capture_before(const PhotoDocument& doc);
  void apply(PhotoDocument& doc) override { swap(doc); }
  void unapply(PhotoDocument& doc) override { swap(doc); }
  std::uint64_t bytes() const override { return 64 + plane_bytes(mask_); }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(0, unite(rect_, other_)); }
  const char* name() const override { return "Selection"; }
  // A step made only of records like this reports no pixel change; one pixel record beside it
  // turns the whole step's answer to true.
  bool touches_pixels() const override { return false; }

 private:
  void swap(PhotoDocument& doc);
  IRect rect_;
  std::optional<Plane8> mask_;
  bool hidden_ = false;
  IRect other_;
};

class IccProfileChange final : public RasterChange {
 public:
  IccProfileChange(std::vector<std::uint8_t> before, std::string name_before, std::vector<std::uint8_t> after,
                   std::string name_after)
      : before_(std::move(before)), name_before_(std::move(name_before)), after_(std::move(after)),
        name_after_(std::move(name_after)) {}
  void apply(PhotoDocument& doc) override {
    // Copied, not moved: the record must survive repeated undo and redo, and a moved-out vector
    // would leave nothing for the next redo.
    doc.icc_profile = after_;
    doc.icc_profile_name = name_after_;
  }
  void unapply(PhotoDocument& doc) override {
    doc.icc_profile = before_;
    doc.icc_profile_name = name_before_;
  }
  std::uint64_t bytes() const override {
    // Both sides stay in memory, so both count: profiles of 500 and 3000 bytes with names of 4 and
    // 8 characters give 104 + 3500 + 12 = 3616.
    return 104 + before_.size() + after_.size() + name_before_.size() + name_after_.size();
  }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(0, IRect{}); }
  const char* name() const override { return "IccProfile"; }
  bool touches_pixels() const override { return false; }

 private:
  std::vector<std::uint8_t> before_;
  std::string name_before_;
  std::vector<std::uint8_t> after_;
  std::string name_after_;
};

// The colour table (and the mode) an engine edit rewrote beside the pixels:
// an indexed image's Levels or Invert changes the table, not the indices.
class ColourTableChange final : public RasterChange {
 public:
  // Arguments come as a table and its mode, twice. Passing the two pairs in the wrong order still
  // compiles and would make undo and redo trade places.
  ColourTableChange(const std::array<std::uint8_t, 768>& before, Mode mode_before,
                    const std::array<std::uint8_t, 768>& after, Mode mode_after)
      : before_(before), after_(after), mode_before_(mode_before), mode_after_(mode_after) {}
  void apply(PhotoDocument& doc) override {
    doc.colour_table = after_;
    doc.mode = mode_after_;
  }
  void unapply(PhotoDocument& doc) override {
    doc.colour_table = before_;
    doc.mode = mode_before_;
  }
  std::uint64_t bytes() const override { return 16 + 2 * 768; }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(0, IRect{}); }
  const char* name() const override { return "ColourTable"; }

 private:
  std::array<std::uint8_t, 768> before_;
  std::array<std::uint8_t, 768> after_;
  Mode mode_before_;
  Mode mode_after_;
};

class DocumentGeometryChange final : public RasterChange {
 public:
  struct LayerEntry {
    std::uint64_t id = 0;
    IRect bounds;
    std::vector<Plane8> planes;
    std::optional<Plane8> transparency;
    // The mask plane is not optional like the transparency, so this flag has to tell whether the
    // entry carries a mask.
    bool has_mask = false;
    IRect mask_bounds;
    Plane8 mask_plane;
  };

  static std::unique_ptr<DocumentGeometryChange> capture_before(const PhotoDocument& doc);
  bool complete() const { return complete_; }
  void apply(PhotoDocument& doc) override { swap(doc); }
  void unapply(PhotoDocument& doc) override { swap(doc); }
  // A stored count, so it must be refreshed whenever the payload changes: History takes it before
  // and after a spill and books the difference as spilled bytes.
  std::uint64_t bytes() const override { return bytes_; }
  void dirty_rects(DirtyList& out) const override {
    // Covers both canvas sizes: 100 rows by 200 columns held here and a last canvas of 150 by 100
    // report 150 by 200.
    out.emplace_back(0, unite(IRect{0, 0, rows_, cols_}, last_canvas_));
  }
  const char* name() const override { return "DocumentGeometry"; }
  bool spill(SpillSink& sink) override;
  bool unspill(SpillSource& source) override;
  // Asked per record on reload, because one step can mix spilled records with others that stayed
  // in memory.
  bool is_spilled() const override { return spilled_; }

 private:
  void swap(PhotoDocument& doc);
  void recount();
  bool complete_ = true;
  bool spilled_ = false;
  std::int32_t rows_ = 0, cols_ = 0;
  Mode mode_ = Mode::RGB;
  std::array<std::uint8_t, 768> colour_table_{};
  std::vector<LayerEntry> layers_;
  std::vector<Plane8> alphas_;
  IRect sel_rect_;
  std::optional<Plane8> sel_mask_;
  bool hidden_ = false;
  IRect last_canvas_;
  std::uint64_t bytes_ = 904;
};

class DepthChange final : public RasterChange {
 public:
  struct Saved {
    std::uint64_t id = 0;
    std::vector<DeepPlane> planes;
    std::optional<DeepPlane> transparency;
  };
  static std::unique_ptr<DepthChange> capture_before(const PhotoDocument& doc, int target_depth);
  bool complete() const { return complete_; }
  void apply(PhotoDocument& doc) override;
  void unapply(PhotoDocument& doc) override;
  std::uint64_t bytes() const override { return bytes_; }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(0, canvas_); }
  const char* name() const override { return "Depth"; }

 private:
  bool complete_ = true;
  std::int32_t before_ = 8, after_ = 8;
  std::vector<Saved> saved_;
  IRect canvas_;
  std::uint64_t bytes_ = 72;
};

// Converts the bit depth as one step ("Convert to 16 Bits/Channel" or
// "Convert to 8 Bits/Channel"); undo restores the exact 16-bit samples.
bool convert_depth_step(PhotoDocument& doc, History& history, int bits, std::string* message);

}  // namespace photodoc
