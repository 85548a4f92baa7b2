#pragma once
// The decisions of the cover cache, as plain values: where a declared cover
// may come from, what a cover declared inline holds, which file keeps a
// cover, and which files go when the cache is tidied. The I/O side
// (integration/cover_cache.hpp) fetches, decodes and writes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::integration {

// What a cover fetch may take at most.
inline constexpr std::size_t kMaxCoverBytes = std::size_t{1} << 20;
inline constexpr int kCoverTimeLimitMs = 5000;
// A cover is kept at most this many pixels a side: what the desktop's media
// widgets and notifications show, and far more than the lock screen's.
inline constexpr int kCoverSide = 512;
// A picture that says it is larger than this a side is refused unread.
inline constexpr int kMaxCoverSourceSide = 4096;
// The covers kept on disk: the current one and a few before it, so that a
// track played again, or the shell started again, needs no fetch.
inline constexpr std::size_t kKeptCovers = 12;

// Where a declared cover may come from: the site's own origin, any https
// address of the public internet (the connection's address is checked), or
// the declaration itself (a data: address of an image); nothing else
// (file:, plain http elsewhere).
enum class CoverSource { refused, site, public_https, inline_data };
CoverSource cover_source(std::string_view url, std::string_view site_origin);

// The bytes of a `data:image/...;base64,...` address; an error saying why
// for any other form (only base64 is taken: a picture is binary).
std::expected<std::string, std::string> inline_cover_bytes(std::string_view url);

// A short name for the cover of `url`, the same from one start to the
// next: 16 hexadecimal digits.
std::string cover_key(std::string_view url);
// The name of the file that keeps the cover of `url`: its key with
// `extension` ("png" or "jpg").
std::string cover_file_name(std::string_view url, std::string_view extension);

struct CachedCoverFile {
  std::string name;
  std::int64_t modified = 0;  // any clock, the later the newer
};

// The files of the cache folder to remove: every file that is not a cover
// (an interrupted write's leftover), and the covers beyond the `kept`
// newest.
std::vector<std::string> covers_to_sweep(std::vector<CachedCoverFile> files, std::size_t kept);

}  // namespace nelv::integration
