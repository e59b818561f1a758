#pragma once
// Local paths of "file://" URLs, as drags and drops hand them over.
#include <string>
#include <string_view>

// The local path of a "file://" URL (an optional "localhost" host; query and
// fragment dropped; percent escapes decoded); a text without the scheme is
// taken as a path as it stands.
std::string kb_file_url_path(std::string_view url);
