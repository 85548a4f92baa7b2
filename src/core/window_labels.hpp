#pragma once
// The labels every window lookup goes by.

namespace nelv::core {

inline constexpr const char* kSplashLabel = "splash";
inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kMiniPlayerLabel = "mini-player";

}  // namespace nelv::core
