#pragma once
// Camera-raw files told by their name: the extensions the raw decoder is
// asked to open. The document reader and the canvas's file drops share this
// one list.
#include <string_view>

namespace kb {

// `lower_ext` without its dot, in lower case: "cr2", "nef", "dng", …
bool is_camera_raw_extension(std::string_view lower_ext);
// The last path component's extension, compared in lower case.
bool is_camera_raw_filename(std::string_view file_name);

}  // namespace kb
