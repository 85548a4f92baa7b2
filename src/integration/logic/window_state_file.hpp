#pragma once
// The window state file in the application's configuration directory.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "integration/logic/window_state.hpp"

namespace nelv::integration {

inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// The saved state, or an empty map when the file is missing, unreadable or
// malformed: a bad file costs the saved geometry, never the start.
WindowStateMap load_window_state_file(const std::filesystem::path& config_directory);

// Creates the directory and its missing parents, then replaces the file with
// the whole map in one step, so an interrupted save keeps the previous file.
std::expected<void, std::string> save_window_state_file(
    const std::filesystem::path& config_directory, const WindowStateMap& states);

}  // namespace nelv::integration
