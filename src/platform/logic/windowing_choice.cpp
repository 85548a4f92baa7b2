#include "platform/logic/windowing_choice.hpp"

namespace nelv::platform {
namespace {

bool is_set(const std::optional<std::string_view>& value) { return value && !value->empty(); }

}  // namespace

std::optional<std::string_view> backends_to_allow(const SessionDisplays& session) {
  if (is_set(session.gdk_backend)) return std::nullopt;
  if (is_set(session.wayland_display) && is_set(session.x11_display)) return "x11";
  return std::nullopt;
}

}  // namespace nelv::platform
