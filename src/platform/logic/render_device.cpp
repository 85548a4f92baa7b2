#include "platform/logic/render_device.hpp"

#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace nelv::platform {
namespace {

// Left to find out for themselves, the toolkit and the engine load the
// processor-emulated OpenGL (Mesa and LLVM) here and in the web process
// before anything is drawn: over a tenth of a second each, for a way of
// drawing slower than painting without it.
constexpr std::array<std::pair<const char*, const char*>, 3> kWithoutGpu{{
    // The toolkit probes OpenGL when it connects to the display, and the
    // engine's web process runs the toolkit too.
    {"GDK_GL", "disable"},
    // Composited through OpenGL on the processor, a page paints over a
    // second later, and each web process holds ~80 MiB more, than with the
    // engine's own painting.
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
    // No GPU buffers to pass between its processes: otherwise asked of EGL.
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    // Not WEBKIT_WEB_RENDER_DEVICE_FILE, though naming no device would keep
    // EGL out of this process too (~50 MiB less resident, ~15 MiB less
    // proportional): WebKitGTK 2.50 starts following the toolkit's settings
    // (dark preference, fonts, DPI, animations) only where it asks EGL for
    // the device, and with the variable set its pages never see any of them.
}};

}  // namespace

bool has_render_device(const std::filesystem::path& dri_directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dri_directory, error), end; !error && entry != end;
       entry.increment(error))
    if (entry->path().filename().string().starts_with("renderD")) return true;
  return false;
}

void draw_on_processor_without_gpu() {
  if (has_render_device("/dev/dri")) return;
  for (const auto& [name, value] : kWithoutGpu) setenv(name, value, 0);
}

}  // namespace nelv::platform
