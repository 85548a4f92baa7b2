#pragma once
// How the running program was packaged.

#include <string_view>

namespace nelv::update {

enum class BundleKind { Deb, Rpm, AppImage, Unknown };

// The word that names the kind in platform keys and endpoint URLs.
constexpr std::string_view bundle_word(BundleKind kind) {
  switch (kind) {
    case BundleKind::Deb:
      return "deb";
    case BundleKind::Rpm:
      return "rpm";
    case BundleKind::AppImage:
      return "appimage";
    case BundleKind::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace nelv::update
