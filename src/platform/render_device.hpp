#pragma once
// Whether the machine has a graphics processor the web engine can draw with.

#include <filesystem>

namespace nelv::platform {

// A GPU's render node (`renderD<minor>`) under the kernel's DRM directory.
// Without one, OpenGL is emulated on the processor, where the web engine's
// GPU path is slower than its own painting and costs a great deal more memory.
bool has_render_device(const std::filesystem::path& dri_directory);
// This machine's answer, looked up once.
bool machine_has_render_device();

}  // namespace nelv::platform
