#pragma once
// The application's own pages, served to web views through the asset scheme.

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nelv::platform {

struct CompressedPage {
  std::span<const unsigned char> brotli;
  std::size_t size = 0;
};

class AssetTable {
 public:
  AssetTable() = default;
  // Keys are rooted paths; a key without a leading "/" gets one.
  void add(std::string_view key, CompressedPage page);
  bool contains(std::string_view key) const;
  // The page's bytes, decompressed; fails only on corrupt data.
  std::expected<std::string, std::string> get(std::string_view key) const;

 private:
  std::map<std::string, CompressedPage, std::less<>> pages_;
};

// Decodes %XX sequences; an invalid sequence stays as it is and bytes that do
// not form valid UTF-8 are replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Which key of `table` answers a request for `path` on the asset scheme, or
// nothing when even the index page is missing.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view path);

}  // namespace nelv::platform
