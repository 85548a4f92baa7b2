#pragma once
// How much memory the web engine's processes behind this program's pages
// hold, read from /proc.

#include <cstdint>
#include <optional>

namespace nelv::platform {

// The anonymous memory (resident and swapped) of every web process among this
// process's descendants, summed, in bytes; none while no page has one.
std::optional<std::uint64_t> web_process_memory();

// The same processes' footprint as the engine measures it (see
// EngineFootprint), summed, in bytes; none while no page has a process.
// Reads every mapping of each: a reading for now and then, not every second.
std::optional<std::uint64_t> web_process_footprint();

}  // namespace nelv::platform
