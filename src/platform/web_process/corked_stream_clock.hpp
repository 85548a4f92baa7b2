#pragma once

namespace nelv::web_process {

// Keeps a sound that the page loaded and left paused from starting as late
// as it waited: see corked_stream_clock.cpp.
void keep_corked_stream_clocks_still();

}  // namespace nelv::web_process
