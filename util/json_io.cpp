/*
 * Parses JSON text through nlohmann with a callback that aborts on deep nesting, turning both
 * kinds of failure into an error result.
 */
#include "util/json_io.h"

#include <stdexcept>
#include <string>

namespace kb {

namespace {
struct TooDeep : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace

Result<Json> parse_json(std::string_view text, int max_depth) {
  try {
    // The outermost container arrives with depth 0, so with max_depth 2 the third nested bracket
    // throws.
    Json::parser_callback_t limit = [max_depth](int depth, Json::parse_event_t event, Json&) {
      if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
          depth >= max_depth)
        throw TooDeep("JSON nested deeper than " + std::to_string(max_depth) + " levels");
      return true;
    };
    return Json::parse(text.begin(), text.end(), limit);
  } catch (const TooDeep& e) {
    return make_error(e.what());
  } catch (const Json::exception& e) {
    return make_error(e.what(), e.id);
  }
}

}  // namespace kb
