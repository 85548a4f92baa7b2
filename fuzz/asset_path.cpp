// The asset lookup: every request path, decoded however it is written, finds
// one of the two pages and never fails.

#include "check.hpp"
#include "platform/logic/asset_table.hpp"
#include "platform/logic/utf8.hpp"

using namespace nelv;
using namespace nelv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const AssetTable table = [] {
    AssetTable pages;
    pages.add("/splash.html", {});
    pages.add("index.html", {});
    return pages;
  }();
  const std::string_view path = fuzz::as_text(data, size);
  fuzz::check(platform::is_valid_utf8(percent_decode_lossy(path)), "a decoded path is UTF-8");
  const auto key = resolve_asset_key(table, path);
  fuzz::check(key == "/splash.html" || key == "/index.html", "every path finds a page");
  return 0;
}
