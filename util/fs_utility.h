#pragma once
// File operations on paths that callers name: free names beside a file,
// duplicate, delete, rename. System failures arrive as
// std::filesystem::filesystem_error.
#include <filesystem>
#include <optional>
#include <string_view>

class KBFSUtility {
 public:
  // The first of name.ext, name_1.ext, name_2.ext, ... beside url that names
  // no existing entry (a dangling symbolic link counts as existing). Only the
  // last extension stands apart: a.tar.gz is followed by a.tar_1.gz.
  static std::filesystem::path kb_unique_file_url(const std::filesystem::path& url);

  // Copies the file (or folder) to kb_unique_file_url(url) and returns the
  // copy's path. No url: KBGenericError "missing url".
  static std::filesystem::path kb_duplicate(const std::optional<std::filesystem::path>& url);

  // Removes the file or folder at url; nothing there is not an error.
  static void kb_delete_file_url(const std::filesystem::path& url);

  // Renames the entry in place to new_name (taken whole, extension included).
  // Fails rather than replace an existing entry of that name, and on names
  // that are empty, "." or "..", or hold a "/".
  static void kb_rename_file_url(const std::filesystem::path& url, std::string_view new_name);
};
