#pragma once
// The commands pages may send to the shell: the framework's default core set,
// granted to the application's own pages in the window `main` only. No
// command of a desktop-integration service is granted to any page.

#include <string_view>

#include "platform/logic/permissions.hpp"

namespace nelv::core {

// One grant per key: window pattern `main`, local pages only.
platform::PermissionSet shell_permission_set();

}  // namespace nelv::core
