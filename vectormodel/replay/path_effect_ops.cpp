// Replay rows: the path effects and distortions on the objects.
#include <cstdint>
#include <limits>

#include "vectormodel/replay/args.h"
#include "vectormodel/replay/op_table.h"

namespace vectormodel::replay {

namespace {

// A whole number that fits a signed 32-bit parameter; anything else is a
// wrong argument rather than a silently wrapped one.
std::int32_t arg_int32(const Json& args, std::size_t i) {
  // Read at 64 bits first, so the range can be tested before anything is cut off.
  const std::int64_t v = arg_integer(args, i);
  // Both ends of the range are accepted: 2147483647 passes, while 2147483648 throws instead of
  // wrapping to a negative number in the cast below.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw ArgError("argument " + std::to_string(i + 1) + " does not fit 32 bits");
  return static_cast<std::int32_t>(v);
}

// A seed: a whole number from 0 to 2^32 - 1.
std::uint32_t arg_seed32(const Json& args, std::size_t i) {
  const std::int64_t v = arg_integer(args, i);
  // The limit is widened to a signed 64-bit value, so both comparisons are signed: -1 and
  // 4294967296 throw, 0 and 4294967295 pass.
  if (v < 0 || v > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
    throw ArgError("argument " + std::to_string(i + 1) + " is not an unsigned 32-bit seed");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Adds the path effect rows, each taking the object keys as argument 0 and the effect's settings
// after them. All arguments are converted before the model is called, so a setting refused by the
// 32-bit readers above throws without the effect having started.
void add_path_effect_ops(OpTable& t) {
  t.push_back({"masterRoundCorners:radius:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterRoundCorners(arg_keys(a, 0), arg_number(a, 1)));
               }});
  // The seed is supplied by the caller rather than drawn here, so a replayed row hands the model
  // the same seed each time.
  t.push_back({"masterRoughen:segLength:deviation:seed:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterRoughen(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_seed32(a, 3)));
               }});
  t.push_back({"masterTrimPath:start:stop:complement:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterTrimPath(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_flag(a, 3)));
               }});
  t.push_back({"masterHatchFill:angle:spacing:lineWidth:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterHatchFill(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_number(a, 3)));
               }});
  // The stamp and the style are whole numbers on either side of three plain ones. C++ leaves the
  // order of evaluating call arguments open, so if both are out of range, which of the two is
  // reported is not fixed.
  t.push_back({"masterPatternAlongPath:stamp:size:spacing:phase:style:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPatternAlongPath(arg_keys(a, 0), arg_int32(a, 1), arg_number(a, 2),
                                                      arg_number(a, 3), arg_number(a, 4), arg_int32(a, 5)));
               }});
  t.push_back({"masterPunkBloat:amount:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterPunkBloat(arg_keys(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterTwirl:angle:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterTwirl(arg_keys(a, 0), arg_number(a, 1)));
               }});
  t.push_back({"masterZigZag:size:ridges:smooth:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterZigZag(arg_keys(a, 0), arg_number(a, 1), arg_int32(a, 2), arg_flag(a, 3)));
               }});
  // Three flags sit between the two amounts and the seed, at indices 3 to 5, which puts the seed
  // at 6.
  t.push_back({"masterTweak:h:v:anchors:inCtrl:outCtrl:seed:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterTweak(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_flag(a, 3),
                                           arg_flag(a, 4), arg_flag(a, 5), arg_seed32(a, 6)));
               }});
  // After the keys come four dx, dy pairs: pair n is read from indices 1 + 2n and 2 + 2n, so dx3
  // and dy3 are arguments 7 and 8.
  t.push_back({"masterFreeDistort:dx0:dy0:dx1:dy1:dx2:dy2:dx3:dy3:", [](NorvSkiaModel& m, const Json& a) {
                 return Json(m.masterFreeDistort(arg_keys(a, 0), arg_number(a, 1), arg_number(a, 2), arg_number(a, 3),
                                                 arg_number(a, 4), arg_number(a, 5), arg_number(a, 6),
                                                 arg_number(a, 7), arg_number(a, 8)));
               }});
}

}  // namespace vectormodel::replay
