#include "core/permission_set.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace nelv::core {
namespace {

// The granted commands, group by group, as the product defines them.
const char* const kGroups[][2] = {
    {"app",
     "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
     "version framework_version"},
    {"event", "emit emit_to listen unlisten"},
    {"image", "from_bytes from_path new rgba size"},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove "
     "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
    {"resources", "close"},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
     "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
    {"window",
     "activity_name available_monitors current_monitor cursor_position get_all_windows "
     "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
     "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
     "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
     "outer_size primary_monitor scale_factor scene_identifier theme title"},
};

std::set<std::string> expected_keys() {
  std::set<std::string> keys;
  for (const auto& [group, commands] : kGroups) {
    std::istringstream words(commands);
    for (std::string command; words >> command;)
      keys.insert("plugin:" + std::string(group) + "|" + command);
  }
  return keys;
}

TEST(ShellPermissionSet, GrantsExactlyTheCoreDefaultCommands) {
  const platform::PermissionSet set = shell_permission_set();
  std::set<std::string> granted;
  for (const auto& [key, grants] : set.granted) granted.insert(key);
  EXPECT_EQ(granted.size(), 92u);
  EXPECT_EQ(granted, expected_keys());
  EXPECT_TRUE(set.refused.empty());
}

TEST(ShellPermissionSet, EachKeyHasOneGrantForLocalPagesOfMain) {
  for (const auto& [key, grants] : shell_permission_set().granted) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const platform::Grant& grant = grants.front();
    EXPECT_EQ(grant.windows, std::vector<std::string>{"main"}) << key;
    EXPECT_TRUE(grant.webviews.empty()) << key;
    EXPECT_EQ(grant.context.kind, platform::ExecutionContext::Kind::local) << key;
    EXPECT_TRUE(grant.context.url_patterns.empty()) << key;
  }
}

}  // namespace
}  // namespace nelv::core
