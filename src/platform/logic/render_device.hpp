#pragma once
// Whether the machine has a graphics processor the web engine can draw with.

#include <filesystem>

namespace nelv::platform {

// A GPU's render node (`renderD<minor>`) under the kernel's DRM directory.
// Without one, OpenGL is emulated on the processor, where the web engine's
// GPU path is slower than its own painting and costs a great deal more memory.
bool has_render_device(const std::filesystem::path& dri_directory);
// On a machine without a GPU, tells the toolkit and the web engine, in this
// process and in the processes it starts, to draw on the processor from the
// start. Called before the toolkit starts; values already set are kept.
void draw_on_processor_without_gpu();

}  // namespace nelv::platform
