#pragma once
// An engine view over one target of a photo document: the target's own engine
// arrays are lent to an engine record held by value, engine kernels run on the
// record in place, and detach hands the arrays (or whatever the engine put in
// their place) back, taking over any change of size, mode and colour table.
//
// Calling order of one edit: capture for undo -> make -> test attached ->
// engine functions on `record` -> detach (or destruction) -> mark dirty and
// commit.
#include <cstdint>
#include <string>
#include <vector>

#include "photodoc/document.h"
#include "raster/document/image_document.h"

class TesselDocView {
 public:
  enum Target : std::int32_t {
    colour_planes = 0,
    colour_and_transparency = 1,
    transparency_plane = 2,
    layer_mask = 3,
    alpha_channel = 4,
  };

  struct Request {
    photodoc::PhotoDocument* document = nullptr;
    photodoc::Layer* layer = nullptr;
    photodoc::Plane8* plane = nullptr;
    std::int32_t target = colour_planes;
    bool use_selection = false;
    std::int32_t alpha_index = -1;
    photodoc::IRect bounds;
  };

  explicit TesselDocView(const Request& request);
  ~TesselDocView();
  TesselDocView(const TesselDocView&) = delete;
  TesselDocView& operator=(const TesselDocView&) = delete;
  TesselDocView(TesselDocView&&) = delete;
  TesselDocView& operator=(TesselDocView&&) = delete;

  static TesselDocView make(photodoc::PhotoDocument& document, photodoc::Layer* layer, std::int32_t target,
                            bool use_selection, std::int32_t alpha_index = -1);
  static TesselDocView make_for_plane(photodoc::PhotoDocument& document, photodoc::Plane8& plane,
                                      std::int32_t origin_top, std::int32_t origin_left, bool use_selection);

  void detach();
  photodoc::IRect affected_rect() const;

  // The engine record; callers hand &record to engine functions.
  TesselImageDocument record;
  bool attached = false;
  std::string error;
  photodoc::PhotoDocument* document = nullptr;
  photodoc::Layer* layer = nullptr;
  photodoc::Plane8* plane = nullptr;
  std::int32_t target = colour_planes;
  std::int32_t alpha_index = -1;
  photodoc::IRect bounds;
  std::vector<photodoc::Plane8*> lent_handles;
  std::vector<TesselVMArray*> lent_arrays;
  std::int32_t colour_plane_count = 0;
  bool transparency_lent = false;
  std::int32_t engine_mode = 1;
  bool use_selection = false;
  bool selection_empty = false;
  std::vector<photodoc::Plane8> spare_planes;

 private:
  void lend(photodoc::Plane8* handle);
  bool fill_record(std::int32_t mode);
  bool apply_selection();
  void release_engine_state();
  bool fail(const char* text);
};
