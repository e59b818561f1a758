#pragma once
// The photo model's side of the history's memory rules: one private spill
// folder per history, the sweep of folders left by processes that are gone,
// and the limits taken from the physical memory.
#include <cstdint>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace photodoc {

class History;

inline constexpr std::uint64_t kModelSpillMinBytes = 33554432;  // 32 MiB once a folder exists

// A new folder "TavelleUndo-<pid>-<n>-XXXXXX" (mode 0700, made by mkdtemp)
// inside `parent`, by default the per-user temporary folder; n counts up
// from 1 in the process.
kb::Result<std::filesystem::path> make_spill_folder(const std::filesystem::path& parent = {});

// Removes the "TavelleUndo-<pid>-..." folders inside `parent` (default: the
// per-user temporary folder) that belong to this user and whose process no
// longer runs. Links and anything not a real folder are left alone; failures
// are ignored. Returns how many folders were removed.
int sweep_stale_spill_folders(const std::filesystem::path& parent = {});

std::uint64_t physical_memory_bytes();

// Gives the history a spill folder (32 MiB spill minimum) when one can be
// made, else logs that it stays in memory; then a memory limit of a quarter
// and a resident budget of an eighth of the physical memory, and a message
// callback that logs. Returns the folder, empty when none was made.
std::filesystem::path wire_history_memory_policy(History& history, const std::filesystem::path& parent = {});

}  // namespace photodoc
