#include "platform/logic/windowing_choice.hpp"

#include <charconv>
#include <cmath>

namespace nelv::platform {
namespace {

bool is_set(const std::optional<std::string_view>& value) { return value && !value->empty(); }

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// KConfig writes numbers in the C locale; anything else is no scale of KWin's.
std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

WindowingChoice choose_windowing(
    const SessionDisplays& session,
    const std::function<std::optional<CompositorFacts>()>& ask_compositor) {
  if (is_set(session.gdk_backend)) return {};
  // Without XWayland the Wayland backend is the only one that can work.
  if (!is_set(session.wayland_display) || !is_set(session.x11_display)) return {};
  const std::optional<CompositorFacts> facts = ask_compositor();
  if (!facts || facts->largest_output_scale <= 1) return {"x11", std::nullopt};
  if (facts->x11_self_scale) {
    // GTK 3 scales by whole numbers only; at a fractional scale the rest is
    // the desktop's font resolution, which KDE sets for X11 programs itself.
    const auto whole = static_cast<int>(std::floor(*facts->x11_self_scale));
    const bool scale_already_set = is_set(session.gdk_scale) || whole <= 1;
    return {"x11", scale_already_set ? std::nullopt : std::optional<int>(whole)};
  }
  // Natively GTK draws at the output's scale, and the compositor shows its
  // pictures as they are (or scales them down, at a fractional scale).
  return {"wayland,x11", std::nullopt};
}

bool desktop_list_names(std::string_view desktops, std::string_view desktop) {
  while (!desktops.empty()) {
    const auto end = desktops.find(':');
    if (desktops.substr(0, end) == desktop) return true;
    desktops = end == std::string_view::npos ? std::string_view{} : desktops.substr(end + 1);
  }
  return false;
}

std::optional<double> kwin_x11_self_scale(std::string_view kwinrc) {
  bool in_group = false;
  std::optional<double> scale;
  while (!kwinrc.empty()) {
    const auto end = kwinrc.find('\n');
    const std::string_view line = trimmed(kwinrc.substr(0, end));
    kwinrc = end == std::string_view::npos ? std::string_view{} : kwinrc.substr(end + 1);
    if (line.starts_with('[')) {
      in_group = line == "[Xwayland]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    // The last entry of a group given twice is the one KConfig keeps.
    if (trimmed(line.substr(0, equals)) == "Scale")
      scale = number(trimmed(line.substr(equals + 1)));
  }
  // A scale that is no number, or an absurd one, is not KWin's.
  if (!scale || *scale <= 1 || *scale > 16) return std::nullopt;
  return scale;
}

}  // namespace nelv::platform
