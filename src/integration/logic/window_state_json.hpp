#pragma once
// The text of the window state file: a JSON object of window labels, each
// holding a record with exactly the ten members of WindowState.

#include <expected>
#include <string>
#include <string_view>

#include "integration/logic/window_state.hpp"

namespace nelv::integration {

// Reads the file's text. Every record must carry all ten members, each once,
// with the right JSON type and range; members with other names are skipped.
// Anything else (including a label that appears twice) makes the whole text
// unusable, and the error says why.
std::expected<WindowStateMap, std::string> parse_window_states(std::string_view text);

// Writes the map with a two-space indent, ": " after member names, the record
// members in their fixed order and no newline at the end; an empty map is "{}".
std::string format_window_states(const WindowStateMap& states);

}  // namespace nelv::integration
