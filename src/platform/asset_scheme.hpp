#pragma once
// Serves the application's own pages to every web view of a web context.

#include <webkit2/webkit2.h>

#include "platform/logic/asset_table.hpp"

namespace nelv::platform {

// `table` must outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const AssetTable& table);

}  // namespace nelv::platform
