#pragma once
// Light or dark as the desktop is: reads the desktop's `color-scheme` from
// the Settings portal when the shell starts, without waiting for the answer,
// follows its changes, and sets GTK's dark-theme preference from it, which
// the web views pass on to their pages as `prefers-color-scheme` at once.
// Where no portal answers, or it tells no preference, GTK's own setting
// stands. A page that keeps its own colours (the splash) is not affected.

#include <gio/gio.h>

#include <memory>
#include <optional>

#include "platform/logic/color_scheme.hpp"
#include "platform/service.hpp"

namespace nelv::platform {

// The scheme in the value the portal gives: a number in a variant from
// ReadOne and SettingChanged, in a variant within a variant from Read (the
// only method before the portal's version 2). None for anything else.
std::optional<ColorScheme> portal_color_scheme(GVariant* value);

class DesktopColorScheme final : public Service {
 public:
  DesktopColorScheme();
  ~DesktopColorScheme() override;
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

  std::string_view name() const override { return "desktop color scheme"; }
  std::expected<void, std::string> start(App& app) override;

  struct Follower;

 private:
  std::shared_ptr<Follower> follower_;
};

}  // namespace nelv::platform
