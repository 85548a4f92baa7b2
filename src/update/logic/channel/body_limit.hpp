#pragma once
// Upper bounds on what a server may make the updater hold in memory. A
// manifest is a few KiB and a package a few MiB; a server that announces or
// sends far more is broken or hostile, and is stopped before memory runs out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nelv::update {

struct BodyLimit {
  std::string_view what;  // names the body in the error text
  std::uint64_t max_bytes;
};

inline constexpr BodyLimit kManifestBodyLimit{"update manifest", std::uint64_t{1} << 20};
inline constexpr BodyLimit kPackageBodyLimit{"update package", std::uint64_t{512} << 20};

// The error text when the length the server announced, or the bytes received
// so far, pass the limit; nothing while the body stays within it.
std::optional<std::string> body_limit_exceeded(const BodyLimit& limit,
                                               std::optional<std::uint64_t> announced,
                                               std::uint64_t received);

}  // namespace nelv::update
